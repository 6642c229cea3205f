// `xlsdump format` as a user types it: how VALUEs are read, the options,
// and the exit codes. What each code shows is the engine's table's business
// (tests/xls/numfmt); the texts here come from that table.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/paths.h"

namespace {

struct FormatRun {
  int exit_code = -1;
  std::string out;
};

FormatRun Format(const std::string& args) {
  FormatRun run;
  const std::string command = testing_paths::BinDir() + "/xlsdump format " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) run.out.append(buf.data(), n);
  const int status = pclose(p);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(XlsDumpFormat, EachValueOnItsLine) {
  struct {
    const char* args;
    const char* out;
  } const kRuns[] = {
      // A number in the C locale, a boolean, anything else a text.
      {"-- 0.00 1.005 -2.5e0 TRUE false 1,5 abc", "1.01\n-2.50\nTRUE\nFALSE\n1,5\nabc\n"},
      {"-- '0;-0;\"zero\";\"t:\"@' 5 -5 0 hi", "5\n-5\nzero\nt:hi\n"},
      {"--text -- '0;-0;\"zero\";\"t:\"@' 5", "t:5\n"},
      {"-- '#,##0.00 [$\xE2\x82\xAC-407]' 1234.5", "1,234.50 \xE2\x82\xAC\n"},
      {"--id 14 -- 45000", "3/15/2023\n"},
      {"--1904 -- m/d/yyyy 0", "1/1/1904\n"},
      {"--width 6 -- General 0.153846 1234567", "0.1538\n1E+06\n"},
      {"--width 6 -- 0.00 1234.5", "######\n"},
      {"-- 0.00", ""},
  };
  for (const auto& r : kRuns) {
    const FormatRun run = Format(r.args);
    EXPECT_EQ(run.exit_code, 0) << r.args;
    EXPECT_EQ(run.out, r.out) << r.args;
  }
}

TEST(XlsDumpFormat, MalformedCodeExits1WithTheReason) {
  const FormatRun run = Format("-- '\"open' 1");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("quoted text is not closed"), std::string::npos) << run.out;
  EXPECT_EQ(Format("--id 30 -- 1").exit_code, 1);  // no en-US code
}

TEST(XlsDumpFormat, UsageErrorsExit2) {
  for (const char* args : {"", "--width", "--width x -- 0 1", "--id -3 -- 1", "0.00 -5", "--bogus -- 0 1"})
    EXPECT_EQ(Format(args).exit_code, 2) << args;
}

}  // namespace
