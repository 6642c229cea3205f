// The range's Text over workbooks saved by LibreOffice (tests/data/
// shown-board.xls, examples/timing-board.xls): every display cell shows as
// LibreOffice shows it (its CSV export "as shown"), or as Excel's
// documentation has it where the two differ (support/shown_csv.cpp).
#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/shown_csv.h"
#include "xls/base/text.h"
#include "xls/model/workbook.h"

namespace {

struct Book {
  explicit Book(const std::string& path) { result = book->Open(path); }
  xls::XLSRef<xls::TXLSWorkbook> book{new xls::TXLSWorkbook()};
  int result = 0;
};

void ExpectSheetsShowAsTheCsvs(const std::string& path, const std::string& csv_prefix) {
  Book b(path);
  ASSERT_EQ(b.result, 1) << path;
  int compared = 0;
  for (int s = 1; s <= b.book->Sheets()->Count(); ++s) {
    xls::IXLSWorksheet& sheet = *b.book->Sheets()->Item(s);
    const std::string name = xls::WideToUtf8(sheet.SheetName());
    const auto rows = shown_test::ReadCsv(csv_prefix + "-" + name + ".csv");
    ASSERT_FALSE(rows.empty()) << name;
    for (int row = 4; row <= static_cast<int>(rows.size()); ++row) {
      for (int col = 1; col <= 4; ++col) {
        const std::string want = shown_test::BoardText(name, rows, row, col);
        const std::string got = xls::WideToUtf8(sheet.Cells()->Item(row, col)->Text());
        EXPECT_EQ(got, want) << name << " row " << row << " column " << col;
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 8);
}

TEST(ShownText, TheBoardOfFormatsShowsAsTheSpreadsheetShowsIt) {
  ExpectSheetsShowAsTheCsvs(testing_paths::TestDataDir() + "/shown-board.xls",
                            testing_paths::TestDataDir() + "/shown-board");
}

TEST(ShownText, TheTimingBoardShowsAsTheSpreadsheetShowsIt) {
  ExpectSheetsShowAsTheCsvs(testing_paths::SourceDir() + "/examples/timing-board.xls",
                            testing_paths::TestDataDir() + "/timing-board");
}

TEST(ShownText, PaddingKeepsItsSpace) {
  // _) in the codes (written by xlwt: a flat ODS cannot say it).
  ExpectSheetsShowAsTheCsvs(testing_paths::TestDataDir() + "/shown-padding-xlwt.xls",
                            testing_paths::TestDataDir() + "/shown-padding-xlwt");
}

TEST(ShownText, AWidthFitsGeneralAndMarksWhatDoesNotFit) {
  // Excel's General in a column six characters wide: fewer decimals, then
  // scientific; a formatted number or date too wide shows ######.
  Book b(testing_paths::TestDataDir() + "/shown-board.xls");
  ASSERT_EQ(b.result, 1);
  const struct {
    int sheet, row, col;
    const char* text;
  } cases[] = {
      {3, 4, 1, "3.1416"}, {3, 4, 2, "1E+07"},  {3, 4, 3, "0.1538"}, {3, 4, 4, "1E+06"},
      {3, 5, 2, "-3.142"}, {3, 5, 3, "123456"}, {3, 5, 4, "1E-05"},  {3, 6, 1, "1E+20"},
      {3, 6, 2, "-1E-04"}, {3, 6, 3, "1E+06"},  {3, 7, 1, "0.3333"}, {3, 8, 1, "ABCDEFGH"},
      {1, 4, 1, "09:00"},  {1, 4, 2, "######"}, {1, 6, 3, "######"}, {2, 5, 1, "######"},
      {2, 5, 3, "######"}, {2, 4, 1, "1.01"},   {2, 6, 1, "55%"},    {3, 7, 3, "#DIV/0!"},
  };
  for (const auto& c : cases) {
    xls::IXLSWorksheet& sheet = *b.book->Sheets()->Item(c.sheet);
    EXPECT_EQ(xls::WideToUtf8(sheet.Cells()->Item(c.row, c.col)->Text(6)), c.text)
        << "sheet " << c.sheet << " row " << c.row << " column " << c.col;
  }
}

TEST(ShownText, ACellWithoutAValueShowsNothing) {
  Book b(testing_paths::TestDataDir() + "/shown-board.xls");
  xls::IXLSRange& cells = *b.book->Sheets()->Item(1)->Cells();
  EXPECT_EQ(cells.Item(2, 1)->Text(), u"");      // blank
  EXPECT_EQ(cells.Item(900, 30)->Text(6), u"");  // no record
}

}  // namespace
