// The status panel over polls and sends: the texts in their order, the note
// that a failed poll leaves on the send texts until a poll succeeds, the
// tooltip with the whole text, and the log line of every text.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/poll.h"
#include "app/scheduler.h"
#include "app/send.h"
#include "app/status_log.h"
#include "support/fake_window.h"
#include "support/loopback.h"

namespace {

using hollmere::DisplaySnapshot;
using hollmere_test::FakeWindow;
using hollmere_test::LoopbackListener;
using Texts = std::vector<std::string>;

// One sheet of zero seconds, or a failure with the given message.
class OneSheetPoller : public hollmere::Poller {
 public:
  std::string fail_with;
  void Fill(const std::string&, DisplaySnapshot& snapshot) override {
    snapshot.SheetCount = 1;
    snapshot.SheetName(1) = "Scores";
    snapshot.LineCount(1) = 1;
    snapshot.DisplaySeconds(1) = 0;
    snapshot.CellText(1, 1, 1) = "A";
    if (!fail_with.empty()) throw hollmere::PollError(fail_with);
  }
};

struct StatusRig {
  LoopbackListener display;
  FakeWindow window;
  DisplaySnapshot snapshot;
  OneSheetPoller poller;
  hollmere::DisplayTransmitter sender{window, snapshot};
  hollmere::PollScheduler scheduler{window, snapshot, poller, sender};

  StatusRig() { window.host = display.Address(); }
  // "Poll Now"; the texts it wrote.
  Texts Poll() {
    window.status_log.clear();
    scheduler.Button1Click();
    return window.status_log;
  }
  // One tick, which sends sheet 1; the texts it wrote.
  Texts Send() {
    window.status_log.clear();
    scheduler.Timer1Timer();
    const int fd = display.Accept(0);
    if (fd >= 0) ::close(fd);
    return window.status_log;
  }
};

TEST(StatusPanel, AFailedPollStaysInSightUntilAPollSucceeds) {
  StatusRig rig;
  const std::string kError =
      "Error: Could not convert variant of type (Null) into type (Integer) - sheet 'Scores', D2";
  EXPECT_EQ(rig.Poll(), (Texts{"Polling workbook...", "Poll Complete."}));
  EXPECT_EQ(rig.window.status_tip, "Poll Complete.");
  EXPECT_EQ(rig.Send(), (Texts{"Sending Data...", "Sending Data Complete."}));
  EXPECT_EQ(rig.window.status_tip, "Sending Data Complete.");
  EXPECT_EQ(rig.window.status_at_pass.back(), "Sending Data...");

  rig.poller.fail_with = "Could not convert variant of type (Null) into type (Integer) - sheet 'Scores', D2";
  EXPECT_EQ(rig.Poll(), (Texts{"Polling workbook...", kError}));
  EXPECT_EQ(rig.window.status_tip, kError);
  // The display goes on with the last good sheets, and every send text says
  // that they are not the workbook's latest; the tooltip says why.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rig.Send(),
              (Texts{"Sending Data... (last poll failed)", "Sending Data Complete. (last poll failed)"}));
    EXPECT_EQ(rig.window.status_tip, "Sending Data Complete. (last poll failed)\n" + kError);
    EXPECT_EQ(rig.window.status_at_pass.back(), "Sending Data... (last poll failed)");
  }
  // A failed send while the poll has failed too says both.
  const std::string address = rig.window.host;
  {
    LoopbackListener refusing(0, /*listen=*/false);
    rig.window.host = refusing.Address();
    EXPECT_EQ(rig.Send(), (Texts{"Sending Data... (last poll failed)",
                                 "Error sending data. Check IP. (last poll failed)"}));
  }
  rig.window.host = address;

  // A second failure is shown as it stands, with no note of the first.
  rig.poller.fail_with = "boom";
  EXPECT_EQ(rig.Poll(), (Texts{"Polling workbook...", "Error: boom"}));
  rig.Send();
  EXPECT_EQ(rig.window.status_tip, "Sending Data Complete. (last poll failed)\nError: boom");

  rig.poller.fail_with.clear();
  EXPECT_EQ(rig.Poll(), (Texts{"Polling workbook...", "Poll Complete."}));
  EXPECT_EQ(rig.Send(), (Texts{"Sending Data...", "Sending Data Complete."}));
  EXPECT_EQ(rig.window.status_tip, "Sending Data Complete.");
}

