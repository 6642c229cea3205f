// A workbook that is being written is never shown: a read during which the
// file changed fails, and one modified less than a second ago is read again
// a second later, the display keeping the last good workbook meanwhile.
#include "app/watched_poller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/scheduler.h"
#include "support/fake_window.h"
#include "support/paths.h"
#include "support/poll_rig.h"
#include "xls/base/text.h"

namespace hollmere {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kSecond = 1'000'000'000;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites the file in place, as an editor that does not truncate it.
void Overwrite(const std::string& path, const std::string& bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int64_t ModifiedNs(const std::string& path) { return StampOf(path).value().modified_ns; }

void SetModifiedNs(const std::string& path, int64_t ns) {
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(ns / kSecond), static_cast<long>(ns % kSecond)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Reads with the workbook poller, then does `after` to the file: a writer
// that reaches the file while the poll reads it.
class ChangedDuringRead : public Poller {
 public:
  ChangedDuringRead(std::function<void()> after, bool fail) : after_(std::move(after)), fail_(fail) {}
  void Fill(const std::string& file_name, DisplaySnapshot& snapshot) override {
    inner_->Fill(file_name, snapshot);
    after_();
    if (fail_)
      throw PollError("Could not convert variant of type (Null) into type (Integer) - sheet 'Times', D2");
  }

 private:
  std::unique_ptr<Poller> inner_ = MakeXlsPoller();
  std::function<void()> after_;
  bool fail_;
};

class WatchedPoll : public ::testing::Test {
 protected:
  void SetUp() override {
    xls::SetLocale(xls::LocaleSettings{});
    old_ = ReadBytes(testing_paths::TestDataDir() + "/torn-old.xls");
    new_ = ReadBytes(testing_paths::TestDataDir() + "/torn-new.xls");
    path_ = temp_.Write("board.xls", old_);
  }

  std::string Message(const std::string& why) const {
    return std::string(kNoSheetsMessage) + " - '" + path_ + "': " + why;
  }
  // The whole board of `bytes`, read as it is.
  std::string BoardOf(const std::string& bytes) {
    hollmere_test::PollRig rig;
    EXPECT_EQ(rig.Run(temp_.Write("whole.xls", bytes)), "Poll Complete.");
    return hollmere_test::WholeBoard(rig.snapshot);
  }

  testing_paths::TempFolder temp_{"watched-poll"};
  std::string old_, new_, path_;
  int64_t clock_ = 0;  // what the poller takes for now
  std::function<int64_t()> now_ = [this] { return clock_; };
};

// Through the scheduler's ticks, as the window and the service run it.
TEST_F(WatchedPoll, AFileBeingSavedIsReadASecondLaterAndTheLastGoodOneStaysMeanwhile) {
  hollmere_test::FakeWindow window;
  window.file_name = path_;
  DisplaySnapshot snapshot;
  WatchedFilePoller poller(MakeXlsPoller(), /*wait_while_saved=*/true, now_);
  hollmere_test::NoSend sender;
  PollScheduler scheduler(window, snapshot, poller, sender);
  const auto poll_tick = [&] {
    scheduler.MutableState().PollCountdown = 1;
    scheduler.Timer1Timer();
  };

  clock_ = ModifiedNs(path_) + 5 * kSecond;
  poll_tick();
  ASSERT_EQ(window.panels[kPanelStatus], "Poll Complete.");
  const std::string old_board = hollmere_test::WholeBoard(snapshot);
  EXPECT_EQ(old_board, BoardOf(old_));

  Overwrite(path_, new_);
  clock_ = ModifiedNs(path_) + kSecond / 3;
  poll_tick();
  EXPECT_EQ(window.panels[kPanelStatus], "Error: " + Message("being saved"));
  EXPECT_EQ(window.panels[kPanelCountdown], "Next Poll - 2 seconds");
  EXPECT_EQ(hollmere_test::WholeBoard(snapshot), old_board);

  // The next tick polls, without the countdown being touched.
  clock_ += kSecond;
  scheduler.Timer1Timer();
  EXPECT_EQ(window.panels[kPanelStatus], "Poll Complete.");
  EXPECT_EQ(window.panels[kPanelCountdown], "Next Poll - 21 seconds");
  EXPECT_EQ(hollmere_test::WholeBoard(snapshot), BoardOf(new_));

  // "Poll Now" on a file being saved also reads it again a second later,
  // not 60 periods later.
  Overwrite(path_, old_);
  clock_ = ModifiedNs(path_);
  scheduler.Button1Click();
  EXPECT_EQ(window.panels[kPanelStatus], "Error: " + Message("being saved"));
  EXPECT_EQ(scheduler.State().PollCountdown, 1);
  clock_ += kSecond;
  scheduler.Timer1Timer();
  EXPECT_EQ(window.panels[kPanelStatus], "Poll Complete.");
  EXPECT_EQ(hollmere_test::WholeBoard(snapshot), old_board);
}

TEST_F(WatchedPoll, WhatCountsAsBeingSaved) {
  struct Case {
    const char* name;
    bool wait_while_saved;
    int64_t age_ns;  // how long before "now" the file was modified
    bool deferred;
  } cases[] = {
      {"modified just now", true, 0, true},
      {"modified less than a second ago", true, kSecond - 1, true},
      {"modified a second ago", true, kSecond, false},
      {"modified ahead of the clock", true, -10 * kSecond, true},
      {"a tool, which reads the file as it is", false, 0, false},
  };
  for (const Case& c : cases) {
    WatchedFilePoller poller(MakeXlsPoller(), c.wait_while_saved, now_);
    clock_ = ModifiedNs(path_) + c.age_ns;
    DisplaySnapshot snapshot;
    if (c.deferred) {
      EXPECT_THROW(poller.Fill(path_, snapshot), PollAgainSoon) << c.name;
      // The same version seen again a second later is read, whatever its
      // time says: a file whose time lies ahead waits one second only.
      clock_ += kSecond;
    }
    EXPECT_NO_THROW(poller.Fill(path_, snapshot)) << c.name;
    EXPECT_EQ(snapshot.SheetCount, 3) << c.name;
  }
}

TEST_F(WatchedPoll, AFileThatKeepsChangingIsReadAfterAFewSeconds) {
  WatchedFilePoller poller(MakeXlsPoller(), /*wait_while_saved=*/true, now_);
  DisplaySnapshot snapshot;
  for (int i = 0; i < kMaxQuickRetries; ++i) {
    Overwrite(path_, i % 2 ? old_ : new_);
    clock_ = ModifiedNs(path_);
    EXPECT_THROW(poller.Fill(path_, snapshot), PollAgainSoon) << i;
  }
  Overwrite(path_, new_);
  clock_ = ModifiedNs(path_);
  EXPECT_NO_THROW(poller.Fill(path_, snapshot));
  EXPECT_EQ(snapshot.LineCount(2), 3);  // the new sheet 2
}

TEST_F(WatchedPoll, AReadDuringWhichTheFileChangedFails) {
  const std::string changed = Message("the file changed while it was read");
  const std::string copy = temp_.File("copy.xls");
  struct Case {
    const char* name;
    std::function<void()> change;
    bool read_fails;  // the read itself fails too
    std::string message;
  } cases[] = {
      {"a byte written past the end", [&] { std::ofstream(path_, std::ios::app) << 'x'; }, false, changed},
      {"the same size, modified a nanosecond later", [&] { SetModifiedNs(path_, ModifiedNs(path_) + 1); },
       false, changed},
      {"another file renamed over it",
       [&] {
         fs::copy_file(path_, copy, fs::copy_options::overwrite_existing);
         SetModifiedNs(copy, ModifiedNs(path_));
         fs::rename(copy, path_);
       },
       false, changed},
      {"removed", [&] { fs::remove(path_); }, false, changed},
      {"a read that fails while the file changes", [&] { SetModifiedNs(path_, ModifiedNs(path_) + 1); }, true,
       changed},
      {"a read that fails, the file unchanged", [] {}, true,
       "Could not convert variant of type (Null) into type (Integer) - sheet 'Times', D2"},
  };
  for (const Case& c : cases) {
    if (!fs::exists(path_)) temp_.Write("board.xls", old_);
    WatchedFilePoller poller(std::make_unique<ChangedDuringRead>(c.change, c.read_fails), false, now_);
    DisplaySnapshot snapshot;
    try {
      poller.Fill(path_, snapshot);
      ADD_FAILURE() << c.name << ": the read did not fail";
    } catch (const PollAgainSoon& e) {
      EXPECT_EQ(e.what(), c.message) << c.name;
      EXPECT_EQ(c.message, changed) << c.name << ": made again a second later";
    } catch (const PollError& e) {
      EXPECT_EQ(e.what(), c.message) << c.name;
      EXPECT_NE(c.message, changed) << c.name << ": not made again a second later";
    }
  }
}

}  // namespace
}  // namespace hollmere
