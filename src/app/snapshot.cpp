#include "app/snapshot.h"

#include <stdexcept>

namespace hollmere {

namespace {
constexpr size_t kCells = size_t{kMaxSheets} * kMaxLines * kColumns;
}

DisplaySnapshot::DisplaySnapshot()
    : d1_(kMaxSheets), lines_(kMaxSheets), seconds_(kMaxSheets), text_(kCells), align_(kCells) {}

size_t DisplaySnapshot::SheetIndex(int sheet) {
  if (sheet < 1 || sheet > kMaxSheets) throw std::out_of_range("sheet number outside 1..255");
  return static_cast<size_t>(sheet - 1);
}

size_t DisplaySnapshot::CellIndex(int sheet, int line, int column) {
  if (line < 1 || line > kMaxLines) throw std::out_of_range("line number outside 1..99");
  if (column < 1 || column > kColumns) throw std::out_of_range("column number outside 1..4");
  return (SheetIndex(sheet) * kMaxLines + static_cast<size_t>(line - 1)) * kColumns +
         static_cast<size_t>(column - 1);
}

}  // namespace hollmere
