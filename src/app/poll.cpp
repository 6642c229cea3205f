#include "app/poll.h"

#include "app/workbook_poller.h"

namespace hollmere {

std::unique_ptr<Poller> MakeWorkbookPoller() { return MakeXlsPoller(); }

}  // namespace hollmere
