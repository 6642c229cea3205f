/*
 * Checks the sending side from the smallest piece outwards: padding a cell to a field, joining
 * fields into line frames, parsing the display's address, and then whole sends over real loopback
 * sockets. A send builds frames from the snapshot, reads the host from the window, connects,
 * writes and reports through the window's status panel. In most socket tests a second thread
 * accepts and reads to the end of the stream while the test thread sends, so the bytes may be
 * compared only after the join. The last test reuses one transmitter over several sends, because
 * the count of lines to blank is carried from one send to the next.
 */
#include "app/send.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "app/status_log.h"
#include "app/tcp_link.h"
#include "support/fake_window.h"
#include "support/loopback.h"

namespace {

using hollmere::BuildSheetFrames;
using hollmere::DisplaySnapshot;
using hollmere::DisplayTransmitter;
using hollmere::FormatField;
using hollmere::kAlignCenter;
using hollmere::kAlignGeneral;
using hollmere::kAlignLeft;
using hollmere::kAlignRight;
using hollmere_test::FakeWindow;
using hollmere_test::LoopbackListener;

// "." stands for a space in the expectations.
std::string Dots(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '.';
  return s;
}

// Padding is width minus length, and centring puts the smaller half on the left: "123" has 3
// spaces to place, 1 before and 2 after, while "12345" has one, which goes after it and so looks
// like left alignment. Text longer than the field keeps its first six characters whatever the
// alignment, so right-aligned "1234567" gives "123456" and not "234567".
TEST(FormatField, EveryLengthAndAlignmentGivesSixCharacters) {
  struct Row {
    int len;
    const char* left;
    const char* centre;
    const char* right;
  };
  const Row rows[] = {
      {0, "......", "......", "......"},  // an empty cell pads a single space
      {1, "1.....", "..1...", ".....1"}, {2, "12....", "..12..", "....12"}, {3, "123...", ".123..", "...123"},
      {4, "1234..", ".1234.", "..1234"}, {5, "12345.", "12345.", ".12345"}, {6, "123456", "123456", "123456"},
      {7, "123456", "123456", "123456"}, {8, "123456", "123456", "123456"}, {9, "123456", "123456", "123456"},
  };
  for (const Row& r : rows) {
    const std::string text = std::string("123456789").substr(0, static_cast<size_t>(r.len));
    EXPECT_EQ(Dots(FormatField(text, kAlignLeft, 6)), r.left) << "len " << r.len;
    EXPECT_EQ(Dots(FormatField(text, kAlignCenter, 6)), r.centre) << "len " << r.len;
    EXPECT_EQ(Dots(FormatField(text, kAlignRight, 6)), r.right) << "len " << r.len;
    // General, and any code other than left or centre, pads like right.
    for (int code : {kAlignGeneral, 0, 5, -4130, 7})
      EXPECT_EQ(Dots(FormatField(text, code, 6)), r.right) << "len " << r.len << " code " << code;
  }
}

// Sheet, line and column indices start at 1. The four cells cover centring, right alignment, an
// empty cell and a text of eight characters that must be cut to six. Callers may raise the line
// count afterwards to get further lines.
void PutWorkedExample(DisplaySnapshot& s) {
  s.SheetCount = 1;
  s.LineCount(1) = 1;
  s.CellText(1, 1, 1) = "TEAM";
  s.CellAlignment(1, 1, 1) = kAlignCenter;
  s.CellText(1, 1, 2) = "12";
  s.CellAlignment(1, 1, 2) = kAlignRight;
  s.CellText(1, 1, 3) = "";
  s.CellAlignment(1, 1, 3) = kAlignRight;
  s.CellText(1, 1, 4) = "ABCDEFGH";
  s.CellAlignment(1, 1, 4) = kAlignLeft;
}

// One byte STX, two digits, four fields of six and one byte ETX make 1 + 2 + 24 + 1 = 28. "TEAM"
// has two spaces to share, one on either side. The control byte and the digits must stay separate
// literals: a hex escape takes in as many hex digits as follow, so writing them together would
// make a single escape out of \x0201.
const std::string kWorkedExample =
    "\x02"
    "01"
    " TEAM "
    "    12"
    "      "
    "ABCDEF"
    "\x03";

TEST(SheetFrames, WorkedExampleIsTwentyEightBytes) {
  DisplaySnapshot s;
  PutWorkedExample(s);
  const auto frames = BuildSheetFrames(s, 1, 6);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], kWorkedExample);
  EXPECT_EQ(frames[0].size(), 28u);
}

