// The workbook under faults, through the real poll on the scheduler's
// ticks: a file cut short while it is being rewritten, a file replaced
// between polls, a folder, an unreadable file, a non-ASCII path. Each poll
// ends with one of the poll's own status texts and the ticks go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/poll.h"
#include "app/scheduler.h"
#include "support/fake_window.h"
#include "support/paths.h"
#include "support/poll_rig.h"
#include "xls/base/text.h"

namespace {

namespace fs = std::filesystem;
using hollmere::DisplaySnapshot;
using hollmere::kPanelCountdown;
using hollmere::kPanelStatus;
using hollmere_test::FakeWindow;

constexpr char kComplete[] = "Poll Complete.";
constexpr char kNoSheets[] = "Error: Could not open file or invalid # of sheets.";

// The texts a poll may end with: complete, no sheets with the file's path
// and why after it, or a control cell that does not convert to an integer
// with its sheet and cell after it.
bool IsPollStatus(const std::string& s) {
  const auto starts = [&](const std::string& start) { return s.rfind(start, 0) == 0; };
  // "... into type (Integer) - sheet 'NAME', D2"
  const auto conversion = [&](const std::string& start) {
    const size_t place = s.find(") into type (Integer) - sheet '");
    return starts(start) && place != std::string::npos && place > start.size() && s.size() > 5 &&
           s.compare(s.size() - 5, 4, "', D") == 0 && s.back() >= '1' && s.back() <= '3';
  };
  return s == kComplete || starts(std::string(kNoSheets) + " - '") ||
         conversion("Error: Could not convert variant of type (") ||
         conversion("Error: Overflow while converting variant of type (");
}

// The no-sheets text for the file at `path`, and why it does not open.
std::string NoSheets(const std::string& path, const std::string& why) {
  return std::string(kNoSheets) + " - '" + path + "': " + why;
}

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class CountingSender : public hollmere::SheetSender {
 public:
  int sends = 0;
  void SendSheet(int) override { ++sends; }
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Data(const std::string& name) { return testing_paths::TestDataDir() + "/" + name; }

class WorkbookFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    xls::SetLocale(xls::LocaleSettings{});
    dir_ = temp_.Path();
    path_ = (dir_ / "board.xls").string();
    window_.file_name = path_;
  }

  // One tick that polls; its status. The timer is on again afterwards and
  // the countdown shows the next poll: a period later, or (for the first
  // few in a row) a second later when the file changed while it was read.
  std::string PollTick() {
    scheduler_.MutableState().PollCountdown = 1;
    window_.panels[kPanelCountdown].clear();
    scheduler_.Timer1Timer();
    EXPECT_TRUE(window_.timer_enabled);
    const std::string& status = window_.panels[kPanelStatus];
    const std::string& next = window_.panels[kPanelCountdown];
    if (status.ends_with("': the file changed while it was read") && next == "Next Poll - 2 seconds")
      return status;
    EXPECT_EQ(next, "Next Poll - 21 seconds") << status;
    return status;
  }
  // A tick that does not poll: sends a sheet when the last poll loaded any.
  void PlainTick() {
    scheduler_.MutableState().PollCountdown = 10;
    scheduler_.MutableState().SecondsLeft = 0;
    scheduler_.Timer1Timer();
  }

  testing_paths::TempFolder temp_{"workbook-faults"};
  fs::path dir_;
  std::string path_;
  FakeWindow window_;
  DisplaySnapshot snapshot_;
  std::unique_ptr<hollmere::Poller> poller_ = hollmere::MakeWorkbookPoller();
  CountingSender sender_;
  hollmere::PollScheduler scheduler_{window_, snapshot_, *poller_, sender_};
};

TEST_F(WorkbookFaults, AFileCutShortAnywhereEndsThePollWithItsOwnStatus) {
  const int descriptors = OpenDescriptors();
  for (const char* name : {"snapshot-good.xls", "snapshot-good-biff5.xls"}) {
    const std::string good = ReadBytes(Data(name));
    ASSERT_GT(good.size(), 4096u);
    std::vector<size_t> cuts;
    for (size_t n = 0; n < good.size(); n += 64) cuts.push_back(n);
    for (size_t n : {1, 7, 511, 513, 1023, 1537, 4095, 4097}) cuts.push_back(n);
    cuts.push_back(good.size() - 1);

    for (size_t n : cuts) {
      WriteBytes(path_, std::string_view(good).substr(0, n));
      const std::string status = PollTick();
      EXPECT_TRUE(IsPollStatus(status)) << name << " cut at " << n << ": " << status;
      EXPECT_TRUE(snapshot_.SheetCount == 0 || snapshot_.HasSheets()) << name << " " << n;
    }

    // Once the writer has finished, the next poll reads the whole book.
    WriteBytes(path_, good);
    EXPECT_EQ(PollTick(), kComplete) << name;
    EXPECT_EQ(snapshot_.SheetCount, 3) << name;
    EXPECT_EQ(snapshot_.CellText(1, 1, 1), "Title") << name;
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);  // no poll keeps its file open
}

