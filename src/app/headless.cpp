#include "app/headless.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <iostream>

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
}

}  // namespace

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
  HeadlessWindow window;
  ApplySettings(run, window);

  DisplaySnapshot snapshot;
  const std::unique_ptr<Poller> poller = MakeWorkbookPoller();
  SignalAwareWait signals(signal_fd);
  DisplayTransmitter sender(window, snapshot, run.connect_timeout_ms, &signals);
  PollScheduler scheduler(window, snapshot, *poller, sender);

  window.next_tick = Clock::now() + std::chrono::seconds(1);
  for (;;) {
    signals.Drain();
    if (signals.stop) break;
    if (signals.reload) {
      signals.reload = false;
      ApplySettings(run, window);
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
  return 0;
}

}  // namespace hollmere