TEST(SheetFrames, LineNumbersAreTwoDigitsAndCountsStayInTheTables) {
  DisplaySnapshot s;
  // The line count alone decides how many frames come out. No cell of this sheet is given a text,
  // yet the frames keep their full 28 bytes because empty fields are padded.
  s.LineCount(2) = 10;
  auto frames = BuildSheetFrames(s, 2, 6);
  ASSERT_EQ(frames.size(), 10u);
  for (int n = 1; n <= 10; ++n) {
    const std::string expected = n < 10 ? "0" + std::to_string(n) : std::to_string(n);
    EXPECT_EQ(frames[static_cast<size_t>(n - 1)].substr(1, 2), expected);
    EXPECT_EQ(frames[static_cast<size_t>(n - 1)].size(), 28u);
  }
  // The number is padded to two digits but not cut to two: 100 takes three, which would make a
  // frame longer by one byte. Limiting the line count to 99 is what keeps sheet frames at 28
  // bytes.
  EXPECT_EQ(hollmere::BuildFrame(100, "").substr(1), "100\x03");

  s.LineCount(2) = 500;  // the tables hold 99 lines
  EXPECT_EQ(BuildSheetFrames(s, 2, 6).size(), 99u);
  // A negative count gives no frames, and so do sheet numbers just outside the tables, 0 and 256,
  // which must not be used as an index.
  s.LineCount(2) = -3;
  EXPECT_TRUE(BuildSheetFrames(s, 2, 6).empty());
  EXPECT_TRUE(BuildSheetFrames(s, 0, 6).empty());
  EXPECT_TRUE(BuildSheetFrames(s, 256, 6).empty());
}

// Without a suffix the port is 23. One colon splits host from port, but "::1" has more than one
// and is taken whole as an IPv6 literal, so an IPv6 address needs brackets to carry a port. The
// brackets are not part of the resulting host.
TEST(DisplayAddress, TrimsAndTakesAPortSuffix) {
  struct Case {
    const char* text;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"192.168.1.201", "192.168.1.201", 23},
      {"  192.168.1.201 \t\r\n", "192.168.1.201", 23},
      {"127.0.0.1:2323", "127.0.0.1", 2323},
      {" display.local:65535 ", "display.local", 65535},
      {"display-2.example.org.", "display-2.example.org.", 23},
      {"::1", "::1", 23},  // a bare IPv6 literal keeps port 23
      {"[::1]:2323", "::1", 2323},
      {"[fe80::1]", "fe80::1", 23},
  };
  for (const Case& c : cases) {
    const auto a = hollmere::ParseDisplayAddress(c.text);
    EXPECT_EQ(a.error, "") << '"' << c.text << '"';
    EXPECT_EQ(a.host, c.host) << '"' << c.text << '"';
    EXPECT_EQ(a.port, c.port) << '"' << c.text << '"';
  }
}

// The port must be a whole decimal number from 1 to 65535, so an empty one after "host:" is an
// error and does not fall back to 23. Names made up of numbers and dots are held to the full
// four-part IPv4 form, and "1:2:3" is judged as IPv6 because of its second colon. The messages
// reach the status log, so their wording matters.
TEST(DisplayAddress, WhatIsNoHostOrPortSaysWhy) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "no display address"},
      {" \t ", "no display address"},
      {"127.0.0.1:23a", "port '23a' is not a number from 1 to 65535"},
      {"host:0", "port '0' is not a number from 1 to 65535"},
      {"host:65536", "port '65536' is not a number from 1 to 65535"},
      {"host:", "port '' is not a number from 1 to 65535"},
      {"host:-1", "port '-1' is not a number from 1 to 65535"},
      {":2323", "no host before ':'"},
      {"my display", "'my display' is not a host name"},
      {"a..b", "'a..b' is not a host name"},
      {"-x.org", "'-x.org' is not a host name"},
      {"10.1", "'10.1' is not an IPv4 address"},  // the resolver would take it as 10.0.0.1
      {"256.1.1.1:23", "'256.1.1.1' is not an IPv4 address"},
      {"1:2:3", "'1:2:3' is not an IPv6 address (with a port: [address]:port)"},
      {"[::1", "'[::1' has no closing ']'"},
      {"[::1]2323", "'2323' after ']' is no ':port'"},
      {"[nohost]:23", "'nohost' is not an IPv6 address"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hollmere::ParseDisplayAddress(c.text).error, c.error) << '"' << c.text << '"';
}

