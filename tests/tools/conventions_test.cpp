// The command-line habits every tool keeps: help and version on stdout with
// exit 0, one line on stderr and exit 2 for what is wrong with the command
// line, errors on stderr, and each tool's own exit codes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/version.h"
#include "support/biff_builder.h"
#include "support/cfb_builder.h"
#include "support/paths.h"

namespace {

// What one run left behind; status stays -1 when there is no normal exit code.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty text.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `program args` (args as the shell splits them), stdout and stderr apart.
ToolRun RunTool(const testing_paths::TempFolder& temp, const std::string& program, const std::string& args) {
  // Each run overwrites these two files, so the results are read into the ToolRun before the next
  // one starts. A test must not keep files named out or err in the same folder.
  const std::string out = temp.File("out"), err = temp.File("err");
  // The C locale keeps system messages in English for the comparisons, and the empty stdin gives a
  // tool that reads it an end of file instead of a wait.
  const std::string command = "LC_ALL=C " + testing_paths::BinDir() + "/" + program + " " + args + " >" +
                              out + " 2>" + err + " </dev/null";
  ToolRun run;
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code. A tool the shell cannot find gives 127,
  // which matches none of the expected codes.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(out);
  run.err = Slurp(err);
  return run;
}

TEST(ToolConventions, HelpVersionUsageErrorsAndExitCodes) {
  testing_paths::TempFolder temp("tool-conventions");
  const std::string text = temp.Write("text.xls", std::string_view("just some text, not a workbook\n"));
  // A compound document holding no workbook stream.
  cfb_test::CfbBuilder other;
  // A well-formed container whose only stream has another name, to reach the "no workbook stream"
  // error rather than the one for a file that is no container.
  other.AddStream(cfb_test::CfbBuilder::kRoot, u"Other", biff_test::Bytes(600, 0x41));
  const std::string no_book = temp.Write("other.xls", other.Build().bytes);

  // What stdout must hold: nothing, the usage page, the version line, or something this table does
  // not check.
  enum Out { kEmpty, kUsage, kVersion, kAny };
  struct Case {
    const char* program;
    std::string args;
    int status;
    Out out;
    const char* err;  // a piece of the one stderr line; nullptr: stderr empty
  };
  // Only a path; the file is never created.
  const std::string missing = temp.File("missing.xls");
  // Arguments go through the shell, so the ones starting with a bracket carry their own quotes
  // against pattern matching. The 21-digit port is larger than a 64-bit integer can hold, so it
  // tests that overflow while parsing is reported as out of range too.
  const Case cases[] = {
      // Help and version, whatever else is on the line.
      {"xlsdump", "--help", 0, kUsage, nullptr},
      {"xlsdump", "-h", 0, kUsage, nullptr},
      {"xlsdump", "cells --help", 0, kUsage, nullptr},
      {"xlsdump", "--version", 0, kVersion, nullptr},
      {"xlsbench", "--help", 0, kUsage, nullptr},
      {"xlsbench", "-h", 0, kUsage, nullptr},
      {"xlsbench", "--version", 0, kVersion, nullptr},
      {"hollmere-display", "--help", 0, kUsage, nullptr},
      {"hollmere-display", "-h", 0, kUsage, nullptr},
      {"hollmere-display", "--version", 0, kVersion, nullptr},
      // What is wrong with the command line.
      {"xlsdump", "", 2, kEmpty, "no command given"},
      {"xlsdump", "--bogus cells " + text, 2, kEmpty, "unknown option '--bogus'"},
      {"xlsdump", "frobnicate " + text, 2, kEmpty, "unknown command 'frobnicate'"},
      {"xlsdump", "cells", 2, kEmpty, "cells needs a FILE"},
      {"xlsdump", "records " + text + " extra", 2, kEmpty, "unexpected argument 'extra'"},
      {"xlsbench", "", 2, kEmpty, "no FILE given"},
      {"xlsbench", "--timez " + text, 2, kEmpty, "unknown option '--timez'"},
      {"xlsbench", text + " extra", 2, kEmpty, "unexpected argument 'extra'"},
      {"hollmere-display", "--bogus", 2, kEmpty, "unknown option '--bogus'"},
      {"hollmere-display", "127.0.0.1:1 127.0.0.1:2", 2, kEmpty, "unexpected argument '127.0.0.1:2'"},
      {"hollmere-display", "127.0.0.1:99999", 2, kEmpty, "port 99999 out of range (0-65535)"},
      {"hollmere-display", "127.0.0.1:123456789012345678901", 2, kEmpty, "out of range"},
      {"hollmere-display", "127.0.0.1:2x", 2, kEmpty, "port '2x' is not a number"},
      {"hollmere-display", "127.0.0.1:", 2, kEmpty, "no port after ':'"},
      {"hollmere-display", ":2323", 2, kEmpty, "no host"},
      {"hollmere-display", "localhost", 2, kEmpty, "expected HOST:PORT"},
      {"hollmere-display", "::1:23994", 2, kEmpty, "in brackets"},
      {"hollmere-display", "'[::1'", 2, kEmpty, "'[' without its ']'"},
      {"hollmere-display", "'[::1]2323'", 2, kEmpty, "expected ':PORT' after ']'"},
      // Files that are not workbooks.
      {"xlsdump", "records " + text, 1, kEmpty, "not a workbook"},
      {"xlsdump", "records " + no_book, 1, kEmpty, "no workbook stream"},
      {"xlsdump", "records " + missing, 1, kEmpty, "no such file"},
      {"xlsdump", "cells " + text, 0, kAny, nullptr},  // processed: "open" says what it held
      {"xlsdump", "cells -- " + missing, 1, kEmpty, "no such file"},
      {"xlsbench", text, 1, kEmpty, "not a compound document"},
      {"xlsbench", no_book, 1, kEmpty, "no workbook stream"},
      {"xlsbench", missing, 1, kEmpty, "missing"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + " " + c.args;
    const ToolRun run = RunTool(temp, c.program, c.args);
    EXPECT_EQ(run.status, c.status) << what;
    switch (c.out) {
      case kEmpty:
        EXPECT_EQ(run.out, "") << what;
        break;
      case kUsage:
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        EXPECT_EQ(run.out.rfind("Usage: " + std::string(c.program) + " ", 0), 0u) << what;
        // Every page names its exit codes (the man pages come from it).
        EXPECT_NE(run.out.find("Exit status:"), std::string::npos) << what;
        break;
      case kVersion:
        EXPECT_EQ(run.out, std::string(c.program) + " " + hollmere::kVersion + "\n") << what;
        break;
      case kAny:
        break;
    }
    if (c.err == nullptr) {
      EXPECT_EQ(run.err, "") << what;
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << what << ": " << run.err;
      // The first line break must be the last character, which means exactly one line. An empty
      // text would satisfy this line alone, as both sides are then npos, but the search above has
      // already failed for it.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": one line, " << run.err;
      EXPECT_EQ(run.err.rfind(std::string(c.program) + ": ", 0), 0u) << what << ": " << run.err;
    }
  }
  // The table leaves the output of this case open: a file that is no workbook still exits with 0,
  // and the failure is in the "open" value.
  EXPECT_EQ(RunTool(temp, "xlsdump", "cells " + text).out, "{\"open\":-2,\"sheets\":[]}\n");
}

// hollmere-display on [::1]: the address in brackets, each board stamped.
TEST(ToolConventions, DisplayBracketsIPv6AndStampsEachBoard) {
  // The tool runs until it is stopped, so it is started with fork and exec and its stdout read
  // through a pipe while it works; RunTool would wait for its end.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // Port 0 lets the system choose a free port, so parallel runs do not clash; the tool's first
    // line tells which. If exec fails the child leaves with 127 and the parent reads an end of
    // file.
    const std::string tool = testing_paths::BinDir() + "/hollmere-display";
    ::execl(tool.c_str(), tool.c_str(), "[::1]:0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its copy of the write end; otherwise reading would never see the end
  // after the child is gone.
  FILE* lines = ::fdopen(out[0], "r");
  // Waits for a line and returns it without its line break; an empty text means the output has
  // ended.
  const auto read_line = [&] {
    char buf[512];
    std::string line = std::fgets(buf, sizeof buf, lines) ? buf : "";
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  };
  // Waiting for this line also makes sure that the tool is listening before the connection below
  // is made.
  const std::string first = read_line();
  std::smatch m;
  // The captured group is the port. On a mismatch the child is stopped and reaped before the test
  // leaves, so no process stays behind. No output at all is taken as a machine without IPv6; any
  // other text is a failure.
  if (!std::regex_match(first, m, std::regex(R"(hollmere-display listening on \[::1\]:(\d+))"))) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::fclose(lines);
    if (first.empty()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    FAIL() << first;
  }
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  // The match points into `first`, so that string must still exist here.
  addr.sin6_port = htons(static_cast<uint16_t>(std::stoi(m[1].str())));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // 28 bytes: the start byte, two digits, four fields of six characters and the end byte. The
  // literals are split because a hex escape takes every hex digit that follows: "\x0201" would be
  // one escape, not a byte and "01".
  const std::string frame =
      "\x02"
      "01"
      "TEAM  "
      "12    "
      "      "
      "ABCDEF"
      "\x03";
  ASSERT_EQ(::send(fd, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
  ::close(fd);
  // Both lines are read before the signal is sent, so the board has been printed by the time the
  // tool is told to stop.
  const std::string header = read_line();
  const std::string board = read_line();
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fclose(lines);
  EXPECT_TRUE(std::regex_match(
      header, std::regex(R"(connection 1 from \[::1\]:\d+: 1 frame at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << header;
  EXPECT_EQ(board, "01 |TEAM  |12    |      |ABCDEF|");
  // An interrupt must lead to a normal exit with code 0; death by the signal itself would fail
  // WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
