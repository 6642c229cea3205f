#include "app/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/poll.h"
#include "support/fake_window.h"

namespace {

using hollmere::DisplaySnapshot;
using hollmere::PollScheduler;
using hollmere_test::FakeWindow;

// Fills the snapshot with sheets of the given display seconds; records the
// file name it was given and the window state at the moment it ran.
class FakePoller : public hollmere::Poller {
 public:
  explicit FakePoller(FakeWindow& window) : window_(window) {}
  std::vector<int> seconds;
  std::string fail_with;  // non-empty: the poll fails with this message
  int polls = 0;
  std::string last_file_name;
  bool timer_during_poll = true, button1_during_poll = true;
  std::vector<hollmere::CellTextMode> modes;  // cell_text at each poll

  void Fill(const std::string& file_name, DisplaySnapshot& snapshot) override {
    ++polls;
    modes.push_back(cell_text);
    last_file_name = file_name;
    timer_during_poll = window_.timer_enabled;
    button1_during_poll = window_.button1_enabled;
    snapshot.SheetCount = static_cast<int>(seconds.size());
    if (!fail_with.empty()) throw hollmere::PollError(fail_with);
    for (size_t i = 0; i < seconds.size() && i < 255; ++i)
      snapshot.DisplaySeconds(static_cast<int>(i) + 1) = seconds[i];
  }

 private:
  FakeWindow& window_;
};

class RecordingSender : public hollmere::SheetSender {
 public:
  explicit RecordingSender(FakeWindow& window) : window_(window) {}
  std::vector<int> sent;
  bool timer_during_send = false;
  void SendSheet(int sheet) override {
    sent.push_back(sheet);
    timer_during_send = timer_during_send || window_.timer_enabled;
  }

 private:
  FakeWindow& window_;
};

struct Rig {
  FakeWindow window;
  DisplaySnapshot snapshot;
  FakePoller poller{window};
  RecordingSender sender{window};
  PollScheduler scheduler{window, snapshot, poller, sender};

