/*
 * Turns the program's arguments into a CommandLine and supplies the help and version texts.
 * ParseCommandLine works in two stages: a loop collects flags and raw option values, then the
 * values are converted and the combinations of options are checked, which has to wait until all
 * arguments are seen. Problems are reported through the error field, never printed here.
 * HasDisplayServer stands apart and looks only at the environment.
 */
#include "app/command_line.h"

#include <cstdlib>
#include <string_view>

#include "app/display_codepage.h"
#include "app/scheduler.h"
#include "app/settings_store.h"
#include "app/version.h"

namespace hollmere {

namespace {

// A variable that is set but empty counts as not set.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // These two stay text until the loop is over, since the fields of line that they feed hold the
  // converted values.
  std::optional<std::string> code_page, after_poll;
  struct Valued {
    std::string_view name;
    std::optional<std::string>* field;
  };
  // Each option that takes a value is tied to the place its text goes, so a new one needs only a
  // row here, plus its checks below. The pointers lead into line and the two locals above. An
  // option given twice keeps its last value.
  const Valued valued[] = {{"--settings", &line.settings}, {"--workbook", &line.workbook},
                           {"--rate", &line.rate},         {"--display", &line.display},
                           {"--code-page", &code_page},    {"--after-poll", &after_poll}};
  // Element 0 is skipped as the program's own name.
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help, so a bad option later on the line still sets the error; the
      // caller may then find both set.
      line.help = true;
      continue;
    }
    if (arg == "--version") {
      line.version = true;
      continue;
    }
    if (arg == "--headless") {
      line.headless = true;
      continue;
    }
    if (arg == "--as-formatted" || arg == "--plain") {
      line.as_formatted = arg == "--as-formatted";
      continue;
    }
    if (arg == "--write-settings") {
      line.write_settings = true;
      continue;
    }
    if (arg == "--blank-lines" || arg == "--no-blank-lines") {
      line.blank_unused_lines = arg == "--blank-lines";
      continue;
    }
    const Valued* match = nullptr;
    std::optional<std::string> value;
    for (const Valued& v : valued) {
      if (arg == v.name) {
        match = &v;
        // The next argument is taken whatever it looks like, and the step of i keeps it from being
        // read as an option itself: "--rate --headless" makes "--headless" the rate, which the
        // check below refuses. As the last argument the option leaves value unset.
        if (i + 1 < arguments.size()) value = arguments[++i];
      } else if (arg.size() > v.name.size() && arg.starts_with(v.name) && arg[v.name.size()] == '=') {
        // For "--rate=20" the name is 6 characters long, the '=' stands at index 6 and the value
        // starts at 7. "--rates" matches no row and ends as an unknown option. "--settings=" gives
        // an empty value, which counts as given and is caught further down.
        match = &v;
        value = arg.substr(v.name.size() + 1);
      }
      if (match) break;
    }
    if (!match) {
      line.error = "unknown option '" + arg + "'";
      return line;
    }
    if (!value) {
      line.error = "option '" + std::string(match->name) + "' needs a value";
      return line;
    }
    *match->field = *value;
  }
  if (line.rate) {
    // The same reading as the window's spin edit, which then clamps it.
    const std::string& r = *line.rate;
    const int32_t v = PollRateFromText(r);
    // The characters are checked as well as the number, so "-20" and "7.5" are refused whatever
    // PollRateFromText makes of them; spaces are let through. The message spells out the bounds
    // and must be changed together with kMinPollRate and kMaxPollRate.
    if (r.find_first_not_of(" 0123456789") != std::string::npos || v < kMinPollRate || v > kMaxPollRate) {
      line.error = "--rate '" + r + "' is not a whole number of seconds from 5 to 32767";
      return line;
    }
  }
  if (code_page) {
    // An empty result means the text names no code page of a display. The message below quotes the
    // text as it was typed.
    line.code_page = ParseCodePage(*code_page);
    if (!line.code_page) {
      line.error = "--code-page '" + *code_page + "' is not a code page of a display";
      return line;
    }
  }
  if (after_poll) {
    if (*after_poll != "restart" && *after_poll != "next") {
      line.error = "--after-poll '" + *after_poll + "' is neither 'restart' nor 'next'";
      return line;
    }
    // Set only when the option was given, so that a line without it leaves the field as it was and
    // does not count as an override below.
    line.next_sheet_after_poll = *after_poll == "next";
  }
  // From here on the checks do not return, so when several fail the last message is the one kept:
  // an empty --settings together with an empty --workbook reports the workbook.
  if (line.settings && line.settings->empty()) line.error = "--settings needs a file name";
  if (line.headless && line.write_settings) line.error = "--write-settings and --headless do not go together";
  // The options for cell formatting are left out here because they have a check and a message of
  // their own below.
  const bool overrides = line.workbook || line.rate || line.display || line.code_page ||
                         line.next_sheet_after_poll || line.blank_unused_lines;
  // With neither --headless nor --write-settings the window would run, and it takes its settings
  // from its file. --help and --version are let through because they need no settings at all.
  if (!line.headless && !line.write_settings && !line.help && !line.version && overrides)
    line.error =
        "--workbook, --rate, --display and the other settings are for --headless or --write-settings (the "
        "window keeps its own settings)";
  // Tested after unquoting, so a value made up of nothing but quotes can be refused like an empty
  // one.
  if (line.workbook && UnquoteFileName(*line.workbook).empty()) line.error = "--workbook needs a file name";
  if (!line.headless && !line.write_settings && !line.help && !line.version && line.as_formatted)
    line.error =
        "--as-formatted and --plain are for --headless or --write-settings (the window has its check box)";
  return line;
}

