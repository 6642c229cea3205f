/*
 * Checks ParseCommandLine by the fields it fills in and by the exact error texts it gives. An
 * accepted line is one whose error is empty, so the tests look at that before the values. Settings
 * that may be left out are optionals, which keeps "not given" apart from "given as false".
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

using hollmere::ParseCommandLine;

// Puts a program name in front, as in a real argument list, so the tests write only the options.
// args is a copy, so the caller's list is unchanged.
hollmere::CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "brisklet-hollmere");
  return ParseCommandLine(args);
}

TEST(CommandLine, OptionsTakeTheirValueSeparateOrAfterAnEqualsSign) {
  const auto a = Parse(
      {"--headless", "--settings", "/etc/x.oxp", "--workbook=b.xls", "--rate", "30", "--display=[::1]:2323"});
  EXPECT_EQ(a.error, "");
  EXPECT_TRUE(a.headless);
  EXPECT_EQ(a.settings, "/etc/x.oxp");
  EXPECT_EQ(a.workbook, "b.xls");
  EXPECT_EQ(a.rate, "30");
  EXPECT_EQ(a.display, "[::1]:2323");

  // The word after --after-poll becomes a bool: "next" is true and "restart" is false.
  const auto s = Parse({"--write-settings", "--code-page=1251", "--after-poll", "next", "--blank-lines"});
  EXPECT_EQ(s.error, "");
  EXPECT_TRUE(s.write_settings);
  EXPECT_EQ(s.code_page, 1251);
  EXPECT_EQ(s.next_sheet_after_poll, true);
  EXPECT_EQ(s.blank_unused_lines, true);
  const auto n = Parse({"--headless", "--after-poll=restart", "--no-blank-lines"});
  EXPECT_EQ(n.next_sheet_after_poll, false);
  EXPECT_EQ(n.blank_unused_lines, false);
  // No --code-page was given, so the field stays unset instead of holding a default number.
  EXPECT_EQ(n.code_page, std::nullopt);

  const auto w = Parse({"--settings=w.oxp"});  // the window takes a settings file too
  EXPECT_EQ(w.error, "");
  EXPECT_FALSE(w.headless);
  EXPECT_EQ(w.settings, "w.oxp");
  EXPECT_TRUE(Parse({"--version", "--headless"}).version);
  // The board's cell texts for this run; the last of the two words wins.
  EXPECT_EQ(Parse({"--headless"}).as_formatted, std::nullopt);
  EXPECT_EQ(Parse({"--headless", "--as-formatted"}).as_formatted, true);
  EXPECT_EQ(Parse({"--headless", "--as-formatted", "--plain"}).as_formatted, false);
  EXPECT_TRUE(Parse({"-h"}).help);
}

TEST(CommandLine, WrongLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The --rate rows sit just outside the range: 4 is one below the lowest value and 32768 one
  // above the highest. "1e3" fails although it could be read as 1000, because only plain whole
  // numbers count. "--settingsx=1" shows that an option must match in full, not just by its
  // beginning, and "--plain=1" that a switch takes no value.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"file.xls"}, "unknown option 'file.xls'"},
      {{"--headless", "--rate"}, "option '--rate' needs a value"},
      {{"--headless", "--rate", "4"}, "--rate '4' is not a whole number of seconds from 5 to 32767"},
      {{"--headless", "--rate=32768"}, "--rate '32768' is not a whole number of seconds from 5 to 32767"},
      {{"--headless", "--rate", "1e3"}, "--rate '1e3' is not a whole number of seconds from 5 to 32767"},
      {{"--settings="}, "--settings needs a file name"},
      {{"--display", "127.0.0.1"},
       "--workbook, --rate, --display and the other settings are for --headless or --write-settings (the "
       "window keeps its own settings)"},
      {{"--code-page", "1250"},
       "--workbook, --rate, --display and the other settings are for --headless or --write-settings (the "
       "window keeps its own settings)"},
      {{"--headless", "--code-page", "932"}, "--code-page '932' is not a code page of a display"},
      {{"--headless", "--code-page=x"}, "--code-page 'x' is not a code page of a display"},
      {{"--write-settings", "--after-poll", "first"}, "--after-poll 'first' is neither 'restart' nor 'next'"},
      {{"--write-settings", "--headless"}, "--write-settings and --headless do not go together"},
      {{"--write-settings", "--workbook="}, "--workbook needs a file name"},
      {{"--settingsx=1"}, "unknown option '--settingsx=1'"},
      {{"--as-formatted"},
       "--as-formatted and --plain are for --headless or --write-settings (the window has its check box)"},
      {{"--headless", "--plain=1"}, "unknown option '--plain=1'"},
  };
  // The first argument is added to a failure to help find the row; many rows share "--headless",
  // so the expected text tells those apart.
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args).error, c.error) << c.args[0];
}

}  // namespace
