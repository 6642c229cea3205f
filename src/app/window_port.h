// What the poller core needs from the main window. The Qt window implements
// it; tests implement it with a recording fake, so every behaviour of the
// core runs without a window.
#pragma once

#include <cstdint>
#include <string>

namespace hollmere {

// Status bar panels.
inline constexpr int kPanelCountdown = 0;  // "Next Poll - ..."
inline constexpr int kPanelStatus = 1;     // poll and send progress, errors
inline constexpr int kPanelSeconds = 2;    // seconds left for the current sheet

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

  virtual void SetStatus(int panel, const std::string& text) = 0;
  virtual void SetTimer1Enabled(bool enabled) = 0;   // Timer1, the one-second tick
  virtual void SetButton1Enabled(bool enabled) = 0;  // Button1, "Poll Now"
  // Button2: "Pause" while the clock runs, "Go" while it is stopped.
  virtual std::string Button2Caption() const = 0;
  virtual void SetButton2Caption(const std::string& caption) = 0;

  // One pass over pending window messages, so that a status text just
  // written is painted before the thread blocks in a poll or a send.
  virtual void ProcessMessages() = 0;
};

}  // namespace hollmere
