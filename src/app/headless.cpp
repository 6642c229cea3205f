#include "app/headless.h"

#include <poll.h>
#include <signal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/command_line.h"

#include "app/poll.h"
#include "app/scheduler.h"
#include "app/settings_store.h"
#include "app/stop_signals.h"

namespace hollmere {

namespace {

using Clock = HeadlessWindow::Clock;

int MillisecondsUntil(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) + 1 : 0;  // + 1: never wake just before the tick
}

void ApplySettings(const HeadlessRun& run, HeadlessWindow& window) {
  LoadSettings(run.settings.load, window);
  if (run.workbook) window.file_name = AbsoluteFileName(*run.workbook);
  if (run.rate) window.poll_rate = *run.rate;
  if (run.display) window.host = *run.display;
  if (run.as_formatted) window.as_formatted = *run.as_formatted;
  FeedOptions options = window.Options();
  if (run.code_page) options.code_page = *run.code_page;
  if (run.next_sheet_after_poll) options.next_sheet_after_poll = *run.next_sheet_after_poll;
  if (run.blank_unused_lines) options.blank_unused_lines = *run.blank_unused_lines;
  window.SetOptions(options);
}

// Why the workbook cannot be read, in the poll's own words ("" if it can).
std::string WorkbookProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (::access(path.c_str(), R_OK) != 0) return "not readable";
  return "";
}

std::string SettingsFileText(const SettingsFiles& files) {
  std::string text = "settings file '" + files.load + "'";
  if (files.save != files.load) text += " (saved to '" + files.save + "')";
  return text;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "a signal";
  }
}

}  // namespace

std::string OverrideProblem(const HeadlessRun& run, bool check_workbook) {
  if (run.display) {
    // The send's own reading of the address, so that the reason is the one
    // each send would log.
    if (const DisplayAddress address = ParseDisplayAddress(*run.display); !address.error.empty())
      return "--display '" + *run.display + "': " + address.error;
  }
  if (run.workbook && check_workbook) {
    const std::string path = AbsoluteFileName(*run.workbook);
    if (const std::string why = WorkbookProblem(path); !why.empty())
      return "--workbook '" + path + "': " + why;
  }
  return "";
}

std::vector<std::pair<std::string, std::string>> SettingsSummary(const WindowPort& window) {
  const FeedOptions options = window.Options();
  const std::string file = UnquoteFileName(window.FileNameText());
  // One pair per setting, in the order the window shows them; a setting
  // added to the window belongs here too, so that the log states it.
  return {
      {"workbook", file.empty() ? "(none)" : "'" + file + "'"},
      {"poll rate", std::to_string(PollRateFromText(window.PollRateText())) + " s"},
      {"display", window.HostText()},
      {"after a poll", options.next_sheet_after_poll ? "the next sheet" : "sheet 1 again"},
      {"code page", std::to_string(options.code_page)},
      {"blank unused lines", options.blank_unused_lines ? "on" : "off"},
      {"texts", window.AsFormatted() ? "as formatted" : "plain"},
  };
}

std::string DescribeSettings(const WindowPort& window) {
  std::string text;
  for (const auto& [name, value] : SettingsSummary(window))
    text += (text.empty() ? "" : ", ") + name + " " + value;
  return text;
}

std::string DescribeChanges(const std::vector<std::pair<std::string, std::string>>& before,
                            const std::vector<std::pair<std::string, std::string>>& after) {
  std::string text;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i].second == after[i].second) continue;
    text += (text.empty() ? "" : ", ") + after[i].first + " " + before[i].second + " -> " + after[i].second;
  }
  return text.empty() ? "nothing changed" : text;
}

void HeadlessWindow::SetStatus(int panel, const std::string& text) {
  // The status texts reach the log through the window port itself, as the
  // window's do; here they are only kept.
  if (panel >= 0 && panel <= 2) panels[panel] = text;
}

void HeadlessWindow::SetTimer1Enabled(bool enabled) {
  if (!enabled) {
    timer_enabled = false;
  } else if (!timer_enabled) {
    timer_enabled = true;
    next_tick = Clock::now() + std::chrono::seconds(1);
  }
}

void SignalAwareWait::Drain() {
  while (const int signal = TakeSignal(signal_fd_)) {
    if (signal == SIGHUP) {
      reload = true;
    } else {
      if (!stop) stop_signal = signal;
      stop = true;
    }
  }
}

