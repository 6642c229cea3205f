// The one-second tick, "Poll Now" and "Pause"/"Go": everything the window's
// timer and buttons do, without the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/poll.h"
#include "app/snapshot.h"
#include "app/window_port.h"

namespace hollmere {

// Sends one sheet of the snapshot to the display (DisplayTransmitter).
class SheetSender {
 public:
  virtual ~SheetSender() = default;
  virtual void SendSheet(int sheet) = 0;  // 1-based; never throws
  // A poll has put a new workbook into the snapshot.
  virtual void SnapshotReplaced() {}
};

struct SchedulerState {
  int32_t CurrentSheet = 0;   // sheet last sent, 0 = none since the last poll
  int32_t SecondsLeft = 0;    // ticks the current sheet still stays on
  int32_t PollCountdown = 0;  // ticks to the next poll, 0 = reload on next tick
};

// Panel 2 while the clock is stopped.
inline constexpr char kPausedText[] = "Paused";

inline constexpr int32_t kMinPollRate = 5;
inline constexpr int32_t kMaxPollRate = 32767;

// SpinEdit1's value as read from its text: a decimal integer (blanks around
// it allowed), or the minimum, 5, for anything else. Not clamped: while the
// operator types, a value below 5 is read as it stands.
int32_t PollRateFromText(std::string_view text);

// The file name with one pair of surrounding double quotes removed.
std::string UnquoteFileName(std::string_view text);

// The sheets (1-based, in order) that are never sent when every poll starts
// the cycle again at sheet 1: with poll period `rate` and each sheet's
// display seconds, the ticks are played out over a few periods. None when
// `rate` is 0 or less (no automatic polls).
std::vector<int> SheetsNeverShown(const std::vector<int32_t>& display_seconds, int32_t rate);

// The log's line about them: "sheets 2-3 are never shown: a poll every 5 s
// starts the cycle again at sheet 1; the sheets take 12 s".
std::string NeverShownNote(const std::vector<int>& sheets, const std::vector<int32_t>& display_seconds,
                           int32_t rate);

class PollScheduler {
 public:
  // All four must outlive the scheduler.
  PollScheduler(WindowPort& window, DisplaySnapshot& snapshot, Poller& poller, SheetSender& sender);

  void Timer1Timer();   // the tick
  void Button1Click();  // "Poll Now"
  void Button2Click();  // "Pause" / "Go"

  // Reads the workbook; never throws. The snapshot changes only when the
  // poll succeeds, and then wholly; a failed poll leaves the last good one
  // as it was. Ends with CurrentSheet and SecondsLeft at 0, so the cycle
  // starts again at sheet 1, unless the options say to go on with the next
  // sheet: then the sheet on display keeps its time, and the next one comes
  // from the new workbook (sheet 1 when there is no next one). A poll
  // failing with PollAgainSoon (a file being saved) leaves the countdown
  // at 1: the next tick polls again.
  void PollWorkbook();

  // A poll now, and the next automatic one a whole period later (the
  // service's first poll, and its poll after reading the settings again).
  void PollAndRestartCountdown();

  const SchedulerState& State() const { return state_; }
  SchedulerState& MutableState() { return state_; }

 private:
  int32_t PollRate() const { return PollRateFromText(window_.PollRateText()); }
  void Resume();  // "Pause" on the button, panel 2 back from "Paused"
  // Logs, once per workbook and rate, the sheets a restarting cycle never reaches.
  void NoteSheetsNeverShown(const std::string& file_name);

  WindowPort& window_;
  DisplaySnapshot& snapshot_;
  Poller& poller_;
  SheetSender& sender_;
  SchedulerState state_;
  std::unique_ptr<DisplaySnapshot> spare_;  // filled by each poll, made at the first
  std::string never_shown_checked_;         // the workbook and timing last looked at
  bool poll_again_soon_ = false;            // the last poll is to be made again on the next tick
};

}  // namespace hollmere
