// The model side of the reader: the record handlers decode, and this
// target turns each decoded record into the model's own operations on one
// workbook (the sheet collection, the format tables, ranges for merges,
// selections and comments, the cell store).
#pragma once

#include <memory>

#include "xls/read/xlsread_target.h"

namespace xls {

class TXLSWorkbook;

// A target that fills `book`, which must outlive it. When it is destroyed
// it lets go of the shared strings that no cell took.
std::unique_ptr<IXLSReadTarget> NewModelTarget(TXLSWorkbook& book);

}  // namespace xls
