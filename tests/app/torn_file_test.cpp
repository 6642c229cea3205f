// A workbook overwritten in place by another version of itself (`dd
// conv=notrunc`, `rsync --inplace`, some network shares) passes through
// states that hold parts of both: a prefix of the new file, or the new
// file's first bytes over the old one's. No such state may give a complete
// poll whose board mixes the two.
//
// The two versions (tests/data/torn-old.xls and torn-new.xls, saved by
// LibreOffice, see tests/data/src/make_books.sh) differ in sheet 2: other
// texts and a line more, so that sheet 3 and the shared strings move.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "app/poll.h"
#include "app/scheduler.h"
#include "support/fake_window.h"
#include "support/paths.h"
#include "support/poll_rig.h"
#include "xls/base/text.h"

namespace {

using hollmere::kPanelStatus;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites the file in place, as the writer leaves it: its first bytes, its
// size.
void WriteBytes(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  ::close(fd);
}

// The poll as the tools and the service make it.
struct Poll {
  explicit Poll(bool wait_while_saved) : poller(hollmere::MakeWorkbookPoller(wait_while_saved)) {}
  hollmere_test::FakeWindow window;
  hollmere::DisplaySnapshot snapshot;
  std::unique_ptr<hollmere::Poller> poller;
  hollmere_test::NoSend sender;
  hollmere::PollScheduler scheduler{window, snapshot, *poller, sender};

  std::string Run(const std::string& path) {
    window.file_name = path;
    scheduler.PollWorkbook();
    return window.panels[kPanelStatus];
  }
};

struct State {
  std::string name;
  std::string bytes;
};

// Every prefix of each version and every overlay of one over the other,
// byte by byte.
std::vector<State> InBetweenStates(const std::string& old_book, const std::string& new_book) {
  std::vector<State> states;
  const auto over = [](const std::string& top, const std::string& under, size_t n) {
    return top.substr(0, n) + (n < under.size() ? under.substr(n) : std::string());
  };
  for (size_t n = 0; n <= old_book.size(); ++n)
    states.push_back({"old cut at " + std::to_string(n), old_book.substr(0, n)});
  for (size_t n = 0; n <= new_book.size(); ++n)
    states.push_back({"new cut at " + std::to_string(n), new_book.substr(0, n)});
  for (size_t n = 0; n <= new_book.size(); ++n)
    states.push_back({"new over old up to " + std::to_string(n), over(new_book, old_book, n)});
  for (size_t n = 0; n <= old_book.size(); ++n)
    states.push_back({"old over new up to " + std::to_string(n), over(old_book, new_book, n)});
  return states;
}

class TornFile : public ::testing::Test {
 protected:
  void SetUp() override {
    xls::SetLocale(xls::LocaleSettings{});
    old_ = ReadBytes(testing_paths::TestDataDir() + "/torn-old.xls");
    new_ = ReadBytes(testing_paths::TestDataDir() + "/torn-new.xls");
    Poll whole(false);
    ASSERT_EQ(whole.Run(temp_.Write("old.xls", old_)), "Poll Complete.");
    old_board_ = hollmere_test::WholeBoard(whole.snapshot);
    ASSERT_EQ(whole.Run(temp_.Write("new.xls", new_)), "Poll Complete.");
    new_board_ = hollmere_test::WholeBoard(whole.snapshot);
    ASSERT_NE(old_board_, new_board_);
  }

  testing_paths::TempFolder temp_{"torn-file"};
  std::string old_, new_, old_board_, new_board_;
};

// Read as it is (a tool, or a writer that stopped half-way long ago): each
// state gives one whole version's board or fails.
TEST_F(TornFile, NoInBetweenStateReadsAsAMixOfBoth) {
  const std::string path = temp_.File("board.xls");
  Poll poll(false);
  int complete = 0;
  for (const State& state : InBetweenStates(old_, new_)) {
    WriteBytes(path, state.bytes);
    if (poll.Run(path) != "Poll Complete.") continue;
    ++complete;
    const std::string board = hollmere_test::WholeBoard(poll.snapshot);
    EXPECT_TRUE(board == old_board_ || board == new_board_) << state.name << "\n" << board;
  }
  // The whole files among the states, at least, read.
  EXPECT_GE(complete, 4);
}

// Caught while the writer is at it, as the window and the service poll: the
// state was written a moment ago, so the poll waits, and the display keeps
// the board it had.
TEST_F(TornFile, TheServiceWaitsWhileTheFileIsBeingWritten) {
  const std::string path = temp_.File("board.xls");
  Poll poll(true);
  const std::vector<State> states = InBetweenStates(old_, new_);
  for (size_t i = 0; i < states.size(); i += 509) {
    // The old version, saved a while ago, is on the display.
    WriteBytes(path, old_);
    const timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), earlier, 0), 0);
    ASSERT_EQ(poll.Run(path), "Poll Complete.");
    WriteBytes(path, states[i].bytes);
    EXPECT_EQ(poll.Run(path),
              "Error: " + std::string(hollmere::kNoSheetsMessage) + " - '" + path + "': being saved")
        << states[i].name;
    EXPECT_EQ(hollmere_test::WholeBoard(poll.snapshot), old_board_) << states[i].name;
  }
}

}  // namespace
