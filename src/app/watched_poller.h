// The poll's guard against a workbook that is being written: a file that
// changes while it is read, or that was modified a moment ago, is not
// shown; the display keeps the last workbook read whole, and the poll is
// made again a second later.
//
// Editors and copy tools that overwrite a file in place (without a new
// file renamed over it) leave it half old and half new while they write;
// read at that moment, it can give a board mixed from both versions.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/poll.h"

namespace hollmere {

// One version of a file as the file system tells it apart: which file
// (device and inode), its size and its modification time to the
// nanosecond.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;  // since the epoch

  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path`; none when it cannot be looked at.
std::optional<FileStamp> StampOf(const std::string& path);

// Nanoseconds since the epoch, on the clock file times are written with.
int64_t WallClockNs();

// A file modified less than this long ago is taken to be still being saved.
inline constexpr int64_t kSettleNs = 1'000'000'000;
// At most this many polls in a row are made again a second later: a file
// that changes every second (a script writing it without pause) is read as
// it is after that, and the next failure waits for the poll period.
inline constexpr int kMaxQuickRetries = 5;

class WatchedFilePoller : public Poller {
 public:
  // `inner` reads the file; `wait_while_saved` defers a file modified less
  // than kSettleNs ago ("being saved"); `now` gives the wall clock (tests
  // set it).
  WatchedFilePoller(std::unique_ptr<Poller> inner, bool wait_while_saved,
                    std::function<int64_t()> now = WallClockNs);

  // As the inner poller's Fill, with two more failures, both PollAgainSoon:
  // "being saved" before the read, "the file changed while it was read"
  // after it (also when the read itself failed, since the change is its
  // likely cause).
  void Fill(const std::string& file_name, DisplaySnapshot& snapshot) override;

 private:
  // Throws the failure `why` for `file_name`: PollAgainSoon while quick
  // retries are left, else a plain PollError.
  [[noreturn]] void Fail(const std::string& file_name, const std::string& why);

  std::unique_ptr<Poller> inner_;
  bool wait_while_saved_;
  std::function<int64_t()> now_;
  // The version last deferred as being saved: seen again, it is read, so
  // that a file whose time lies ahead of the clock (a share whose clock
  // runs fast) waits one second, not for ever.
  std::optional<FileStamp> deferred_;
  int quick_retries_ = 0;  // polls in a row made again a second later
};

}  // namespace hollmere
