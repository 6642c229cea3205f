// Runs the hollmere-display tool on a loopback port and sends it a sheet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/send.h"
#include "app/tcp_link.h"
#include "support/fake_window.h"
#include "support/paths.h"

namespace {

// Owns one run of the tool as a child process, with its standard output on a pipe. Call Address()
// first, because it uses up the first line of output; later ReadLine() calls then see what the
// tool prints about connections.
class Emulator {
 public:
  // Port 0 lets the system choose a free port, so runs do not collide; the tool's first line tells
  // which one it got.
  explicit Emulator(const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {testing_paths::BinDir() + "/hollmere-display"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("127.0.0.1:0");
    // The pointers refer to the strings in args, which must not change or grow from here until the
    // child has called execv.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // On failure out_ stays null, so Address() returns an empty string and the tests stop at their
    // first ASSERT. A failed execv ends the same way, since the child exits without printing.
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent's copy of the write end is closed by now. If it stayed open, the pipe would never
    // report end of file after the tool exits, and ReadLine() would block.
    out_ = ::fdopen(out[0], "r");
  }
  ~Emulator() {
    // After Interrupt() the child has already been reaped and its process id may belong to another
    // process, so it must not be signalled again.
    if (pid_ > 0 && !stopped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
  }

  // The first line names the address in use.
  std::string Address() {
    const std::string line = ReadLine();
    const std::string prefix = "hollmere-display listening on ";
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
  }
  // Blocks until the tool has printed a line or closed its output. An empty result means end of
  // output or a blank line alike, and a line over 511 characters comes back in pieces.
  std::string ReadLine() {
    char buf[512];
    if (!out_ || !std::fgets(buf, sizeof buf, out_)) return "";
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Ctrl-C; the exit status, the rest of the output.
  int Interrupt(std::string& rest) {
    ::kill(pid_, SIGINT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    stopped_ = true;
    // Output written before the exit is still in the pipe, so it can be read after the wait. It
    // has to fit there, because nobody reads while the parent waits.
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) rest += line + "\n";
    // A death by signal maps to 128 plus its number, as in a shell: an unhandled SIGINT (2) gives
    // 130, so 0 means the tool shut down by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool stopped_ = false;
};

TEST(DisplayEmulator, ShowsTheBoardAndSurvivesGarbage) {
  Emulator emulator;
  const std::string address = emulator.Address();
  ASSERT_FALSE(address.empty()) << "the tool did not start";

  hollmere_test::FakeWindow window;
  window.host = address;
  hollmere::DisplaySnapshot snapshot;
  snapshot.LineCount(1) = 2;
  snapshot.CellText(1, 1, 1) = "TEAM";
  snapshot.CellAlignment(1, 1, 1) = hollmere::kAlignCenter;
  snapshot.CellText(1, 1, 2) = "12";
  snapshot.CellText(1, 1, 4) = "ABCDEFGH";
  snapshot.CellAlignment(1, 1, 4) = hollmere::kAlignLeft;
  snapshot.CellText(1, 2, 1) = "\xC9t\xE9";  // 8-bit text reaches the terminal as UTF-8
  snapshot.CellAlignment(1, 2, 1) = hollmere::kAlignLeft;
  hollmere::DisplayTransmitter sender(window, snapshot);
  sender.SendSheet(1);
  ASSERT_EQ(window.panels[1], "Sending Data Complete.");

  EXPECT_EQ(emulator.ReadLine().rfind("connection 1 from 127.0.0.1:", 0), 0u);
  // Fields are six characters wide: "TEAM" is centred with one space on each side, "12" keeps the
  // default right alignment, and "ABCDEFGH" is cut to six.
  EXPECT_EQ(emulator.ReadLine(), "01 | TEAM |    12|      |ABCDEF|");
  // The first field is three characters in five UTF-8 bytes; its three spaces of padding show that
  // characters are counted, not bytes.
  EXPECT_EQ(emulator.ReadLine(), "02 |\xC3\x89t\xC3\xA9   |     \x20|      |      |");

  {
    // The string below is given its length, 9, because its third byte is zero and would otherwise
    // end it after two.
    hollmere::TcpConnection garbage;
    ASSERT_TRUE(garbage.Connect("127.0.0.1", hollmere::ParseDisplayAddress(address).port, 3000));
    ASSERT_TRUE(garbage.WriteAll(std::string("\x02\x03\x00\xFFhello", 9)));
  }
  std::string rest;
  // Four lines are read in all, and the message is searched for among them, so its exact place
  // does not matter. A read beyond what the tool prints would block.
  rest += emulator.ReadLine() + "\n";  // the second connection's header
  for (int i = 0; i < 3; ++i) rest += emulator.ReadLine() + "\n";
  EXPECT_NE(rest.find("skipped 9 bytes: 02 03 00 FF 68 65 6C 6C 6F"), std::string::npos) << rest;

  std::string tail;
  EXPECT_EQ(emulator.Interrupt(tail), 0);
  EXPECT_NE(tail.find("hollmere-display stopped"), std::string::npos) << tail;
}

// A display that keeps the lines it was sent shows a shorter sheet over the
// longer one's leftovers (the default, and --keep-lines); one that clears
// itself shows the sheet alone. Blank lines from the feeder clear them on
// the first kind too.
TEST(DisplayEmulator, KeepsEarlierLinesUnlessToldNotTo) {
  struct Case {
    std::vector<std::string> options;
    bool blank_lines;
    const char* second_board_line_2;  // "" when the board has one line
  };
  const Case cases[] = {
      {{}, false, "02 |  LONG|      |      |      |"},
      {{"--no-keep-lines", "--keep-lines"}, false, "02 |  LONG|      |      |      |"},  // the last one wins
      {{"--no-keep-lines"}, false, ""},
      {{}, true, "02 |      |      |      |      |"},
  };
  for (const Case& c : cases) {
    Emulator emulator(c.options);
    const std::string address = emulator.Address();
    ASSERT_FALSE(address.empty()) << "the tool did not start";
    hollmere_test::FakeWindow window;
    window.host = address;
    window.SetOptions({.blank_unused_lines = c.blank_lines});
    hollmere::DisplaySnapshot snapshot;
    snapshot.SheetCount = 2;
    snapshot.LineCount(1) = 2;
    snapshot.CellText(1, 1, 1) = "FIRST";
    snapshot.CellText(1, 2, 1) = "LONG";
    snapshot.LineCount(2) = 1;
    snapshot.CellText(2, 1, 1) = "NEXT";
    hollmere::DisplayTransmitter sender(window, snapshot);
    sender.SendSheet(1);
    sender.SendSheet(2);
    // Three lines: the connection header and the two lines of sheet 1.
    for (int i = 0; i < 3; ++i) emulator.ReadLine();  // the first board
    EXPECT_EQ(emulator.ReadLine().rfind("connection 2 ", 0), 0u);
    EXPECT_EQ(emulator.ReadLine(), "01 |  NEXT|      |      |      |");
    std::string rest;
    EXPECT_EQ(emulator.Interrupt(rest), 0);
    // The whole remaining output is compared, so a leftover second line fails the case that
    // expects none. The newline is added only when a second line is expected.
    const std::string expected = std::string(c.second_board_line_2) + (*c.second_board_line_2 ? "\n" : "");
    EXPECT_EQ(rest, expected + "hollmere-display stopped\n") << c.options.size();
  }
}

}  // namespace
