/*
 * Keeps each table as one flat vector of fixed size; the accessors' 1-based numbers are checked
 * and turned into offsets here.
 */
#include "app/snapshot.h"

#include <stdexcept>
#include <utility>

namespace hollmere {

namespace {
// The size_t operand comes first so that the whole product, 100980, is computed in size_t.
constexpr size_t kCells = size_t{kMaxSheets} * kMaxLines * kColumns;
}

DisplaySnapshot::DisplaySnapshot()
    : names_(kMaxSheets),
      d1_(kMaxSheets),
      lines_(kMaxSheets),
      seconds_(kMaxSheets),
      text_(kCells),
      align_(kCells) {}

// Only buffers change hands, so nothing allocates. A member added to the class must be added here
// too, or it stays behind.
void DisplaySnapshot::Swap(DisplaySnapshot& other) noexcept {
  std::swap(SheetCount, other.SheetCount);
  std::swap(CodePage, other.CodePage);
  names_.swap(other.names_);
  d1_.swap(other.d1_);
  lines_.swap(other.lines_);
  seconds_.swap(other.seconds_);
  text_.swap(other.text_);
  align_.swap(other.align_);
}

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