  void Ticks(int n) {
    for (int i = 0; i < n; ++i) scheduler.Timer1Timer();
  }
};

TEST(Scheduler, EveryPollReadsCellTextsAsTheWindowSaysAtThatMoment) {
  Rig rig;
  rig.scheduler.PollWorkbook();
  rig.window.as_formatted = true;
  rig.scheduler.PollWorkbook();
  rig.window.as_formatted = false;
  rig.scheduler.Button1Click();
  using hollmere::CellTextMode;
  EXPECT_EQ(rig.poller.modes, (std::vector<CellTextMode>{CellTextMode::kPlain, CellTextMode::kFormatted,
                                                         CellTextMode::kPlain}));
}

TEST(Scheduler, FirstTicksCountDownFromTheRateAndPollOnTickR) {
  Rig rig;
  rig.poller.seconds = {};  // the poll finds nothing: no sheets, no sends
  for (int tick = 1; tick <= 19; ++tick) {
    rig.scheduler.Timer1Timer();
    EXPECT_EQ(rig.window.panels[0], "Next Poll - " + std::to_string(21 - tick) + " seconds")
        << "tick " << tick;
  }
  EXPECT_EQ(rig.poller.polls, 0);
  EXPECT_EQ(rig.window.panels[1], "");
  EXPECT_EQ(rig.window.panels[2], "");

  rig.scheduler.Timer1Timer();  // tick 20
  EXPECT_EQ(rig.poller.polls, 1);
  EXPECT_FALSE(rig.poller.timer_during_poll);
  EXPECT_TRUE(rig.window.timer_enabled);
  EXPECT_EQ(rig.window.panels[0], "Next Poll - 21 seconds");
  EXPECT_EQ(rig.window.panels[2], "");
  EXPECT_TRUE(rig.sender.sent.empty());

  rig.Ticks(20);  // then every R ticks
  EXPECT_EQ(rig.poller.polls, 2);
}

TEST(Scheduler, SheetsWithThreeAndZeroSecondsCycle) {
  Rig rig;
  rig.poller.seconds = {3, 0};
  rig.scheduler.Button1Click();
  rig.window.seconds_log.clear();

  rig.Ticks(1);
  EXPECT_EQ(rig.sender.sent, (std::vector<int>{1}));
  rig.Ticks(3);  // sheet 1 stays on: 2, 1, 0
  EXPECT_EQ(rig.sender.sent, (std::vector<int>{1}));
  EXPECT_EQ(rig.window.seconds_log, (std::vector<std::string>{"2", "1", "0"}));
  rig.Ticks(1);
  EXPECT_EQ(rig.sender.sent, (std::vector<int>{1, 2}));
  rig.Ticks(1);  // zero seconds: one tick, then sheet 1 again
  EXPECT_EQ(rig.sender.sent, (std::vector<int>{1, 2, 1}));
  EXPECT_FALSE(rig.sender.timer_during_send);
  EXPECT_TRUE(rig.window.timer_enabled);
}

TEST(Scheduler, NegativeDisplaySecondsHoldTheSheetUntilTheNextPoll) {
  Rig rig;
  rig.poller.seconds = {-1, 5};
  rig.scheduler.Button1Click();
  rig.window.seconds_log.clear();
  rig.Ticks(4);
  EXPECT_EQ(rig.sender.sent, (std::vector<int>{1}));
  EXPECT_EQ(rig.window.seconds_log, (std::vector<std::string>{"-2", "-3", "-4"}));

  // Counting away from zero wraps at the end of the range instead of
  // overflowing.
  rig.scheduler.MutableState().SecondsLeft = INT32_MIN;
  rig.Ticks(1);
  EXPECT_EQ(rig.window.panels[2], std::to_string(INT32_MAX));
}

TEST(Scheduler, BusyIsDecidedBeforeThePollOfTheSameTick) {
  Rig rig;
  rig.window.poll_rate = "5";
  rig.poller.seconds = {10};
  rig.scheduler.Button1Click();
  rig.scheduler.MutableState().PollCountdown = 2;
  rig.Ticks(1);  // sends sheet 1, which stays on for 10 ticks
  ASSERT_EQ(rig.sender.sent.size(), 1u);
  rig.Ticks(1);  // busy, and the poll resets SecondsLeft: nothing sent yet
  EXPECT_EQ(rig.poller.polls, 2);
  EXPECT_EQ(rig.sender.sent.size(), 1u);
  rig.Ticks(1);  // the cycle starts again at sheet 1
  EXPECT_EQ(rig.sender.sent, (std::vector<int>{1, 1}));
}

TEST(Scheduler, PollNowReloadsSixtyTimesTheRateAndResumesAPausedTimer) {
  Rig rig;
  rig.poller.seconds = {0};
  rig.scheduler.Button2Click();
  ASSERT_EQ(rig.window.button2, "Go");
  ASSERT_FALSE(rig.window.timer_enabled);
  EXPECT_EQ(rig.window.panels[2], "Paused");

  rig.scheduler.Button1Click();
  EXPECT_FALSE(rig.poller.timer_during_poll);
  EXPECT_FALSE(rig.poller.button1_during_poll);
  EXPECT_TRUE(rig.window.timer_enabled);
  EXPECT_TRUE(rig.window.button1_enabled);
  // The clock runs again, and the button says what a click on it does now.
  EXPECT_EQ(rig.window.button2, "Pause");
  EXPECT_EQ(rig.window.panels[2], "");
  EXPECT_EQ(rig.scheduler.State().PollCountdown, 1200);

  rig.Ticks(1);
  EXPECT_EQ(rig.window.panels[0], "Next Poll - 1200 seconds");
  EXPECT_EQ(rig.sender.sent, (std::vector<int>{1}));

  rig.scheduler.Button2Click();  // a click now pauses
  EXPECT_EQ(rig.window.button2, "Go");
  EXPECT_FALSE(rig.window.timer_enabled);
}

// While paused, panel 2 says so instead of a frozen count; going on brings
// back the seconds left for the sheet on.
TEST(Scheduler, PanelTwoShowsPausedWhilePaused) {
  Rig rig;
  rig.poller.seconds = {5};
  rig.scheduler.Button1Click();
  rig.Ticks(3);  // sheet 1 sent, then 4, 3 left
  ASSERT_EQ(rig.window.panels[2], "3");
  rig.scheduler.Button2Click();
  EXPECT_EQ(rig.window.panels[2], "Paused");
  rig.scheduler.Button2Click();
  EXPECT_EQ(rig.window.panels[2], "3");
  rig.Ticks(1);
  EXPECT_EQ(rig.window.panels[2], "2");
  // Poll Now while paused starts the cycle again: no sheet is on yet.
  rig.scheduler.Button2Click();
  rig.scheduler.Button1Click();
  EXPECT_EQ(rig.window.panels[2], "");
  EXPECT_EQ(rig.window.button2, "Pause");
}

TEST(Scheduler, PauseCaptionTestIsExactAndCaseSensitive) {
  struct Case {
    const char* caption;
    const char* next;
    bool timer;
  };
  const Case cases[] = {{"Pause", "Go", false},
                        {"pause", "Pause", true},
                        {"Pause ", "Pause", true},
                        {"Go", "Pause", true},
                        {"", "Pause", true}};
  for (const Case& c : cases) {
    Rig rig;
    rig.window.button2 = c.caption;
    rig.window.timer_enabled = !c.timer;
    rig.scheduler.Button2Click();
    EXPECT_EQ(rig.window.button2, c.next) << '"' << c.caption << '"';
    EXPECT_EQ(rig.window.timer_enabled, c.timer) << '"' << c.caption << '"';
  }
}

TEST(Scheduler, PollFramesTheStatusAndResetsTheCycle) {
  Rig rig;
  rig.poller.seconds = {2, 2};
  rig.window.file_name = "\"/data/board one.xls\"";
  rig.scheduler.MutableState() = {2, 7, 9};
  rig.scheduler.PollWorkbook();
  EXPECT_EQ(rig.poller.last_file_name, "/data/board one.xls");
  EXPECT_EQ(rig.window.status_log, (std::vector<std::string>{"Polling workbook...", "Poll Complete."}));
  EXPECT_EQ(rig.window.status_at_pass, (std::vector<std::string>{"Polling workbook..."}));
  EXPECT_EQ(rig.scheduler.State().CurrentSheet, 0);
  EXPECT_EQ(rig.scheduler.State().SecondsLeft, 0);
  EXPECT_EQ(rig.scheduler.State().PollCountdown, 9);

  // A failure shows the message and keeps the last good snapshot.
  rig.poller.fail_with = "Could not convert variant of type (Null) into type (Integer)";
  rig.poller.seconds = {5, 5, 5};
  rig.scheduler.PollWorkbook();
  EXPECT_EQ(rig.window.panels[1], "Error: Could not convert variant of type (Null) into type (Integer)");
  EXPECT_EQ(rig.snapshot.SheetCount, 2);
  EXPECT_EQ(rig.snapshot.DisplaySeconds(1), 2);
}

// The poller writes into the snapshot as it goes and fails part-way; the
// display goes on cycling the sheets of the last good poll.
TEST(Scheduler, AFailedPollLeavesTheLastGoodSnapshotCycling) {
  Rig rig;
  rig.poller.seconds = {0, 0};
  rig.scheduler.Button1Click();
  rig.Ticks(2);
  ASSERT_EQ(rig.sender.sent, (std::vector<int>{1, 2}));

  rig.poller.seconds = {7, 7, 7};
  rig.poller.fail_with = "boom";
  rig.scheduler.Button1Click();
  EXPECT_EQ(rig.window.panels[1], "Error: boom");
  EXPECT_EQ(rig.snapshot.SheetCount, 2);
  rig.Ticks(3);  // the cycle starts again at sheet 1, zero seconds each
  EXPECT_EQ(rig.sender.sent, (std::vector<int>{1, 2, 1, 2, 1}));

  // The next good poll replaces the snapshot as a whole.
  rig.poller.fail_with.clear();
  rig.scheduler.Button1Click();
  EXPECT_EQ(rig.snapshot.SheetCount, 3);
  EXPECT_EQ(rig.snapshot.DisplaySeconds(3), 7);
}

TEST(Scheduler, MissingWorkbookSendsNothing) {
  FakeWindow window;
  window.file_name = "/nonexistent/board.xls";
  DisplaySnapshot snapshot;
  auto poller = hollmere::MakeWorkbookPoller();
  RecordingSender sender(window);
  PollScheduler scheduler(window, snapshot, *poller, sender);
  scheduler.Button1Click();
  EXPECT_EQ(window.panels[1],
            "Error: Could not open file or invalid # of sheets. - '/nonexistent/board.xls': no such file");
  EXPECT_EQ(snapshot.SheetCount, 0);
  for (int i = 0; i < 30; ++i) scheduler.Timer1Timer();
  EXPECT_TRUE(sender.sent.empty());  // nothing is sent until a poll succeeds
}

TEST(Scheduler, SheetCountBeyondTheTablesSendsNothing) {
  Rig rig;
  rig.scheduler.MutableState().PollCountdown = 10;
  rig.snapshot.SheetCount = 256;
  rig.Ticks(3);
  EXPECT_TRUE(rig.sender.sent.empty());
}

TEST(Scheduler, RateReadAsZeroStopsAutomaticPollsUntilPollNow) {
  Rig rig;
  rig.window.poll_rate = "0";
  rig.Ticks(50);
  EXPECT_EQ(rig.poller.polls, 0);
  EXPECT_LT(rig.scheduler.State().PollCountdown, 0);
  rig.window.poll_rate = "5";
  rig.scheduler.Button1Click();
  EXPECT_EQ(rig.scheduler.State().PollCountdown, 300);
}

TEST(Scheduler, PollRateIsReadFromTheSpinEditText) {
  const std::pair<const char*, int32_t> cases[] = {{"20", 20}, {" 12 ", 12}, {"3", 3},          {"+7", 7},
                                                   {"-4", -4}, {"", 5},      {"abc", 5},        {"12x", 5},
                                                   {"+-3", 5}, {"+", 5},     {"99999999999", 5}};
  for (const auto& [text, value] : cases)
    EXPECT_EQ(hollmere::PollRateFromText(text), value) << '"' << text << '"';
}

TEST(Scheduler, UnquoteRemovesOnePairOfSurroundingQuotes) {
  EXPECT_EQ(hollmere::UnquoteFileName("\"/a b.xls\""), "/a b.xls");
  EXPECT_EQ(hollmere::UnquoteFileName("/a.xls"), "/a.xls");
  EXPECT_EQ(hollmere::UnquoteFileName("\""), "\"");
  EXPECT_EQ(hollmere::UnquoteFileName("\"/a.xls"), "\"/a.xls");
}

}  // namespace

