// LibreOffice's shown texts of a sheet, as its CSV export "as shown" writes
// them (tests/data/<book>-<sheet>.csv, made by
// tests/data/shown-src/make_shown_books.sh), and the cases where that text
// is not what the spreadsheet shows by Excel's documentation.
#pragma once

#include <string>
#include <vector>

namespace shown_test {

// The rows of a CSV file (comma, double quotes, UTF-8); empty when the file
// cannot be read.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path);

// The text at 1-based row and column; "" outside the rows.
std::string CsvCell(const std::vector<std::vector<std::string>>& rows, int row, int col);

// A cell whose text Excel's documentation gives otherwise than LibreOffice
// shows it: the text to expect, and why.
struct ExcelText {
  const char* sheet;
  int row, col;  // 1-based
  const char* text;
  const char* reason;
};
extern const std::vector<ExcelText> kBoardExcelTexts;

// The text the spreadsheet shows at (row, col) of `sheet` of shown-board.xls
// or timing-board.xls: LibreOffice's, unless kBoardExcelTexts says otherwise.
std::string BoardText(const std::string& sheet, const std::vector<std::vector<std::string>>& rows, int row,
                      int col);

}  // namespace shown_test
