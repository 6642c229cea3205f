// A poll through the real workbook poller and scheduler into a snapshot,
// with the fake window and no display: what the display would be sent.
#pragma once

#include <memory>
#include <string>

#include "app/scheduler.h"
#include "app/send.h"
#include "app/workbook_poller.h"
#include "support/fake_window.h"

namespace hollmere_test {

// What the display is sent from `snapshot`, all sheets: each sheet's
// control values and the frames of its lines. Two snapshots that give the
// same text show the same.
inline std::string WholeBoard(const hollmere::DisplaySnapshot& snapshot) {
  std::string out = std::to_string(snapshot.SheetCount) + " sheets\n";
  for (int s = 1; s <= snapshot.SheetCount && s <= hollmere::kMaxSheets; ++s) {
    out += std::to_string(snapshot.D1Value(s)) + " " + std::to_string(snapshot.LineCount(s)) + " " +
           std::to_string(snapshot.DisplaySeconds(s)) + "\n";
    for (const std::string& frame : hollmere::BuildSheetFrames(snapshot, s, 6)) out += frame + "\n";
  }
  return out;
}

class NoSend : public hollmere::SheetSender {
 public:
  void SendSheet(int) override {}
};

struct PollRig {
  FakeWindow window;
  hollmere::DisplaySnapshot snapshot;
  std::unique_ptr<hollmere::Poller> poller = hollmere::MakeXlsPoller();
  NoSend sender;
  hollmere::PollScheduler scheduler{window, snapshot, *poller, sender};

  // Polls the workbook at `path`; the status panel's text.
  std::string Run(const std::string& path) {
    window.file_name = path;
    scheduler.PollWorkbook();
    return window.panels[hollmere::kPanelStatus];
  }
  // The four texts of one display line, joined by "|".
  std::string Line(int sheet, int line) {
    std::string out;
    for (int c = 1; c <= 4; ++c) out += (c > 1 ? "|" : "") + snapshot.CellText(sheet, line, c);
    return out;
  }
};

}  // namespace hollmere_test
