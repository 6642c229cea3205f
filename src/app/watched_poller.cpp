/*
 * Brackets another poller's read between two stamps of the file, so that a snapshot filled while
 * the file was changing ends as a failure. Fill takes the first stamp, may put the read off
 * through Fail, lets the inner poller read, then compares stamps again. The retry count and the
 * deferred stamp carry over from one call to the next.
 */
#include "app/watched_poller.h"

#include <sys/stat.h>

#include <ctime>
#include <utility>

namespace hollmere {

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified_ns = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  return stamp;
}

int64_t WallClockNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

WatchedFilePoller::WatchedFilePoller(std::unique_ptr<Poller> inner, bool wait_while_saved,
                                     std::function<int64_t()> now)
    : inner_(std::move(inner)), wait_while_saved_(wait_while_saved), now_(std::move(now)) {}

void WatchedFilePoller::Fail(const std::string& file_name, const std::string& why) {
  const std::string message = std::string(kNoSheetsMessage) + " - '" + file_name + "': " + why;
  // Failures one to five in a row throw PollAgainSoon; the sixth sets the count back to 0 and
  // throws PollError.
  if (quick_retries_ < kMaxQuickRetries) {
    ++quick_retries_;
    throw PollAgainSoon(message);
  }
  quick_retries_ = 0;
  throw PollError(message);
}

void WatchedFilePoller::Fill(const std::string& file_name, DisplaySnapshot& snapshot) {
  const std::optional<FileStamp> before = StampOf(file_name);
  // A time ahead of the clock counts as just now: the file may come from a
  // share whose clock runs ahead.
  if (wait_while_saved_ && before && now_() - before->modified_ns < kSettleNs && before != deferred_ &&
      quick_retries_ < kMaxQuickRetries) {
    deferred_ = before;
    Fail(file_name, "being saved");
  }
  inner_->cell_text = cell_text;
  try {
    inner_->Fill(file_name, snapshot);
  } catch (const PollError&) {
    // A file that vanished during the read counts as changed too, since an empty stamp differs
    // from a filled one.
    if (StampOf(file_name) != before) Fail(file_name, "the file changed while it was read");
    quick_retries_ = 0;
    throw;
  }
  if (StampOf(file_name) != before) Fail(file_name, "the file changed while it was read");
  quick_retries_ = 0;
}

}  // namespace hollmere
