// What the poller core needs from the main window. The Qt window implements
// it; tests implement it with a recording fake, so every behaviour of the
// core runs without a window.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "app/status_log.h"

namespace hollmere {

// Status bar panels.
inline constexpr int kPanelCountdown = 0;  // "Next Poll - ..."
inline constexpr int kPanelStatus = 1;     // poll and send progress, errors
inline constexpr int kPanelSeconds = 2;    // seconds left for the current sheet

// What the window shows before any settings are restored, in the window
// and in the headless service alike.
inline constexpr char kDefaultHost[] = "192.168.1.201";  // shown and stored, not dialled until set
inline constexpr int32_t kDefaultPollRate = 20;          // seconds
inline constexpr char kInitialCountdownText[] = "Next Poll - 0 minutes";

// The feeder's settings beyond the first three. Each default keeps what
// earlier versions did, and a settings file without them loads as that.
struct FeedOptions {
  // After a poll: false starts the cycle again at sheet 1; true goes on with
  // the next sheet, the sheet on display staying for its time.
  bool next_sheet_after_poll = false;
  int32_t code_page = 1252;  // the display's 8-bit code page (display_codepage.h)
  // After a sheet's lines, blank lines up to the largest line count sent
  // since the last poll, for a display that keeps the lines it was sent.
  bool blank_unused_lines = false;

  bool operator==(const FeedOptions&) const = default;
};

// Texts are UTF-8 (file names are Linux paths).
class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // The three settings as the operator sees them.
  virtual std::string FileNameText() const = 0;  // JvFilenameEdit1, as typed
  virtual std::string PollRateText() const = 0;  // SpinEdit1's text
  virtual std::string HostText() const = 0;      // Edit1, the display's address

  // Restoring the settings at start.
  virtual void SetFileNameText(const std::string& text) = 0;
  virtual void SetPollRateValue(int32_t value) = 0;  // already within 5..32767
  virtual void SetHostText(const std::string& text) = 0;

  // "As formatted": display cells show their values as their number
  // formats do, instead of plainly. Off unless a window offers it.
  virtual bool AsFormatted() const { return false; }
  virtual void SetAsFormatted(bool /*on*/) {}

  // The other settings; a window without controls for them keeps them here.
  virtual FeedOptions Options() const { return options_; }
  virtual void SetOptions(const FeedOptions& options) { options_ = options; }

  virtual void SetStatus(int panel, const std::string& text) = 0;
  // The status panel's tooltip: the panel is narrower than many of its
  // texts. A window without tooltips leaves it alone.
  virtual void SetStatusTip(const std::string& /*text*/) {}
  virtual void SetTimer1Enabled(bool enabled) = 0;   // Timer1, the one-second tick
  virtual void SetButton1Enabled(bool enabled) = 0;  // Button1, "Poll Now"
  // Button2: "Pause" while the clock runs, "Go" while it is stopped.
  virtual std::string Button2Caption() const = 0;
  virtual void SetButton2Caption(const std::string& caption) = 0;

  // One pass over pending window messages, so that a status text just
  // written is painted before the thread blocks in a poll or a send.
  virtual void ProcessMessages() = 0;

  // The status panel (panel 1), as the poll and the send write it. Its text
  // goes to the panel, whole to its tooltip, and as one line to the status
  // log.
  //
  // A text of the poll ("Polling workbook...", "Poll Complete.", "Error:
  // ..."), as it stands. `where` goes only to the log, in parentheses after
  // the text.
  void ShowPollStatus(const std::string& text, const std::string& where = "");
  // A text of the send. While the last poll failed it carries
  // kLastPollFailedNote, so that the failure stays in sight while the
  // display goes on with the last good workbook, and the tooltip gives that
  // poll's error on a second line. `where` (the sheet and the display's
  // address) goes only to the log, in parentheses after the text.
  void ShowSendStatus(const std::string& text, const std::string& where = "");
  // What the last poll ended with: its "Error: ..." text, or "" when it
  // succeeded (and before the first poll).
  void SetLastPollError(std::string error) { last_poll_error_ = std::move(error); }
  const std::string& LastPollError() const { return last_poll_error_; }

  // What the last save of the settings ended with: "" when it worked, else
  // why not. A failure is logged every time and stays on the status
  // panel's tooltip until a save works again.
  void ShowSettingsSaveResult(const std::string& error);

  // Where the status texts are logged: the program's log on standard error
  // unless set; nullptr logs nothing. The log must outlive the window.
  void SetStatusLog(StatusLog* log) { status_log_ = log; }
  // A line for the log alone (what the service does, a warning about the
  // cycle), not for the status panel.
  void LogNote(const std::string& text) {
    if (status_log_ != nullptr) status_log_->Write(text);
  }

 private:
  void ShowStatusText(const std::string& text, const std::string& tip, const std::string& logged);

  FeedOptions options_;
  std::string last_poll_error_;
  std::string last_tip_;             // the status panel's tooltip without the settings' failure
  std::string settings_save_error_;  // "" while the settings save
  StatusLog* status_log_ = &StatusLog::Standard();
};

inline constexpr char kLastPollFailedNote[] = " (last poll failed)";
inline constexpr char kSettingsNotSavedText[] = "Error: the settings were not saved: ";

}  // namespace hollmere
