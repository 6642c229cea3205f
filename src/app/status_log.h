// The log of the status panel: one line for every text the poll or the
// send writes there, so that an unattended feeder leaves a trace of what it
// did. The window and the headless program write it alike, to standard
// error.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace hollmere {

class StatusLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `out` must outlive the log.
  explicit StatusLog(std::ostream& out, Clock clock = std::chrono::system_clock::now);

  // One line: the local date and time to the second, a space, `text`.
  // Lines written from several threads never interleave.
  void Write(std::string_view text);

  // The program's log: standard error and the system clock.
  static StatusLog& Standard();

 private:
  std::ostream& out_;
  Clock clock_;
  std::mutex mutex_;
};

// Local date and time in ISO form to the second: "2026-12-21T14:03:07".
std::string LocalTimeStamp(std::chrono::system_clock::time_point when);

}  // namespace hollmere
