// Workbooks saved by other spreadsheet programs (tests/data/reader-*.xls,
// made by tests/data/reader-src/make_reader_books.sh): BIFF8 by LibreOffice,
// BIFF5 by Gnumeric, read through the workbook's Open.
#include <gtest/gtest.h>

#include <cmath>

#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"

namespace {

using xls::Variant;

struct Book {
  explicit Book(const std::string& name) { result = book->Open(testing_paths::TestDataDir() + "/" + name); }
  xls::IXLSWorksheet& Sheet(int i) { return *book->Sheets()->Item(i); }
  Variant Value(int row, int col) { return Sheet(1).Cells()->Item(row, col)->Value(); }
  int32_t Align(int row, int col) { return Sheet(1).Cells()->Item(row, col)->HorizontalAlignment(); }

  xls::XLSRef<xls::TXLSWorkbook> book{new xls::TXLSWorkbook()};
  int result = 0;
};

// What both files hold in the same way.
void ExpectCommonContent(Book& b) {
  ASSERT_EQ(b.book->Sheets()->Count(), 2);
  EXPECT_EQ(b.Sheet(1).SheetName(), u"Values");
  EXPECT_EQ(b.Sheet(2).SheetName(), u"Second");
  EXPECT_EQ(b.Value(1, 1), Variant::Wide(u"Text"));
  EXPECT_EQ(b.Value(2, 1), Variant::Wide(u"alpha"));
  EXPECT_EQ(b.Value(2, 2), Variant::Double(1.5));
  EXPECT_EQ(b.Value(2, 3), Variant::Date(39448));  // 1 January 2008 under a date format
  EXPECT_EQ(b.Value(3, 1), Variant::Wide(u"=not a formula"));
  EXPECT_EQ(b.Value(3, 2), Variant::Double(-1));
  EXPECT_EQ(b.Value(3, 3), Variant::Double(0.25));
  EXPECT_EQ(b.Value(4, 1), Variant::Wide(u"right"));
  EXPECT_EQ(b.Align(4, 1), -4152);
  EXPECT_EQ(b.Align(2, 1), 1);
  EXPECT_EQ(b.Value(4, 2), Variant::Double(0.5));  // =B2+B3, computed when read
  EXPECT_EQ(b.Value(5, 1), Variant::Wide(u"merged"));
  EXPECT_TRUE(b.Sheet(1).Cells()->Item(6, 2)->MergeCells());
  EXPECT_FALSE(b.Sheet(1).Cells()->Item(5, 3)->MergeCells());
  EXPECT_EQ(b.Value(7, 1), Variant::Wide(u"noted"));
  ASSERT_NE(b.Sheet(1).CellHeap->CommentAt(6, 0), nullptr);
  const xls::TXLSPageSetup& p = b.Sheet(1).PageSetup;
  EXPECT_EQ(p.LeftHeader, u"Left part");
  EXPECT_EQ(p.CenterHeader, u"Centre part");
  EXPECT_EQ(p.RightHeader, u"Right part");
  EXPECT_EQ(p.CenterFooter, u"Foot");
  EXPECT_EQ(b.Sheet(2).Cells()->Item(1, 1)->Value(), Variant::Double(42));
}

TEST(SavedByLibreOffice, Biff8) {
  Book b("reader-lo8.xls");
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.book->FileFormat, 2);
  ExpectCommonContent(b);
  EXPECT_EQ(b.Value(2, 4), Variant::Wide(u"\u03a9\u03bc\u03ad\u03b3\u03b1 \u0416"));
  // Shared strings longer than one record, continued in CONTINUE records:
  // 8-bit and 16-bit.
  std::u16string long8, long16;
  for (int i = 0; i < 1000; ++i) long8 += u"0123456789";
  for (int i = 0; i < 2500; ++i) long16 += u"\u0416\u03a9";
  EXPECT_EQ(b.Value(3, 4), Variant::Wide(long8));
  EXPECT_EQ(b.Value(4, 4), Variant::Wide(long16));
  EXPECT_EQ(b.Sheet(1).CellHeap->CommentAt(6, 0)->Text, u"a note");
}

TEST(SavedByGnumeric, Biff5) {
  Book b("reader-gnumeric5.xls");
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.book->FileFormat, 1);
  ExpectCommonContent(b);
  // Gnumeric writes BIFF5 texts outside ASCII (and note texts) as 16-bit
  // characters under code page 1200, which the reader decodes as such.
  EXPECT_EQ(b.book->CodePage, 1200);
  EXPECT_EQ(b.Value(2, 4), Variant::Wide(u"\u03a9\u03bc\u03ad\u03b3\u03b1 \u0416"));
  EXPECT_EQ(b.Sheet(1).CellHeap->CommentAt(6, 0)->Text, u"a note");
  // Its LABEL records longer than one record body are cut, and skipped.
  EXPECT_TRUE(b.Value(3, 4).IsNull());
}

// Formulas filled down and across (stored as shared formulas), references
// to another sheet, functions the engine lacks (RANK, VLOOKUP, TEXT) and
// text results, saved by LibreOffice (BIFF8) and Gnumeric (BIFF7, BIFF8):
// every cell reads as LibreOffice shows it, and a filled cell's formula is
// its own.
TEST(Fixtures, FilledFormulasReadAsTheirProgramShowsThem) {
  // Rows 1..6 and 8 of the sheet "Fill", columns A..I; NaN: no value.
  const double n = std::nan("");
  const double numbers[][6] = {
      {7, 14, 14, 7, 101, 6},   {20, 40, 27, 27, 201, 5},  {27, 54, 34, 54, 301, 4},
      {40, 80, 47, 94, 401, 3}, {47, 94, 54, 141, 501, 2}, {60, 120, 67, 201, 601, 1},
      {n, n, n, n, n, n},       {27, 54, 41, 34, 302, n},
  };
  const char16_t* texts[][3] = {
      {u"lane 1", u"7.00", u"n7"}, {u"lane 2", u"20.00", u"n20"}, {u"lane 3", u"27.00", u"n27"}};
  const struct {
    int row, col;
    const char* text;
  } formulas[] = {
      {2, 2, "=A2*2"},         {6, 3, "=$A$1+A6"},          {6, 4, "=SUM(A$1:A6)"},
      {5, 5, "='Other'!A5+1"}, {4, 6, "=RANK(A4;A$1:A$6)"}, {8, 3, "=C1+C2"},
      {3, 9, "=\"n\"&A3"},
  };
  for (const char* file :
       {"formulas-filled.xls", "formulas-filled-gnumeric8.xls", "formulas-filled-gnumeric7.xls"}) {
    SCOPED_TRACE(file);
    Book b(file);
    ASSERT_EQ(b.result, 1);
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 6; ++c) {
        const Variant v = b.Value(r + 1, c + 1);
        if (std::isnan(numbers[r][c])) {
          EXPECT_TRUE(v.IsNull()) << r + 1 << "," << c + 1 << " " << v.Describe();
        } else {
          EXPECT_EQ(v.AsDouble(), numbers[r][c]) << r + 1 << "," << c + 1 << " " << v.Describe();
        }
      }
    }
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        const Variant v = b.Value(r + 1, c + 7);
        EXPECT_TRUE(v.IsText()) << v.Describe();
        EXPECT_EQ(v.TextAsWide(), texts[r][c]) << r + 1 << "," << c + 7;
      }
    }
    for (const auto& f : formulas) {
      EXPECT_EQ(xls::WideToUtf8(b.Sheet(1).Cells()->Item(f.row, f.col)->Formula().TextAsWide()), f.text)
          << f.row << "," << f.col;
    }
  }
}

}  // namespace
