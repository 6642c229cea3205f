// The whole road: the window's poll reads a LibreOffice workbook, the
// scheduler cycles its sheets, and a listener on 127.0.0.1 receives every
// byte the display would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/poll.h"
#include "app/scheduler.h"
#include "app/send.h"
#include "support/fake_window.h"
#include "support/loopback.h"
#include "support/paths.h"
#include "xls/base/text.h"

namespace {

std::string Frame(const char* line, const std::string& fields) {
  return std::string("\x02") + line + fields + "\x03";
}

TEST(EndToEnd, PollThenCycleSendsEverySheetByteForByte) {
  xls::SetLocale(xls::LocaleSettings{});
  hollmere_test::LoopbackListener display;
  hollmere_test::FakeWindow window;
  window.file_name = testing_paths::TestDataDir() + "/snapshot-good.xls";
  window.poll_rate = "5";
  window.host = " " + display.Address() + " ";
  hollmere::DisplaySnapshot snapshot;
  auto poller = hollmere::MakeWorkbookPoller();
  hollmere::DisplayTransmitter transmitter(window, snapshot);
  hollmere::PollScheduler scheduler(window, snapshot, *poller, transmitter);

  scheduler.Button1Click();  // "Poll Now"
  ASSERT_EQ(window.panels[1], "Poll Complete.");

  std::vector<std::string> received;
  for (int tick = 0; tick < 12 && received.size() < 3; ++tick) {
    scheduler.Timer1Timer();
    const int fd = display.Accept(0);
    if (fd < 0) continue;
    received.push_back(hollmere_test::LoopbackListener::ReadAll(fd));
    ::close(fd);
    EXPECT_EQ(window.panels[1], "Sending Data Complete.");
  }
  ASSERT_EQ(received.size(), 3u);

  const std::string blank(6, ' ');
  EXPECT_EQ(received[0], Frame("01", "Title    3.50.3333    12") +
                             Frame("02", "Merged" + blank + "01/01/     2") +
                             Frame("03", "GeneraLeft  01/01/     7"));
  EXPECT_EQ(received[1], "");  // D2 = 0: a connection without lines
  std::string third = Frame("01", "   one" + blank + blank + blank);
  for (const char* n : {"02", "03", "04", "05", "06", "07", "08", "09", "10", "11"}) {
    third += Frame(n, blank + blank + blank + blank);
  }
  third += Frame("12", "twelve" + blank + blank + blank);
  EXPECT_EQ(received[2], third);
}

// A scoreboard made in LibreOffice as a new user makes one: lane numbers
// (=A4+1) and ranks (=RANK(C4;C$4:C$6)) filled down, which the file keeps as
// shared formulas, RANK being a function the engine lacks. Every lane
// number and rank reaches the display.
TEST(EndToEnd, AFilledDownScoreboardSendsEveryLaneAndRank) {
  xls::SetLocale(xls::LocaleSettings{});
  hollmere_test::LoopbackListener display;
  hollmere_test::FakeWindow window;
  window.file_name = testing_paths::TestDataDir() + "/scoreboard-ranks.xls";
  window.poll_rate = "5";
  window.host = display.Address();
  hollmere::DisplaySnapshot snapshot;
  auto poller = hollmere::MakeWorkbookPoller();
  hollmere::DisplayTransmitter transmitter(window, snapshot);
  hollmere::PollScheduler scheduler(window, snapshot, *poller, transmitter);

  scheduler.Button1Click();
  ASSERT_EQ(window.panels[1], "Poll Complete.");
  std::string received;
  for (int tick = 0; tick < 6 && received.empty(); ++tick) {
    scheduler.Timer1Timer();
    const int fd = display.Accept(0);
    if (fd < 0) continue;
    received = hollmere_test::LoopbackListener::ReadAll(fd);
    ::close(fd);
  }
  EXPECT_EQ(received, Frame("01", "     1   Ann  61.5     1") + Frame("02", "     2   Bob 59.25     3") +
                          Frame("03", "     3    Cy    60     2"));
}

}  // namespace
