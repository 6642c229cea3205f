/*
 * Builds the workbook reader by wrapping the XLS poller in a file-watching one.
 */
#include "app/poll.h"

#include "app/watched_poller.h"
#include "app/workbook_poller.h"

namespace hollmere {

std::unique_ptr<Poller> MakeWorkbookPoller(bool wait_while_saved) {
  return std::make_unique<WatchedFilePoller>(MakeXlsPoller(), wait_while_saved);
}

}  // namespace hollmere
