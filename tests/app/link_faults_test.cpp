// The display link under faults, through the scheduler's ticks as the
// window drives it: displays that refuse, reset, never answer the handshake
// or hang up at once. Every failure shows the error text, leaves no
// descriptor behind, and the next sheet change simply tries again.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/poll.h"
#include "app/scheduler.h"
#include "app/send.h"
#include "support/fake_window.h"
#include "support/loopback.h"

namespace {

using hollmere::DisplaySnapshot;
using hollmere_test::FakeWindow;
using hollmere_test::LoopbackListener;

constexpr char kComplete[] = "Sending Data Complete.";
constexpr char kError[] = "Error sending data. Check IP.";
constexpr size_t kFrameSize = 28;  // STX, two digits, four fields of 6, ETX

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Two sheets of 99 full lines that each stay on for no second, so every
// tick sends the next sheet.
class LongSheets : public hollmere::Poller {
 public:
  void Fill(const std::string&, DisplaySnapshot& snapshot) override { Put(snapshot); }
  static void Put(DisplaySnapshot& snapshot) {
    snapshot.SheetCount = 2;
    for (int s = 1; s <= 2; ++s) {
      snapshot.LineCount(s) = hollmere::kMaxLines;
      snapshot.DisplaySeconds(s) = 0;
      for (int n = 1; n <= hollmere::kMaxLines; ++n)
        for (int c = 1; c <= hollmere::kColumns; ++c) snapshot.CellText(s, n, c) = "ABCDEF";
    }
  }
};

struct LinkRig {
  FakeWindow window;
  DisplaySnapshot snapshot;
  LongSheets poller;
  hollmere::DisplayTransmitter sender{window, snapshot};
  hollmere::PollScheduler scheduler{window, snapshot, poller, sender};

  explicit LinkRig(const std::string& host) {
    window.host = host;
    LongSheets::Put(snapshot);
  }
  // One tick; the status the send (or a poll on the same tick) left.
  std::string Tick() {
    scheduler.Timer1Timer();
    return window.panels[hollmere::kPanelStatus];
  }
};

const size_t kSheetBytes = size_t{hollmere::kMaxLines} * kFrameSize;

TEST(LinkFaults, ARefusingDisplayFailsEveryTimeLeaksNothingAndIsTriedAgain) {
  LoopbackListener display(0, /*listen=*/false);  // bound, not listening: refused
  LinkRig rig(display.Address());
  const int before = OpenDescriptors();
  int errors = 0;
  for (int i = 0; i < 1000; ++i) errors += rig.Tick() == kError;
  EXPECT_EQ(errors, 1000);  // a polling tick sends as well, after its poll
  EXPECT_EQ(OpenDescriptors(), before);

  // The display comes up: the very next sheet change reaches it.
  ASSERT_EQ(::listen(display.Fd(), 8), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = display.Accept();
    received = LoopbackListener::ReadAll(fd);
    ::close(fd);
  });
  EXPECT_EQ(rig.Tick(), kComplete);
  reader.join();
  EXPECT_EQ(received.size(), kSheetBytes);
  EXPECT_EQ(OpenDescriptors(), before);
}

// The display reads the first line, then resets the connection (SO_LINGER
// 0). The whole sheet is less than one socket buffer, so whether the sender
// still had frames to write when the reset came is a race: either text is
// right, a SIGPIPE or a kept descriptor never is.
TEST(LinkFaults, AResetInTheMiddleOfALongSheetNeverKillsTheProcess) {
  LoopbackListener display;
  LinkRig rig(display.Address());
  const int before = OpenDescriptors();
  for (int i = 0; i < 20; ++i) {
    std::thread resetter([&] {
      const int fd = display.Accept();
      if (fd < 0) return;
      char first[kFrameSize];
      (void)::recv(fd, first, sizeof first, MSG_WAITALL);
      const linger reset{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      ::close(fd);
    });
    const std::string status = rig.Tick();
    resetter.join();
    EXPECT_TRUE(status == kComplete || status == kError) << status;
  }
  EXPECT_EQ(OpenDescriptors(), before);

  // The next sheet change sends the whole sheet again.
  std::string received;
  std::thread reader([&] {
    const int fd = display.Accept();
    received = LoopbackListener::ReadAll(fd);
    ::close(fd);
  });
  const std::string status = rig.Tick();
  reader.join();
  EXPECT_EQ(status, kComplete);
  EXPECT_EQ(received.size(), kSheetBytes);
}

TEST(LinkFaults, ADisplayThatHangsUpAtOnceNeverKillsTheProcess) {
  LoopbackListener display;
  LinkRig rig(display.Address());
  const int before = OpenDescriptors();
  std::atomic<bool> stop{false};
  std::thread hangup([&] {
    for (int i = 0; !stop; ++i) {
      const int fd = display.Accept(50);
      if (fd < 0) continue;
      if (i % 2) {  // every other one with a reset
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
      ::close(fd);
    }
  });
  for (int i = 0; i < 100; ++i) {
    const std::string status = rig.Tick();
    EXPECT_TRUE(status == kComplete || status == kError) << status;
  }
  stop = true;
  hangup.join();
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(LinkFaults, AConnectThatNeverCompletesFailsAndTheNextChangeTriesAgain) {
  LoopbackListener display(0);
  const int before = OpenDescriptors();
  std::vector<int> fillers = hollmere_test::FillAcceptQueue(display);
  LinkRig rig(display.Address());
  EXPECT_EQ(rig.Tick(), kError);  // after the connect time-out of 3 s

  // The queue drains; the next sheet change connects and writes the sheet.
  for (int fd : fillers) ::close(fd);
  for (int fd; (fd = display.Accept(100)) >= 0;) ::close(fd);
  EXPECT_EQ(rig.Tick(), kComplete);
  const int fd = display.Accept();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(LoopbackListener::ReadAll(fd).size(), kSheetBytes);
  ::close(fd);
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
