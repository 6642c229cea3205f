// The service without a window: the same scheduler, poll and send as the
// window, driven by a plain POSIX loop that ticks once a second through the
// window-port interface. No toolkit and no display server are involved.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/send.h"
#include "app/settings_store.h"
#include "app/tcp_link.h"
#include "app/window_port.h"

namespace hollmere {

// The window's state without a window: the three settings as text, the
// panels, the timer's schedule and the "Pause"/"Go" caption.
class HeadlessWindow : public WindowPort {
 public:
  using Clock = std::chrono::steady_clock;

  std::string file_name;
  std::string poll_rate = std::to_string(kDefaultPollRate);
  std::string host = kDefaultHost;
  bool as_formatted = false;
  std::string panels[3] = {kInitialCountdownText, "", ""};
  std::string button2 = "Pause";
  bool timer_enabled = true;
  Clock::time_point next_tick = Clock::now() + std::chrono::seconds(1);

  std::string FileNameText() const override { return file_name; }
  std::string PollRateText() const override { return poll_rate; }
  std::string HostText() const override { return host; }
  void SetFileNameText(const std::string& text) override { file_name = text; }
  void SetPollRateValue(int32_t value) override { poll_rate = std::to_string(value); }
  void SetHostText(const std::string& text) override { host = text; }
  bool AsFormatted() const override { return as_formatted; }
  void SetAsFormatted(bool on) override { as_formatted = on; }
  void SetStatus(int panel, const std::string& text) override;
  // Like the window's timer: switching it on restarts its one-second
  // interval, switching on a running timer changes nothing.
  void SetTimer1Enabled(bool enabled) override;
  void SetButton1Enabled(bool) override {}
  std::string Button2Caption() const override { return button2; }
  void SetButton2Caption(const std::string& caption) override { button2 = caption; }
  void ProcessMessages() override {}
};

// Waits for a socket and watches the signal pipe meanwhile: a stop signal
// (SIGTERM, SIGINT) ends the wait at once, a SIGHUP is noted for the loop
// and the wait goes on, so reading the settings again never cuts a send.
class SignalAwareWait : public IoWait {
 public:
  explicit SignalAwareWait(int signal_fd) : signal_fd_(signal_fd) {}
  Result Wait(int fd, short events, int timeout_ms) override;

  // Reads every signal waiting in the pipe into the two flags below.
  void Drain();
  int Fd() const { return signal_fd_; }
  bool stop = false;
  bool reload = false;
  int stop_signal = 0;  // the signal that asked to stop

 private:
  int signal_fd_;
};

struct HeadlessRun {
  SettingsFiles settings;  // read at start and on SIGHUP, written at the end
  // Overrides for this run; never saved.
  std::optional<std::string> workbook;  // a relative path is taken from the current folder
  std::optional<std::string> rate;
  std::optional<std::string> display;
  std::optional<bool> as_formatted;
  std::optional<int32_t> code_page;
  std::optional<bool> next_sheet_after_poll;
  std::optional<bool> blank_unused_lines;
  int connect_timeout_ms = kConnectTimeoutMs;
};

// What is wrong with the overrides ("" when nothing): a display address
// that is none, for the reason a send would give, and with `check_workbook`
// a workbook that is missing, a folder or not readable. One line.
std::string OverrideProblem(const HeadlessRun& run, bool check_workbook);

// The settings as the log states them, each as a name and its value:
// "workbook '/srv/board.xls'", "display 127.0.0.1:2323", ...
std::vector<std::pair<std::string, std::string>> SettingsSummary(const WindowPort& window);
// "workbook '/srv/board.xls', display 127.0.0.1:2323, ..."
std::string DescribeSettings(const WindowPort& window);
// What changed between two summaries: "display 127.0.0.1:2323 -> 127.0.0.1:2324";
// "nothing changed" when nothing did.
std::string DescribeChanges(const std::vector<std::pair<std::string, std::string>>& before,
                            const std::vector<std::pair<std::string, std::string>>& after);

// Checks the overrides (exit 2 with one line), logs the settings, polls at
// once and runs until SIGTERM or SIGINT; returns the exit code (0). SIGHUP
// reads the settings file again (the overrides still win), logs what
// changed and polls at once. At the end the settings file is written with
// the values it holds, or the defaults where it holds none: the run itself
// changes no stored setting.
int RunHeadless(const HeadlessRun& run);

// --write-settings: the file's values with the overrides over them, written
// back. 0 when written (one line on stdout says what), 2 for a bad value, 1
// when the file could not be written (the reason on stderr).
int WriteSettingsFile(const HeadlessRun& run);

}  // namespace hollmere
