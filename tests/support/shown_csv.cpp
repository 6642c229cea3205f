/*
 * Supplies the text a test should expect in a cell of the board workbooks. ReadCsv turns an export
 * into rows of fields, CsvCell picks one by 1-based position, and BoardText puts the table of
 * exceptions in front of that lookup. Nothing is cached, so a caller reads the CSV once and passes
 * the rows to each call.
 */
#include "support/shown_csv.h"

#include <fstream>
#include <sstream>

namespace shown_test {

namespace {

constexpr const char* kExponent = "LibreOffice writes a three-digit exponent; Excel two (1E+20)";
constexpr const char* kStandardColumn =
    "General in the standard column shows 11 characters; LibreOffice's CSV gives all 15 digits";
constexpr const char* kTruthValue =
    "a truth value of an .xls shows TRUE or FALSE whatever its number format; LibreOffice reads it back "
    "as the number 1 or 0 under General";
constexpr const char* kSerial1900 =
    "Excel's 1900 system counts serial 1 as 1 January 1900 and has a 29 February 1900 (serial 60); "
    "LibreOffice counts from 30 December 1899";
constexpr const char* kClockRounding =
    "Excel rounds a time to the shown tenth of a second and carries it into the minutes (59:59.96 is "
    "1:00:00.0); LibreOffice truncates the clock seconds";

}  // namespace

// Entries are matched by sheet name, row and column, not by book, so a sheet of the same name in
// another book would get these texts as well.
const std::vector<ExcelText> kBoardExcelTexts = {
    {"General", 6, 1, "1E+20", kExponent},      {"General", 7, 1, "0.333333333", kStandardColumn},
    {"General", 7, 2, "TRUE", kTruthValue},     {"General", 7, 4, "FALSE", kTruthValue},
    {"General", 9, 3, "TRUE", kTruthValue},     {"General", 10, 1, "TRUE", kTruthValue},
    {"General", 10, 2, "FALSE", kTruthValue},   {"General", 10, 3, "TRUE", kTruthValue},
    {"Times", 5, 2, "00:00.0", kClockRounding}, {"Times", 7, 2, "29-Feb", kSerial1900},
    {"Times", 7, 4, "1.1.00", kSerial1900},
};

// One pass over the bytes with two flags: `quoted` while inside double quotes, `any` once the
// current row has had a character.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    any = true;
    if (quoted) {
      // A doubled quote inside quotes is one quote character: "a""b" reads as a"b. This test must
      // come before the one for the closing quote.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      // A moved-from string has no guaranteed content, so it is emptied before the next field.
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // CR LF is one row end; without the skip the LF would add an empty row.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      field += c;
    }
  }
  // A last row without a line end is still stored, while a file ending in a line end gets no extra
  // empty row.
  if (any) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string CsvCell(const std::vector<std::vector<std::string>>& rows, int row, int col) {
  // Testing for less than 1 first keeps a negative number from becoming a huge index in the cast.
  if (row < 1 || static_cast<size_t>(row) > rows.size()) return "";
  const std::vector<std::string>& r = rows[static_cast<size_t>(row - 1)];
  if (col < 1 || static_cast<size_t>(col) > r.size()) return "";
  return r[static_cast<size_t>(col - 1)];
}

std::string BoardText(const std::string& sheet, const std::vector<std::vector<std::string>>& rows, int row,
                      int col) {
  for (const ExcelText& e : kBoardExcelTexts)
    if (sheet == e.sheet && row == e.row && col == e.col) return e.text;
  return CsvCell(rows, row, col);
}

}  // namespace shown_test
