// Boolean and error cells, the 1904 date system and BIFF5 code pages in
// workbooks saved by Gnumeric and LibreOffice (tests/data/cells-*.xls, made
// by tests/data/src/make_cells_books.sh), pinned to what those programs
// show (their stored results, as python3-xlrd reads them).
#include <gtest/gtest.h>

#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/formula/xlscalc.h"
#include "xls/model/workbook.h"

namespace {

using xls::Variant;

// Opens workbooks saved by Gnumeric and LibreOffice and compares cells of their first sheet, given
// by 1-based row and column, with values written out in the tests. Opening happens in the
// constructor body, after the member initializers, so Open's return value replaces the initial 0.
// Each test asserts that this result is 1 before it looks at a cell, since the helpers dereference
// sheets and ranges without checking them.
struct Book {
  explicit Book(const std::string& name) { result = book->Open(testing_paths::TestDataDir() + "/" + name); }
  xls::IXLSWorksheet& Sheet(int i) { return *book->Sheets()->Item(i); }
  Variant Value(int row, int col) { return Sheet(1).Cells()->Item(row, col)->Value(); }
  std::u16string Format(int row, int col) { return Sheet(1).Cells()->Item(row, col)->NumberFormat(); }

  xls::XLSRef<xls::TXLSWorkbook> book{new xls::TXLSWorkbook()};
  int result = 0;
};

TEST(SavedBooleansAndErrors, GnumericConstantsAndWhatRefersToThem) {
  for (const char* file : {"cells-boolerr-gnumeric7.xls", "cells-boolerr-gnumeric8.xls"}) {
    Book b(file);
    ASSERT_EQ(b.result, 1) << file;
    // The error codes are the BIFF ones, so 0x00 is #NULL!, an error value and not an empty cell.
    // The formula rows lean on row 4: A4 is TRUE and counts as 1 in =A4*1, while B4 is FALSE, so
    // =IF(B4,1,2) takes its last argument and gives 2.
    struct Case {
      int row, col;
      Variant value;
    } cases[] = {
        {4, 1, Variant::Boolean(true)}, {4, 2, Variant::Boolean(false)}, {4, 3, Variant::Error(0x07)},
        {4, 4, Variant::Error(0x2A)},   {6, 1, Variant::Error(0x00)},    {6, 2, Variant::Error(0x0F)},
        {6, 3, Variant::Error(0x17)},   {6, 4, Variant::Error(0x1D)},    {6, 5, Variant::Error(0x24)},
        {5, 3, Variant::Boolean(true)},  // =A4
        {7, 1, Variant::Boolean(true)},  // =1>0
        {7, 2, Variant::Double(1)},      // =A4*1
        {7, 3, Variant::Double(2)},      // =IF(B4,1,2)
    };
    for (const Case& c : cases)
      EXPECT_EQ(b.Value(c.row, c.col), c.value)
          << file << " R" << c.row << "C" << c.col << " " << b.Value(c.row, c.col).Describe();
    // =C4+1 refers to #DIV/0!, which is its value too.
    Variant v;
    // A return of 1 goes together with an error value here: the formula was evaluated, and #DIV/0!
    // arrives through v.
    EXPECT_EQ(b.book->Calculate("C4+1", v), 1) << file;
    EXPECT_EQ(v, Variant::Error(0x07)) << file;
  }
}

TEST(SavedBooleansAndErrors, AnErrorInAControlCell) {
  Book b("cells-error-d2-gnumeric8.xls");
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.Value(2, 4), Variant::Error(0x2A));
}

TEST(SavedBooleansAndErrors, LibreOfficeFormulaResults) {
  Book b("cells-boolerr-lo.xls");
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.Value(4, 1), Variant::Boolean(true));   // =1>0
  EXPECT_EQ(b.Value(4, 2), Variant::Boolean(false));  // =1<0
  EXPECT_EQ(b.Value(5, 2), Variant::Boolean(true));   // =A4
  EXPECT_EQ(b.Value(5, 4), Variant::Double(2));       // =IF(B4;1;2)
}

