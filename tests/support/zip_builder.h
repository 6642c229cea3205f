// ZIP archives built in memory for tests (through libzip's writer), with
// the parts in the order given, deflated unless asked otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zip_test {

struct Part {
  std::string name;
  std::string data;
  bool stored = false;  // kept without compression
};

std::vector<uint8_t> BuildZip(const std::vector<Part>& parts);

// The smallest .xlsx a spreadsheet program writes: content types, the
// package's relationships, the workbook with its relationships and the
// given sheets (name, sheetData contents), plus any `extra` parts.
std::vector<uint8_t> BuildXlsx(const std::vector<std::pair<std::string, std::string>>& sheets,
                               const std::vector<Part>& extra = {}, const std::string& workbook_extra = "");

}  // namespace zip_test