// The transmitter is built with the window and the snapshot, so both must be declared before it:
// members are constructed in the order of declaration.
struct SendRig {
  FakeWindow window;
  DisplaySnapshot snapshot;
  DisplayTransmitter sender{window, snapshot};
};

TEST(SendSheet, WritesTheFramesToATrimmedHost) {
  LoopbackListener listener;
  SendRig rig;
  PutWorkedExample(rig.snapshot);
  // The second line gets one text and three untouched cells, and still has to arrive as a full
  // frame: 2 × 28 = 56 bytes.
  rig.snapshot.LineCount(1) = 2;
  rig.snapshot.CellText(1, 2, 1) = "X";
  rig.window.host = "   " + listener.Address() + "  ";
  rig.sender.FieldWidth = 9;  // reset to 6 by every send

  std::string received;
  // Reading goes on until the sender closes its end, so the join below also shows that the
  // connection was closed after the send. The string is written by this thread and may be looked
  // at only after that join.
  std::thread reader([&] {
    const int fd = listener.Accept();
    received = LoopbackListener::ReadAll(fd);
    ::close(fd);
  });
  rig.sender.SendSheet(1);
  reader.join();

  EXPECT_EQ(received.substr(0, 28), kWorkedExample);
  EXPECT_EQ(received.size(), 56u);
  EXPECT_EQ(rig.sender.FieldWidth, 6);
  EXPECT_EQ(rig.window.status_log, (std::vector<std::string>{"Sending Data...", "Sending Data Complete."}));
  EXPECT_EQ(rig.window.status_at_pass, (std::vector<std::string>{"Sending Data..."}));
}

TEST(SendSheet, AHostNameIsLookedUpAndConnected) {
  LoopbackListener listener;
  SendRig rig;
  PutWorkedExample(rig.snapshot);
  rig.window.host = "localhost:" + std::to_string(listener.Port());
  std::string received;
  std::thread reader([&] {
    const int fd = listener.Accept();
    received = LoopbackListener::ReadAll(fd);
    ::close(fd);
  });
  rig.sender.SendSheet(1);
  reader.join();
  EXPECT_EQ(rig.window.panels[1], "Sending Data Complete.");
  EXPECT_EQ(received, kWorkedExample);
}

// With no bytes to exchange, no reader thread is needed: the kernel completes the handshake and
// keeps the connection queued until it is accepted. That is why the accept can come after the send
// and with a wait of 0.
TEST(SendSheet, ZeroLinesStillConnectsAndCompletes) {
  LoopbackListener listener;
  SendRig rig;
  rig.window.host = listener.Address();
  rig.sender.SendSheet(1);
  const int fd = listener.Accept(0);  // the connection came and has closed
  ASSERT_GE(fd, 0);
  EXPECT_EQ(LoopbackListener::ReadAll(fd), "");
  ::close(fd);
  EXPECT_EQ(rig.window.panels[1], "Sending Data Complete.");
}