IoWait::Result SignalAwareWait::Wait(int fd, short events, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd p[2] = {{fd, events, 0}, {signal_fd_, POLLIN, 0}};
  for (;;) {
    if (stop) return kStopped;
    const int n = ::poll(p, 2, MillisecondsUntil(deadline));
    if (n > 0 && (p[1].revents & POLLIN)) {
      Drain();
      continue;
    }
    if (n > 0) return kReady;
    if (n == 0) return kTimedOut;
    if (errno != EINTR) return kReady;  // the caller's next call reports the error
  }
}

int RunHeadless(const HeadlessRun& run) {
  const int signal_fd = InstallSignalPipe({SIGTERM, SIGINT, SIGHUP});
  if (signal_fd < 0) {
    std::cerr << "brisklet-hollmere: cannot set up the signal handlers" << std::endl;
    return 1;
  }
  if (const std::string problem = OverrideProblem(run, /*check_workbook=*/true); !problem.empty()) {
    std::cerr << kProgramName << ": " << problem << std::endl;
    return kExitUsage;
  }
  HeadlessWindow window;
  ApplySettings(run, window);
  window.LogNote("Started: " + DescribeSettings(window) + ", " + SettingsFileText(run.settings));

  DisplaySnapshot snapshot;
  const std::unique_ptr<Poller> poller = MakeWorkbookPoller(/*wait_while_saved=*/true);
  SignalAwareWait signals(signal_fd);
  DisplayTransmitter sender(window, snapshot, run.connect_timeout_ms, &signals);
  PollScheduler scheduler(window, snapshot, *poller, sender);

  // The first poll now, not a whole period from now; the first tick, a
  // second later, sends sheet 1.
  scheduler.PollAndRestartCountdown();
  window.next_tick = Clock::now() + std::chrono::seconds(1);
  for (;;) {
    signals.Drain();
    if (signals.stop) break;
    if (signals.reload) {
      signals.reload = false;
      const auto before = SettingsSummary(window);
      ApplySettings(run, window);
      window.LogNote("Settings read again from '" + run.settings.load +
                     "': " + DescribeChanges(before, SettingsSummary(window)));
      // What the reload may have changed (the workbook, its rate) shows at
      // once, as a poll the operator asked for.
      scheduler.PollAndRestartCountdown();
      window.next_tick = Clock::now() + std::chrono::seconds(1);
      continue;
    }
    if (window.timer_enabled && Clock::now() >= window.next_tick) {
      // The interval runs from this tick, as the window timer's does.
      window.next_tick = Clock::now() + std::chrono::seconds(1);
      scheduler.Timer1Timer();
      continue;
    }
    pollfd p{signal_fd, POLLIN, 0};
    if (::poll(&p, 1, window.timer_enabled ? MillisecondsUntil(window.next_tick) : -1) < 0 && errno != EINTR)
      break;
  }

  // The file's own values, read again now: an edit made while the service
  // ran (by the window, on the same file) is kept, not undone.
  HeadlessWindow stored;
  stored.SetStatusLog(nullptr);
  LoadSettings(run.settings.load, stored);
  std::string why;
  if (!SaveSettings(run.settings.save, stored, &why)) window.ShowSettingsSaveResult(why);
  window.LogNote(std::string("Stopped (") + SignalName(signals.stop_signal) + ").");
  return 0;
}

int WriteSettingsFile(const HeadlessRun& run) {
  // The workbook need not be there yet: a unit may be set up before it.
  if (const std::string problem = OverrideProblem(run, /*check_workbook=*/false); !problem.empty()) {
    std::cerr << kProgramName << ": " << problem << std::endl;
    return kExitUsage;
  }
  HeadlessWindow window;
  window.SetStatusLog(nullptr);
  ApplySettings(run, window);
  std::string why;
  if (!SaveSettings(run.settings.save, window, &why)) {
    std::cerr << kProgramName << ": the settings were not saved: " << why << std::endl;
    return kExitFailure;
  }
  std::cout << kProgramName << ": wrote '" << run.settings.save << "': " << DescribeSettings(window)
            << std::endl;
  return kExitOk;
}

}  // namespace hollmere
