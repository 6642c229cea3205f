#include "app/poll.h"

namespace hollmere {

namespace {

// Until the workbook reader is wired in, no file opens: every poll reports
// a workbook without sheets and leaves SheetCount at 0, so nothing is sent.
class NoWorkbookPoller : public Poller {
 public:
  void Fill(const std::string& /*file_name*/, DisplaySnapshot& snapshot) override {
    snapshot.SheetCount = 0;
    throw PollError(kNoSheetsMessage);
  }
};

}  // namespace

std::unique_ptr<Poller> MakeWorkbookPoller() { return std::make_unique<NoWorkbookPoller>(); }

}  // namespace hollmere
