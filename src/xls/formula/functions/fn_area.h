// The part of a referenced area that can hold cells, for the handlers that
// walk areas: everything past the sheet's last used row and column is
// empty, so =SUMIF(A:A;...) or =SUMPRODUCT(A1:A65536;B1:B65536) over a
// short list reads the list, not the sheet.
#pragma once

#include <algorithm>
#include <cstdint>

#include "xls/formula/xlscalc.h"
#include "xls/formula/xlsfunc.h"

namespace xls {

// `area` with its last row and column cut to its sheet's used ones (none
// left for an empty sheet); an area over several sheets as it is.
inline TXLSArea UsedPart(TXLSCallArgs& a, const TXLSArea& area) {
  TXLSReference ref = area.Ref();
  int32_t last_row = 0;
  int32_t last_col = 0;
  if (ref.Sheets() != 1 || !a.Calculator().SheetExtent(ref.sheet1, last_row, last_col)) return area;
  ref.row2 = std::min(ref.row2, last_row);
  ref.col2 = std::min(ref.col2, last_col);
  return TXLSArea(&a, ref);
}

}  // namespace xls