// A writer that rewrites the file in place, in small pieces and without
// truncating it first, alternating two workbooks: the polls see prefixes
// and mixtures of both, and a poll that completes shows one of the two
// whole.
TEST_F(WorkbookFaults, AFileRewrittenDuringThePollsEndsEachPollWithItsOwnStatus) {
  const std::string books[] = {ReadBytes(Data("torn-old.xls")), ReadBytes(Data("torn-new.xls"))};
  std::string boards[2];
  for (int i = 0; i < 2; ++i) {
    WriteBytes(path_, books[i]);
    ASSERT_EQ(PollTick(), kComplete);
    boards[i] = hollmere_test::WholeBoard(snapshot_);
  }
  ASSERT_NE(boards[0], boards[1]);
  WriteBytes(path_, books[0]);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int round = 0; !stop; ++round) {
      const std::string& book = books[round % 2];
      std::fstream out(path_, std::ios::binary | std::ios::in | std::ios::out);
      for (size_t at = 0; at < book.size() && !stop; at += 512) {
        out.write(book.data() + at, static_cast<std::streamsize>(std::min<size_t>(512, book.size() - at)));
        out.flush();
      }
      out.close();
      fs::resize_file(path_, book.size());
    }
  });
  for (int i = 0; i < 200; ++i) {
    const std::string status = PollTick();
    EXPECT_TRUE(IsPollStatus(status)) << status;
    if (status != kComplete) continue;
    const std::string board = hollmere_test::WholeBoard(snapshot_);
    EXPECT_TRUE(board == boards[0] || board == boards[1]) << board;
  }
  stop = true;
  writer.join();
}

TEST_F(WorkbookFaults, AFileReplacedBetweenPollsShowsTheNewContent) {
  fs::copy_file(Data("snapshot-good.xls"), path_);
  ASSERT_EQ(PollTick(), kComplete);
  EXPECT_EQ(snapshot_.SheetCount, 3);
  EXPECT_EQ(snapshot_.LineCount(1), 3);

  // Saved the usual way: a new file renamed over the old one.
  const std::string next = (dir_ / "board.xls.new").string();
  fs::copy_file(Data("snapshot-negative.xls"), next);
  fs::rename(next, path_);
  ASSERT_EQ(PollTick(), kComplete);
  EXPECT_EQ(snapshot_.SheetCount, 2);
  EXPECT_EQ(snapshot_.LineCount(1), -4);
  EXPECT_EQ(snapshot_.CellText(2, 1, 1), "x");

  // Rewritten in place.
  WriteBytes(path_, ReadBytes(Data("snapshot-good-biff5.xls")));
  ASSERT_EQ(PollTick(), kComplete);
  EXPECT_EQ(snapshot_.SheetCount, 3);
  EXPECT_EQ(snapshot_.CellText(1, 1, 1), "Title");
}

TEST_F(WorkbookFaults, AFolderFailsAndTheTicksGoOn) {
  for (const std::string& folder : {dir_.string(), dir_.string() + "/"}) {
    window_.file_name = folder;
    EXPECT_EQ(PollTick(), NoSheets(folder, "a folder"));
    EXPECT_EQ(snapshot_.SheetCount, 0);
    for (int i = 0; i < 3; ++i) PlainTick();
    EXPECT_EQ(sender_.sends, 0);  // nothing loaded, nothing sent
  }
  window_.file_name = path_;
  fs::copy_file(Data("snapshot-good.xls"), path_);
  ASSERT_EQ(PollTick(), kComplete);
  PlainTick();
  EXPECT_EQ(sender_.sends, 2);  // sheet 1 on the polling tick, sheet 2 on the next
}

TEST_F(WorkbookFaults, AnUnreadableFileFailsAndTheTicksGoOn) {
  fs::copy_file(Data("snapshot-good.xls"), path_);
  ASSERT_EQ(PollTick(), kComplete);
  PlainTick();
  EXPECT_GT(sender_.sends, 0);

  ASSERT_EQ(::chmod(path_.c_str(), 0), 0);
  if (::geteuid() == 0) {
    EXPECT_EQ(PollTick(), kComplete);  // root reads it all the same
    GTEST_SKIP() << "root ignores read permission";
  }
  EXPECT_EQ(PollTick(), NoSheets(path_, "not readable"));
  EXPECT_EQ(snapshot_.SheetCount, 3);  // the last good workbook stays on
  const int sends = sender_.sends;
  PlainTick();
  EXPECT_EQ(sender_.sends, sends + 1);
}

// A named pipe at the path: opening it for reading would wait for a writer
// that never comes, holding the window. It fails like any other file that
// is not a workbook.
TEST_F(WorkbookFaults, ANamedPipeFailsWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
  std::promise<std::string> done;
  std::future<std::string> status = done.get_future();
  std::thread poll([&] { done.set_value(PollTick()); });
  const bool finished = status.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!finished) {
    // Release the waiting open so that the thread can end.
    const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  poll.join();
  ASSERT_TRUE(finished) << "the poll waited on the pipe";
  EXPECT_EQ(status.get(), NoSheets(path_, "not a regular file"));
}

TEST_F(WorkbookFaults, APathWithNonAsciiCharactersOpens) {
  const fs::path folder = dir_ /
                          "donn\xC3\xA9"
                          "es";
  fs::create_directories(folder);
  const std::string path = (folder / "tableau-\xC3\xA9t\xC3\xA9-\xE2\x9C\x93.xls").string();
  fs::copy_file(Data("snapshot-good.xls"), path);
  window_.file_name = "\"" + path + "\"";  // as pasted, in quotes
  ASSERT_EQ(PollTick(), kComplete);
  EXPECT_EQ(snapshot_.SheetCount, 3);
  EXPECT_EQ(snapshot_.CellText(1, 1, 1), "Title");
}

}  // namespace