// The code pages are taken from DisplayCodePages rather than typed into the text, so the help
// follows that list when it changes.
std::string UsageText() {
  // The list of code pages is wrapped under its option like the other texts.
  std::string pages = "                        N is one of";
  // Index in pages at which the current line begins; the length of that line is the total size
  // less this.
  size_t line_start = 0;
  for (int32_t page : DisplayCodePages()) {
    const std::string item = " " + std::to_string(page) + (page == DisplayCodePages().back() ? "" : ",");
    // The item is measured before it is added, so no line passes 88 characters through it: a line
    // of 83 and the six characters of " 1252," would make 89, and the item moves to a new line.
    if (pages.size() - line_start + item.size() > 88) {
      // Taken before the break is appended; the 1 steps over the newline itself. The indent added
      // next is one space short because each item brings its own leading space.
      line_start = pages.size() + 1;
      pages += "\n                       ";
    }
    pages += item;
  }
  // Starting from a std::string makes each + that follows a string concatenation; two plain
  // literals could not be added.
  return std::string("Usage: ") + kProgramName +
         " [--settings FILE]\n"
         "   or: " +
         kProgramName +
         " --headless [--settings FILE] [SETTING...]\n"
         "   or: " +
         kProgramName +
         " --write-settings [--settings FILE] [SETTING...]\n"
         "\n"
         "Feeds a networked text display from a spreadsheet workbook (Excel .xls, .xlsx or .xlsm;\n"
         "OpenDocument .ods or .fods, told apart by their content): polls the workbook every poll\n"
         "period and cycles the display through its sheets, one TCP connection per sheet.\n"
         "\n"
         "Options:\n"
         "  --headless            run without a window and without a display server: the same\n"
         "                        polls, sends, timing and status log on standard error. It logs a\n"
         "                        line with its settings at start, polls at once, stops on SIGTERM\n"
         "                        or SIGINT (exit 0, with a line), and on SIGHUP reads the settings\n"
         "                        file again, logs what changed and polls at once; on the way out\n"
         "                        it writes back what the file holds. SETTING values are for this\n"
         "                        run only (not saved) and are checked at start (exit 2)\n"
         "  --write-settings      write the SETTING values given into the settings file (the\n"
         "                        others keep what the file holds, or their defaults) and exit 0;\n"
         "                        needs no display server\n"
         "  --settings FILE       keep the settings in FILE; a FILE that is there and is no\n"
         "                        settings file (a workbook) stops the program, exit 2, untouched\n"
         "  -h, --help            print this help and exit\n"
         "  --version             print the version and exit\n"
         "\n"
         "Settings (SETTING), for --headless and --write-settings:\n"
         "  --workbook PATH       the workbook; a relative PATH is taken from the current folder\n"
         "  --rate SECONDS        the poll rate, 5 to 32767 (default 20)\n"
         "  --display HOST[:PORT]\n"
         "                        the display, port 23 unless given; an IPv6 address with a port\n"
         "                        is written [ADDRESS]:PORT (default 192.168.1.201)\n"
         "  --after-poll restart|next\n"
         "                        after a poll, start the cycle again at sheet 1 (restart, the\n"
         "                        default) or go on with the next sheet (next), the sheet on\n"
         "                        display keeping its time. With restart and a poll rate shorter\n"
         "                        than the cycle, the log names the sheets that are never shown\n"
         "  --code-page N         the display's 8-bit code page (default 1252); a character it\n"
         "                        cannot show is sent as '?'.\n" +
         pages +
         "\n"
         "  --blank-lines, --no-blank-lines\n"
         "                        after a sheet's lines, send blank lines up to the largest line\n"
         "                        count sent since the last poll, for a display that keeps old\n"
         "                        lines (default: --no-blank-lines, only the sheet's own lines)\n"
         "  --as-formatted        display cells show their values as their number formats do\n"
         "                        (09:00, 55%), in six characters: a number or date that does not\n"
         "                        fit shows ######, a cell of general alignment stands as in the\n"
         "                        spreadsheet\n"
         "  --plain               plain values, as by default (a number too long for its field\n"
         "                        rounded to fit)\n"
         "\n"
         "Settings file:\n"
         "  Without --settings: $XDG_CONFIG_HOME/brisklet-hollmere/brisklet-hollmere.oxp\n"
         "  (~/.config/brisklet-hollmere/brisklet-hollmere.oxp when XDG_CONFIG_HOME is unset) when it\n"
         "  exists, else brisklet-hollmere.oxp beside the program. The window saves its settings there\n"
         "  a moment after each change, on close, and on SIGTERM, SIGINT or SIGHUP; where the\n"
         "  program's folder is not writable, in the configuration folder. A save that fails is\n"
         "  logged, every time.\n"
         "\n"
         "Exit status:\n"
         "  0  stopped normally (window closed, or SIGTERM or SIGINT); --write-settings: written\n"
         "  1  no display server for the window (use --headless), the program could not start, or\n"
         "     --write-settings could not write the file\n"
         "  2  an unknown option or a bad value on the command line (a display address that is no\n"
         "     address, a workbook that is missing), or a settings file that is no settings file\n";
}

std::string VersionText() { return std::string(kProgramName) + " " + kVersion; }

// Nothing is connected to, so a true result does not prove that a window can open. QT_QPA_PLATFORM
// counts as well because it can select a Qt platform that needs neither X11 nor Wayland, such as
// offscreen.
bool HasDisplayServer() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }

}  // namespace hollmere
