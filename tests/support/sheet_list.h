// A list of sheets (name, id) that answers an extern-sheet table's three
// questions, for tests of the formula engine without a workbook.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xls/formula/xlsextern.h"

namespace testing_sheets {

using SheetList = std::vector<std::pair<std::u16string, int32_t>>;

// Binds `table` to `sheets`, which must outlive it; positions are 1-based.
inline void BindSheets(xls::TXLSExternSheet& table, const SheetList& sheets) {
  table.SetSheetIdOfName([&sheets](std::u16string_view name) {
    for (const auto& [n, id] : sheets)
      if (n == name) return id;
    return -1;
  });
  table.SetSheetIndexOfId([&sheets](int32_t id) {
    for (size_t i = 0; i < sheets.size(); ++i)
      if (sheets[i].second == id) return static_cast<int32_t>(i + 1);
    return -1;
  });
  table.SetSheetNameOfIndex([&sheets](int32_t position) {
    if (position < 1 || position > static_cast<int32_t>(sheets.size())) return std::u16string();
    return sheets[static_cast<size_t>(position - 1)].first;
  });
}

}  // namespace testing_sheets