TEST(SavedDates, LibreOffice1904Workbook) {
  Book b("cells-1904-lo.xls");
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.book->DateMode1904, 1);
  // The two date systems lie 1462 days apart, and dates read as serials of the 1900 system: 37986
  // + 1462 = 39448.
  EXPECT_EQ(b.Value(4, 1), Variant::Date(39448));  // 01.01.2008, stored as 37986
  EXPECT_EQ(b.Value(4, 2), Variant::Date(39449));  // =A4+1
  // A bare time stays unshifted; adding the 1462 days would turn 0.5 into 1462.5.
  EXPECT_EQ(b.Value(4, 3), Variant::Date(0.5));    // 12:00
  EXPECT_EQ(b.Value(4, 4), Variant::Double(100));
  EXPECT_EQ(b.Value(5, 1), Variant::Date(46377.770833333336));     // 21.12.2026 18:30
  // The shift cancels out in a difference of two dates, 46377.7708 - 39448 = 6929.7708, so the
  // result must not be moved by 1462 again.
  EXPECT_NEAR(b.Value(5, 2).AsDouble(), 6929.770833333336, 1e-9);  // =A5-A4, a plain number
  EXPECT_EQ(b.Value(5, 2).Type(), xls::varDouble);
  EXPECT_EQ(b.Value(5, 3), Variant::Date(1463));                    // 02.01.1904, stored as 1
  EXPECT_NEAR(b.Value(5, 4).AsDouble(), 46378.270833333336, 1e-9);  // =A5+C4
}

TEST(SavedCodePages, GnumericBiff5CentralEuropean) {
  Book b("cells-cp1250-gnumeric7.xls");
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.book->CodePage, 1250);
  // Sheet names and number formats are 8-bit text in BIFF5 too, so they depend on the code page
  // just as cell texts do. Byte 0xE8, for example, is U+010D in 1250 but U+00E8 in 1252.
  EXPECT_EQ(b.Sheet(1).SheetName(), u"V\u00FDsledky");
  EXPECT_EQ(b.Value(4, 1), Variant::Wide(u"\u017Dlu\u0165ou\u010Dk\u00FD k\u016F\u0148"));
  EXPECT_EQ(b.Value(4, 2), Variant::Wide(u"\u0141\u00F3d\u017A"));
  EXPECT_EQ(b.Value(5, 1), Variant::Wide(u"P\u0159\u00EDli\u0161"));
  EXPECT_EQ(b.Value(5, 2), Variant::Wide(u"\u0150\u0170 \u0151\u0171"));
  EXPECT_EQ(b.Value(4, 4).TextAsWide(), u"V\u00FDhra");  // ="Výhra"
  EXPECT_EQ(b.Format(5, 3), u"0.00\" K\u010D\"");
}

TEST(SavedCodePages, GnumericBiff5Cyrillic) {
  Book b("cells-cp1251-gnumeric7.xls");
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.book->CodePage, 1251);
  EXPECT_EQ(b.Value(4, 1), Variant::Wide(u"\u041F\u041E\u0411\u0415\u0414\u0410"));  // ПОБЕДА
  EXPECT_EQ(b.Value(4, 2), Variant::Wide(u"\u0421\u0447\u0451\u0442"));              // Счёт
  // U+0401 sits at 0xA8 in code page 1251, apart from the unbroken run of the other capitals from
  // 0xC0, so an offset from that run would miss it.
  EXPECT_EQ(b.Value(5, 1), Variant::Wide(u"\u0401\u043B\u043A\u0430"));              // Ёлка
  EXPECT_EQ(b.Value(5, 4), Variant::Wide(u"\u041F\u041E\u0411\u0415\u0414\u0410"));  // =A4
  EXPECT_EQ(b.Format(5, 3), u"0.00\" \u0440\u0443\u0431.\"");
  EXPECT_EQ(b.Sheet(1).SheetName(), u"\u0422\u0430\u0431\u043b\u043e");  // Табло
}

}  // namespace
