// The poll's reading step over a real workbook file: open it with the
// spreadsheet library, copy each sheet's control cells and display lines
// into the snapshot, close it.
#pragma once

#include <memory>

#include "app/poll.h"

namespace hollmere {

std::unique_ptr<Poller> MakeXlsPoller();

}  // namespace hollmere
