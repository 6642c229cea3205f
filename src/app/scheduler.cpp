#include "app/scheduler.h"

#include <charconv>
#include <exception>

namespace hollmere {

namespace {

// The counters run in two's complement: a negative display time counts away
// from zero for as long as the program runs, and must wrap rather than
// overflow when it reaches the end of the range.
int32_t Wrap(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

int32_t PollRateFromText(std::string_view text) {
  text = TrimBlanks(text);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return kMinPollRate;
  return value;
}

std::string UnquoteFileName(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

PollScheduler::PollScheduler(WindowPort& window, DisplaySnapshot& snapshot, Poller& poller,
                             SheetSender& sender)
    : window_(window), snapshot_(snapshot), poller_(poller), sender_(sender) {}

void PollScheduler::Timer1Timer() {
  // Whether a sheet is on is decided before any poll of this tick: a poll
  // resets SecondsLeft, but a tick that was busy still sends nothing.
  const bool busy = state_.SecondsLeft != 0;
  if (busy) {
    state_.SecondsLeft = Wrap(int64_t{state_.SecondsLeft} - 1);
    window_.SetStatus(kPanelSeconds, std::to_string(state_.SecondsLeft));
  }

  if (state_.PollCountdown == 0) state_.PollCountdown = PollRate();
  state_.PollCountdown = Wrap(int64_t{state_.PollCountdown} - 1);
  if (state_.PollCountdown == 0) {
    state_.PollCountdown = PollRate();
    window_.SetTimer1Enabled(false);
    PollWorkbook();
    window_.SetTimer1Enabled(true);
  }
  window_.SetStatus(kPanelCountdown,
                    "Next Poll - " + std::to_string(int64_t{state_.PollCountdown} + 1) + " seconds");

  if (!snapshot_.HasSheets()) return;

  if (!busy) {
    window_.SetTimer1Enabled(false);
    state_.CurrentSheet = state_.CurrentSheet + 1;
    if (state_.CurrentSheet > snapshot_.SheetCount || state_.CurrentSheet < 1) state_.CurrentSheet = 1;
    state_.SecondsLeft = snapshot_.DisplaySeconds(state_.CurrentSheet);
    sender_.SendSheet(state_.CurrentSheet);
  }
  window_.SetTimer1Enabled(true);
}

void PollScheduler::Button1Click() {
  window_.SetTimer1Enabled(false);
  window_.SetButton1Enabled(false);
  PollWorkbook();
  // The manual poll pushes the next automatic one 60 times further out than
  // the tick's own reload does.
  state_.PollCountdown = Wrap(int64_t{PollRate()} * 60);
  if (poll_again_soon_) state_.PollCountdown = 1;  // being saved: read again a second later
  // The clock runs again, so the button must offer to stop it: left at
  // "Go" it would promise the opposite of what a click does.
  if (window_.Button2Caption() != "Pause") Resume();
  window_.SetTimer1Enabled(true);
  window_.SetButton1Enabled(true);
}

void PollScheduler::Button2Click() {
  if (window_.Button2Caption() == "Pause") {
    window_.SetButton2Caption("Go");
    window_.SetTimer1Enabled(false);
    window_.SetStatus(kPanelSeconds, kPausedText);
  } else {
    Resume();
    window_.SetTimer1Enabled(true);
  }
}

void PollScheduler::Resume() {
  window_.SetButton2Caption("Pause");
  // Panel 2 goes back to the seconds left for the sheet on, as the next
  // tick will count them.
  const bool sheet_on = state_.CurrentSheet != 0 && state_.SecondsLeft != 0;
  window_.SetStatus(kPanelSeconds, sheet_on ? std::to_string(state_.SecondsLeft) : std::string());
}

std::vector<int> SheetsNeverShown(const std::vector<int32_t>& display_seconds, int32_t rate) {
  const int sheets = static_cast<int>(display_seconds.size());
  if (rate <= 0 || sheets == 0) return {};
  // The tick as Timer1Timer runs it, from a poll that sent sheet 1; after
  // the first period the cycle is as every later period has it. Counts do
  // not wrap here: a negative time holds its sheet for good.
  std::vector<bool> sent(static_cast<size_t>(sheets) + 1, false);
  int current = 1;
  int64_t left = display_seconds[0];
  int32_t countdown = rate;
  sent[1] = true;
  for (int64_t tick = 0; tick < int64_t{rate} * 3; ++tick) {
    const bool busy = left != 0;
    if (busy) --left;
    if (--countdown == 0) {
      countdown = rate;
      current = 0;
      left = 0;
    }
    if (!busy) {
      current = current + 1 > sheets ? 1 : current + 1;
      left = display_seconds[static_cast<size_t>(current) - 1];
      sent[static_cast<size_t>(current)] = true;
    }
  }
  std::vector<int> never;
  for (int s = 1; s <= sheets; ++s)
    if (!sent[static_cast<size_t>(s)]) never.push_back(s);
  return never;
}

std::string NeverShownNote(const std::vector<int>& sheets, const std::vector<int32_t>& display_seconds,
                           int32_t rate) {
  // Runs of neighbours as "2-3": "sheets 2-3, 5".
  std::string list;
  for (size_t i = 0; i < sheets.size();) {
    size_t j = i;
    while (j + 1 < sheets.size() && sheets[j + 1] == sheets[j] + 1) ++j;
    if (!list.empty()) list += ", ";
    list += std::to_string(sheets[i]);
    if (j > i) list += "-" + std::to_string(sheets[j]);
    i = j + 1;
  }
  const bool one = sheets.size() == 1;
  std::string note = (one ? "sheet " : "sheets ") + list + (one ? " is" : " are") +
                     " never shown: a poll every " + std::to_string(rate) +
                     " s starts the cycle again at sheet 1; ";
  int64_t total = 0;
  for (size_t i = 0; i < display_seconds.size(); ++i) {
    if (display_seconds[i] < 0)
      return note + "sheet " + std::to_string(i + 1) + " stays on until the next poll (its D3 is negative)";
    total += display_seconds[i];
  }
  return note + "the sheets take " + std::to_string(total) + " s";
}

void PollScheduler::NoteSheetsNeverShown(const std::string& file_name) {
  std::vector<int32_t> seconds;
  for (int s = 1; s <= snapshot_.SheetCount && s <= kMaxSheets; ++s)
    seconds.push_back(snapshot_.DisplaySeconds(s));
  const int32_t rate = PollRate();
  std::string checked = file_name + '\n' + std::to_string(rate);
  for (int32_t s : seconds) checked += ' ' + std::to_string(s);
  if (checked == never_shown_checked_) return;
  never_shown_checked_ = std::move(checked);
  const std::vector<int> never = SheetsNeverShown(seconds, rate);
  if (!never.empty()) window_.LogNote(NeverShownNote(never, seconds, rate));
}

void PollScheduler::PollAndRestartCountdown() {
  window_.SetTimer1Enabled(false);
  PollWorkbook();
  state_.PollCountdown = poll_again_soon_ ? 1 : PollRate();  // being saved: read again a second later
  window_.SetTimer1Enabled(true);
}

void PollScheduler::PollWorkbook() {
  window_.ShowPollStatus("Polling workbook...", "'" + UnquoteFileName(window_.FileNameText()) + "'");
  window_.ProcessMessages();
  // The poll fills a spare snapshot, which replaces the one the sends work
  // from only when every sheet was read: a poll failing part-way never
  // mixes two workbooks on the display, which goes on with the last good
  // one. The two swap their tables, so no cell is ever copied.
  if (!spare_) spare_ = std::make_unique<DisplaySnapshot>();
  const FeedOptions options = window_.Options();
  spare_->SheetCount = 0;
  spare_->CodePage = options.code_page;
  const std::string file_name = UnquoteFileName(window_.FileNameText());
  std::string error;
  bool again_soon = false;
  try {
    poller_.cell_text = window_.AsFormatted() ? CellTextMode::kFormatted : CellTextMode::kPlain;
    poller_.Fill(file_name, *spare_);
    snapshot_.Swap(*spare_);
  } catch (const PollAgainSoon& e) {
    error = std::string("Error: ") + e.what();
    again_soon = true;
  } catch (const std::exception& e) {
    error = std::string("Error: ") + e.what();
  }
  poll_again_soon_ = again_soon;
  // A file being saved is read again on the next tick, not a period later.
  if (again_soon) state_.PollCountdown = 1;
  if (!options.next_sheet_after_poll) {
    state_.CurrentSheet = 0;
    state_.SecondsLeft = 0;
  }
  window_.SetLastPollError(error);
  if (error.empty()) {
    const int32_t sheets = snapshot_.SheetCount;
    window_.ShowPollStatus("Poll Complete.", std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets") +
                                                 " from '" + file_name + "'");
    sender_.SnapshotReplaced();
    if (!options.next_sheet_after_poll) NoteSheetsNeverShown(file_name);
  } else {
    window_.ShowPollStatus(error);
  }
}

}  // namespace hollmere