// A moment given in local time, so that the tests hold in every time zone.
std::chrono::system_clock::time_point Local(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST(StatusLog, OneLineOfLocalTimeToTheSecondASpaceAndTheText) {
  EXPECT_EQ(hollmere::LocalTimeStamp(Local(2026, 12, 21, 14, 3, 7)), "2026-12-21T14:03:07");
  EXPECT_EQ(hollmere::LocalTimeStamp(Local(2027, 1, 2, 0, 0, 0) + std::chrono::milliseconds(999)),
            "2027-01-02T00:00:00");  // cut to the second, never rounded up

  std::ostringstream out;
  auto now = Local(2026, 12, 21, 14, 3, 7);
  hollmere::StatusLog log(out, [&] { return now; });
  log.Write("Poll Complete.");
  now += std::chrono::seconds(62);
  log.Write("Error: Could not open file or invalid # of sheets. - '/srv/a b.xls': no such file");
  EXPECT_EQ(
      out.str(),
      "2026-12-21T14:03:07 Poll Complete.\n"
      "2026-12-21T14:04:09 Error: Could not open file or invalid # of sheets. - '/srv/a b.xls': no such "
      "file\n");
}

TEST(StatusLog, LinesFromSeveralThreadsStayWhole) {
  std::ostringstream out;
  const auto now = Local(2026, 12, 21, 14, 3, 7);
  hollmere::StatusLog log(out, [&] { return now; });
  const std::string text(200, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) log.Write(text);
    });
  for (std::thread& w : writers) w.join();
  std::istringstream lines(out.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    ASSERT_EQ(line, "2026-12-21T14:03:07 " + text) << count;
  EXPECT_EQ(count, 800);
}

// Every text of the panel is one line; the poll's lines name the file, the
// send's the sheet and the display's address, and a failed send says why.
TEST(StatusLog, PollsAndSendsSayWhatAndWhere) {
  StatusRig rig;
  std::ostringstream out;
  hollmere::StatusLog log(out, [] { return Local(2026, 12, 21, 14, 3, 7); });
  rig.window.SetStatusLog(&log);
  rig.window.file_name = "\"/srv/board one.xls\"";
  const std::string to = " (sheet 'Scores' to " + rig.display.Address() + ")";
  const std::string at = "2026-12-21T14:03:07 ";
  rig.Poll();
  rig.Send();
  rig.poller.fail_with = "boom";
  rig.Poll();
  rig.Send();
  LoopbackListener refusing(0, /*listen=*/false);
  rig.window.host = refusing.Address();
  rig.Send();
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string refused = " (sheet 'Scores' to " + refusing.Address();
  const Texts expected = {
      at + "Polling workbook... ('/srv/board one.xls')",
      at + "Poll Complete. (1 sheet from '/srv/board one.xls')",
      at + "Sending Data..." + to,
      at + "Sending Data Complete." + to,
      at + "Polling workbook... ('/srv/board one.xls')",
      at + "Error: boom",
      at + "Sending Data... (last poll failed)" + to,
      at + "Sending Data Complete. (last poll failed)" + to,
      at + "Sending Data... (last poll failed)" + refused + ")",
  };
  ASSERT_EQ(lines.size(), expected.size() + 1) << out.str();
  EXPECT_EQ(Texts(lines.begin(), lines.end() - 1), expected);
  // The connection's own reason follows the place.
  const std::string failed = at + "Error sending data. Check IP. (last poll failed)" + refused + ": ";
  EXPECT_EQ(lines.back().rfind(failed, 0), 0u) << lines.back();
  EXPECT_GT(lines.back().size(), failed.size() + 1);
  EXPECT_EQ(lines.back().back(), ')');
  // The panel itself has the texts without the places.
  EXPECT_EQ(rig.window.panels[hollmere::kPanelStatus], "Error sending data. Check IP. (last poll failed)");
}

TEST(StatusLog, TheSendPlaceNamesTheSheetAndTheAddress) {
  DisplaySnapshot snapshot;
  snapshot.SheetName(1) = "Scores";
  struct Case {
    int sheet;
    const char* host;
    const char* place;
  } cases[] = {
      {1, " 127.0.0.1:2323 ", "sheet 'Scores' to 127.0.0.1:2323"},
      {1, "display.local", "sheet 'Scores' to display.local:23"},
      {2, "[::1]:2323", "sheet 2 to [::1]:2323"},  // a sheet without a name gives its number
      {2, "::1", "sheet 2 to [::1]:23"},
      {1, "  ", "sheet 'Scores', no display address"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hollmere::SendPlace(snapshot, c.sheet, hollmere::ParseDisplayAddress(c.host)), c.place)
        << c.host;
}

}  // namespace