namespace {

// The cycle with a poll period (5) shorter than the sheets' cycle (three
// sheets of 4 s): restarting after each poll shows sheet 1 alone; going on
// shows every sheet in turn, each for its whole time, across the polls.
TEST(Scheduler, AfterAPollTheCycleStartsAgainOrGoesOn) {
  struct Case {
    bool next_sheet;
    std::vector<int> first_sends;
  };
  const Case cases[] = {
      {false, {1, 1, 1, 1, 1, 1}},
      {true, {1, 2, 3, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.window.poll_rate = "5";
    rig.window.SetOptions({.next_sheet_after_poll = c.next_sheet});
    rig.poller.seconds = {4, 4, 4};
    rig.Ticks(5 + 6 * 5);  // the first poll on tick 5, then six periods
    ASSERT_GE(rig.sender.sent.size(), c.first_sends.size());
    EXPECT_EQ(std::vector<int>(rig.sender.sent.begin(), rig.sender.sent.begin() + 6), c.first_sends)
        << c.next_sheet;
    EXPECT_EQ(rig.poller.polls, 7);
  }
}

// Going on: a poll never cuts the sheet on display short, and a workbook
// that lost sheets goes on at sheet 1.
TEST(Scheduler, GoingOnKeepsTheSheetOnAndWrapsAShrunkWorkbook) {
  Rig rig;
  rig.window.SetOptions({.next_sheet_after_poll = true});
  rig.poller.seconds = {2, 2, 9};
  rig.scheduler.Button1Click();
  rig.Ticks(7);  // sheet 1 (ticks 1-3), sheet 2 (4-6), sheet 3 sent on tick 7
  ASSERT_EQ(rig.sender.sent, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(rig.scheduler.State().SecondsLeft, 9);

  rig.poller.seconds = {2, 2};  // sheet 3 is gone
  rig.scheduler.Button1Click();
  EXPECT_EQ(rig.scheduler.State().CurrentSheet, 3);
  EXPECT_EQ(rig.scheduler.State().SecondsLeft, 9);
  rig.Ticks(9);
  EXPECT_EQ(rig.sender.sent.size(), 3u);  // still on for its time
  rig.Ticks(1);
  EXPECT_EQ(rig.sender.sent, (std::vector<int>{1, 2, 3, 1}));

  // A failed poll changes neither the snapshot nor the cycle.
  rig.poller.fail_with = "Could not open file or invalid # of sheets.";
  rig.scheduler.Button1Click();
  EXPECT_EQ(rig.scheduler.State().CurrentSheet, 1);
  EXPECT_EQ(rig.scheduler.State().SecondsLeft, 2);
}

TEST(Scheduler, SheetsNeverShownWhenEachPollStartsAgain) {
  struct Case {
    std::vector<int32_t> seconds;
    int32_t rate;
    std::vector<int> never;
    const char* note;  // nullptr: none
  };
  const Case cases[] = {
      {{4, 4, 4},
       5,
       {2, 3},
       "sheets 2-3 are never shown: a poll every 5 s starts the cycle again at sheet 1; the sheets take 12 "
       "s"},
      // Sheet 2 is sent on the tick after sheet 1's 4 s, one before the poll.
      {{4, 4, 4},
       6,
       {3},
       "sheet 3 is never shown: a poll every 6 s starts the cycle again at sheet 1; the "
       "sheets take 12 s"},
      {{4, 4, 4}, 15, {}, nullptr},  // each sheet takes its seconds and one tick: 15 in all
      {{0, 0, 0, 0, 0}, 5, {}, nullptr},
      {{0, 0, 0, 0, 0, 0},
       5,
       {6},
       "sheet 6 is never shown: a poll every 5 s starts the cycle again at sheet 1; "
       "the sheets take 0 s"},
      {{3, -1, 2, 2},
       20,
       {3, 4},
       "sheets 3-4 are never shown: a poll every 20 s starts the cycle again at "
       "sheet 1; sheet 2 stays on until the next poll (its D3 is negative)"},
      // Sheet 3 is sent on tick 12 and cut short by the poll on tick 14.
      {{9, 1, 9, 1, 1},
       14,
       {4, 5},
       "sheets 4-5 are never shown: a poll every 14 s starts the cycle again at "
       "sheet 1; the sheets take 21 s"},
      {{4, 4}, 0, {}, nullptr},  // a rate of 0 polls never by itself
  };
  for (const Case& c : cases) {
    const std::vector<int> never = hollmere::SheetsNeverShown(c.seconds, c.rate);
    EXPECT_EQ(never, c.never) << c.rate;
    if (c.note) {
      EXPECT_EQ(hollmere::NeverShownNote(never, c.seconds, c.rate), c.note);
    }
  }
  // Not neighbours: listed apart.
  EXPECT_EQ(hollmere::NeverShownNote({2, 4, 5}, {1, 1, 1, 1, 1}, 5).substr(0, 28),
            "sheets 2, 4-5 are never show");
}

// The note goes to the log once per workbook and timing, not at every poll,
// and never when the cycle goes on after a poll.
TEST(Scheduler, TheNeverShownNoteIsLoggedOncePerWorkbook) {
  std::ostringstream out;
  hollmere::StatusLog log(out, [] { return std::chrono::system_clock::time_point{}; });
  Rig rig;
  rig.window.SetStatusLog(&log);
  rig.window.poll_rate = "5";
  rig.window.file_name = "/srv/board.xls";
  rig.poller.seconds = {4, 4, 4};
  const auto notes = [&] {
    const std::string text = out.str();
    size_t count = 0;
    for (size_t at = text.find("never shown"); at != std::string::npos; at = text.find("never shown", at + 1))
      ++count;
    return count;
  };
  rig.Ticks(20);  // four polls
  EXPECT_EQ(notes(), 1u) << out.str();
  EXPECT_NE(out.str().find(" sheets 2-3 are never shown: a poll every 5 s starts the cycle again at sheet 1; "
                           "the sheets take 12 s\n"),
            std::string::npos)
      << out.str();
  rig.poller.seconds = {4, 4, 4, 4};  // the workbook changed
  rig.Ticks(10);
  EXPECT_EQ(notes(), 2u);
  rig.window.SetOptions({.next_sheet_after_poll = true});
  rig.poller.seconds = {4, 4};
  rig.Ticks(10);
  EXPECT_EQ(notes(), 2u);
}

}  // namespace
