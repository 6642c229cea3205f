// A poll through the real workbook poller and scheduler into a snapshot,
// with the fake window and no display: what the display would be sent.
#pragma once

#include <memory>
#include <string>

#include "app/scheduler.h"
#include "app/workbook_poller.h"
#include "support/fake_window.h"

namespace hollmere_test {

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
