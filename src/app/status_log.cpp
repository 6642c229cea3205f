#include "app/status_log.h"

#include <ctime>
#include <iostream>

namespace hollmere {

StatusLog::StatusLog(std::ostream& out, Clock clock) : out_(out), clock_(std::move(clock)) {}

void StatusLog::Write(std::string_view text) {
  std::string line = LocalTimeStamp(clock_());
  line += ' ';
  line += text;
  line += '\n';
  // One write of the whole line, so that a reader of the stream (a
  // terminal, the journal) never sees half of one.
  const std::lock_guard<std::mutex> lock(mutex_);
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  out_.flush();
}

StatusLog& StatusLog::Standard() {
  static StatusLog log(std::cerr);
  return log;
}

std::string LocalTimeStamp(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return "0000-00-00T00:00:00";
  char buf[32];
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return std::string(buf, n);
}

}  // namespace hollmere