TEST(SendSheet, FailuresShowTheErrorTextAndLogTheReason) {
  LoopbackListener closed(0, /*listen=*/false);  // bound, not listening: refused
  // The second text is the reason expected in the log. Once an address has been parsed it reads
  // "sheet 1 to" the address and the socket error; if parsing fails there is no address to name,
  // and the parser's message follows a comma.
  const std::pair<std::string, std::string> cases[] = {
      {closed.Address(), "sheet 1 to " + closed.Address() + ": connect: Connection refused"},
      {"", "sheet 1, no display address"},
      {"   ", "sheet 1, no display address"},
      {"127.0.0.1:23a", "sheet 1, port '23a' is not a number from 1 to 65535"},
      {"my display", "sheet 1, 'my display' is not a host name"},
  };
  for (const auto& [host, where] : cases) {
    SendRig rig;
    std::ostringstream out;
    // The clock stands still at the epoch. The check below compares just the end of the log, so it
    // does not depend on what precedes the message.
    hollmere::StatusLog log(out, [] { return std::chrono::system_clock::time_point(); });
    rig.window.SetStatusLog(&log);
    PutWorkedExample(rig.snapshot);
    rig.window.host = host;
    const auto start = std::chrono::steady_clock::now();
    rig.sender.SendSheet(1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(rig.window.status_log,
              (std::vector<std::string>{"Sending Data...", "Error sending data. Check IP."}))
        << host;
    const std::string logged = out.str();
    const std::string last = "Error sending data. Check IP. (" + where + ")\n";
    EXPECT_TRUE(logged.ends_with(last)) << logged;
    // Far below the connect time-out of 3 s, so a case that ran into a wait would fail here.
    EXPECT_LT(seconds, 1.0) << host;  // at once: nothing is looked up or waited for
  }
}

TEST(SendSheet, AConnectThatNeverCompletesTimesOutAfterThreeSeconds) {
  // A listener that never accepts, with a backlog of 0: once its queue is
  // full, further handshakes are left unanswered.
  LoopbackListener listener(0);
  // These descriptors hold the queue full and must stay open until the send has returned. Closed
  // earlier, they could let the handshake through.
  std::vector<int> fillers = hollmere_test::FillAcceptQueue(listener);

  SendRig rig;
  rig.window.host = listener.Address();
  const auto start = std::chrono::steady_clock::now();
  rig.sender.SendSheet(1);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (int fd : fillers) ::close(fd);

  EXPECT_EQ(rig.window.panels[1], "Error sending data. Check IP.");
  // The lower bound shows that the send really waited and was not refused at once; the upper one
  // is loose to allow for a busy machine.
  EXPECT_GE(seconds, 2.5);
  EXPECT_LT(seconds, 30.0);
}

// A wait that answers as told and notes what it was asked.
class ScriptedWait : public hollmere::IoWait {
 public:
  explicit ScriptedWait(Result answer) : answer_(answer) {}
  // Returns at once without looking at the descriptor or the events, so time-outs and stops can be
  // tested without waiting for them.
  Result Wait(int, short, int timeout_ms) override {
    timeouts.push_back(timeout_ms);
    return answer_;
  }
  std::vector<int> timeouts;

 private:
  Result answer_;
};

TEST(TcpConnection, ANameLookupIsWaitedForWithinTheConnectionsTime) {
  LoopbackListener listener;
  // The lookup of a name is the first wait, bounded by the connection's
  // time-out; a literal address needs none before the connect.
  for (const auto answer : {hollmere::IoWait::kTimedOut, hollmere::IoWait::kStopped}) {
    ScriptedWait wait(answer);
    hollmere::TcpConnection connection(&wait);
    EXPECT_FALSE(connection.Connect("localhost", listener.Port(), 3000));
    // Exactly one wait: after a time-out or a stop during the lookup, no connect is attempted.
    ASSERT_EQ(wait.timeouts.size(), 1u);
    // The wait gets what is left of the 3000 ms, so a few milliseconds may already be gone; under
    // 2901 would mean that time was lost before the lookup.
    EXPECT_LE(wait.timeouts[0], 3000);
    EXPECT_GT(wait.timeouts[0], 2900);
    EXPECT_EQ(connection.Stopped(), answer == hollmere::IoWait::kStopped);
    EXPECT_EQ(connection.Error(),
              answer == hollmere::IoWait::kStopped ? "stopped" : "name lookup of localhost timed out");
    EXPECT_FALSE(connection.IsOpen());
  }
  ScriptedWait ready(hollmere::IoWait::kReady);
  hollmere::TcpConnection connection(&ready);
  EXPECT_TRUE(connection.Connect("127.0.0.1", listener.Port(), 3000)) << connection.Error();
  EXPECT_LE(ready.timeouts.size(), 1u);  // at most the connect's own wait
}

TEST(TcpConnection, WritingToAPeerThatHasGoneFailsWithoutSigpipe) {
  LoopbackListener listener;
  hollmere::TcpConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", listener.Port(), 3000)) << connection.Error();
  const int fd = listener.Accept();
  ASSERT_GE(fd, 0);
  const linger reset{1, 0};  // close with a reset
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);

  // A write can succeed while the reset is still on its way, since it merely fills the socket
  // buffer. The loop therefore tries up to 200 times, 5 ms apart, about a second in all, and ends
  // at the first failure.
  bool failed = false;
  for (int i = 0; i < 200 && !failed; ++i) {
    failed = !connection.WriteAll(kWorkedExample);
    if (!failed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(failed);  // and the process is still here
  // A failed write also closes the connection, so its owner is not left with a dead descriptor.
  EXPECT_FALSE(connection.IsOpen());
}

}  // namespace

namespace {

// With blanking on, a sheet with fewer lines than the most sent since the
// last poll is followed by blank lines up to that count; after a poll only
// the sheet still on the display counts. Off, only the sheet's own lines go.
TEST(SendSheet, BlankLinesUpToTheMostSentSinceThePoll) {
  for (const bool on : {true, false}) {
    LoopbackListener listener;
    // One rig serves all six sends, since the transmitter has to remember earlier line counts. The
    // second pass, with blanking off, starts with a fresh one.
    SendRig rig;
    rig.window.host = listener.Address();
    rig.window.SetOptions({.blank_unused_lines = on});
    rig.snapshot.SheetCount = 3;
    rig.snapshot.LineCount(1) = 3;
    rig.snapshot.LineCount(2) = 1;
    rig.snapshot.LineCount(3) = 0;
    for (int line = 1; line <= 3; ++line) rig.snapshot.CellText(1, line, 1) = "L" + std::to_string(line);
    rig.snapshot.CellText(2, 1, 1) = "ONE";
    // Sheet 1 (3 lines), sheet 2 (1 line), sheet 3 (none), a poll, sheet 2,
    // sheet 1, a poll, sheet 2.
    struct Send {
      int sheet;
      bool poll_before;
      int lines_on;  // lines sent with blanking on, the sheet's own first
    };
    // After the poll, sheet 3 (no lines) is the one on the display; after
    // the second, sheet 1 (three).
    const Send sends[] = {{1, false, 3}, {2, false, 3}, {3, false, 3},
                          {2, true, 1},  {1, false, 3}, {2, true, 3}};
    for (const Send& s : sends) {
      // Lowers the remembered count to the lines of the sheet last sent. At the fourth send that
      // is sheet 3 with 0 lines, so sheet 2 goes out as its single line; at the sixth it is sheet
      // 1 with 3, so sheet 2's line is followed by two blank ones.
      if (s.poll_before) rig.sender.SnapshotReplaced();
      std::string received;
      std::thread reader([&] {
        const int fd = listener.Accept();
        received = LoopbackListener::ReadAll(fd);
        ::close(fd);
      });
      rig.sender.SendSheet(s.sheet);
      reader.join();
      const int own = rig.snapshot.LineCount(s.sheet);
      const int lines = on ? s.lines_on : own;
      ASSERT_EQ(received.size(), 28u * static_cast<size_t>(lines)) << on << " sheet " << s.sheet;
      for (int n = 1; n <= lines; ++n) {
        const std::string frame = received.substr(28u * static_cast<size_t>(n - 1), 28);
        EXPECT_EQ(frame.substr(1, 2), std::string("0") + static_cast<char>('0' + n));
        // The 24 bytes after STX and the line number are the four fields. The comparison works
        // both ways: lines past the sheet's own must be all spaces, and its own lines, which each
        // have a text in column 1, must not be.
        EXPECT_EQ(frame.substr(3, 24) == std::string(24, ' '), n > own)
            << on << " sheet " << s.sheet << " " << n;
      }
    }
  }
}

}  // namespace
