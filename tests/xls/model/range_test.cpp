#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xls/base/text.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsxf.h"

namespace xls {
namespace {

// One workbook with one sheet; cells addressed 1-based as the application
// does.
class RangeTest : public ::testing::Test {
 protected:
  RangeTest() : ref_(book_), sheet_(*book_->Sheets()->Add()) {}

  XLSRef<IXLSRange> At(int32_t row, int32_t col) { return sheet_.Cells()->Item(row, col); }
  void Set(int32_t row, int32_t col, const Variant& v) { At(row, col)->SetValue(v); }
  Variant Get(int32_t row, int32_t col) { return At(row, col)->Value(); }
  TXLSCellHeap& Heap() { return *sheet_.CellHeap; }
  TXLSXFList& XFs() { return *book_->XFList; }
  // A new cell format: the default one with another number format.
  int32_t FormatXF(std::u16string_view text) {
    const int32_t id = XFs().NumFormats().Add(text);
    return XFs().ChangeNumberFormat(0, false, id);
  }
  // A new cell format whose alignment byte is `byte`.
  int32_t AlignmentXF(int byte) {
    std::u16string key(TXLSXFList::kDefaultCellKey);
    key.replace(13, 2, HexDigits(static_cast<uint32_t>(byte), 2));
    key.replace(41, 2, u"04");  // the XF's own alignment
    return XFs().Replace(0, key);
  }

  TXLSWorkbook* book_ = new TXLSWorkbook;
  XLSRef<IXLSWorkbook> ref_;
  IXLSWorksheet& sheet_;
};

Variant Text(const char16_t* s) { return Variant::Wide(s); }

// --- reading -----------------------------------------------------------------

TEST_F(RangeTest, ValueOfEveryStoredKind) {
  struct Case {
    const char* what;
    Variant stored;
    Variant read;
  };
  const std::vector<Case> cases = {
      {"null: blank cell", Variant::Null(), Variant::Null()},
      {"empty: blank cell", Variant(), Variant::Null()},
      {"wide text", Text(u"abc"), Text(u"abc")},
      {"8-bit text becomes wide", Variant::Ansi("caf\xE9"), Text(u"caf\u00e9")},
      {"double", Variant::Double(2.5), Variant::Double(2.5)},
      {"16-bit integer", Variant::Smallint(-3), Variant::Double(-3)},
      {"32-bit integer", Variant::Integer(70000), Variant::Double(70000)},
      {"single", Variant::Single(0.5f), Variant::Double(0.5)},
      {"currency", Variant::Currency(25000), Variant::Double(2.5)},
      {"byte", Variant::Byte(200), Variant::Double(200)},
      {"64-bit integer", Variant::Int64(1), Variant::Double(1)},
      {"date", Variant::Date(39448.25), Variant::Date(39448.25)},
      {"formula", Text(u"=1+2"), Variant::Double(3)},
      {"formula text result", Text(u"=\"a\"&\"b\""), Text(u"ab")},
      {"formula text of any characters", Text(u"=\"\u041f\u041e\u0411\u0415\u0414\u0410\"&\" bod\u016f\""),
       Text(u"\u041f\u041e\u0411\u0415\u0414\u0410 bod\u016f")},
      {"formula of an error value", Text(u"=1/0"), Variant::Error(ecDiv0)},
      {"formula of a blank cell", Text(u"=E9"), Variant::Double(0)},
      {"circular formula", Text(u"=A1"), Variant::Null()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(1, 1, c.stored);
    const Variant v = Get(1, 1);
    EXPECT_EQ(v, c.read) << v.Describe();
  }
  EXPECT_TRUE(Get(5, 5).IsNull());            // never written
  EXPECT_EQ(Heap().FindCell(4, 4), nullptr);  // and reading made no record
}

// A text read from a cell shares the store's text instead of copying it;
// the value must not notice: it stays whole after the cell is overwritten,
// the store frees the entry and reuses its index, and after the workbook
// itself is gone.
TEST_F(RangeTest, ATextValueOutlivesItsCellAndItsWorkbook) {
  const std::u16string text = u"a text long enough to need storage of its own";
  Set(1, 1, Text(text.c_str()));
  Set(2, 1, Text(text.c_str()));  // the same entry of the store
  Set(3, 1, Text(u""));
  const Variant read = Get(1, 1);
  const Variant copy = read;
  EXPECT_EQ(Get(3, 1), Text(u""));

  Set(1, 1, Variant::Double(1));
  Set(2, 1, Variant::Double(2));
  Set(3, 1, Variant::Double(3));
  EXPECT_EQ(book_->StringTable->UniqueCount(), 0);
  Set(4, 1, Text(u"another text, in the index just freed"));
  EXPECT_EQ(read, Text(text.c_str())) << read.Describe();
  EXPECT_EQ(read.WideText(), text);
  EXPECT_EQ(copy, read);
  EXPECT_EQ(Get(4, 1), Text(u"another text, in the index just freed"));

  Variant kept;
  {
    XLSRef<TXLSWorkbook> other(new TXLSWorkbook);
    IXLSWorksheet& sheet = *other->Sheets()->Add();
    sheet.Cells()->Item(1, 1)->SetValue(Text(text.c_str()));
    kept = sheet.Cells()->Item(1, 1)->Value();
  }
  EXPECT_EQ(kept, Text(text.c_str())) << kept.Describe();
}

TEST_F(RangeTest, FormulaGivesTextForFormulaCellsOnly) {
  Set(1, 1, Text(u"=SUM(B1:B3)"));
  Set(1, 2, Variant::Double(39448));
  sheet_.SetCellFormat(0, 1, FormatXF(u"M/D/YY"));
  EXPECT_EQ(At(1, 1)->Formula(), Text(u"=SUM(B1:B3)"));
  EXPECT_EQ(At(1, 2)->Formula(), Variant::Double(39448));  // no date rule
  EXPECT_EQ(At(1, 2)->Value(), Variant::Date(39448));
  EXPECT_TRUE(At(1, 3)->Formula().IsNull());
  const Variant block = sheet_.Range(1, 1, 1, 2)->Formula();
  ASSERT_TRUE(block.IsArray());
  EXPECT_EQ(block.Array()->At(0, 0), Text(u"=SUM(B1:B3)"));
  EXPECT_EQ(block.Array()->At(0, 1), Variant::Double(39448));
  // The formula's text keeps every character it was written with.
  const char16_t* any = u"=IF(B1=\"\u00c9t\u00e9\";\"\u041f\u041e\u0411\u0415\u0414\u0410 \U0001F600\";\"\")";
  Set(2, 1, Text(any));
  EXPECT_EQ(At(2, 1)->Formula(), Text(any));
}

TEST_F(RangeTest, DateRuleForNumbersAndFormulaResults) {
  struct Case {
    const char16_t* format;
    bool date;
  };
  const Case cases[] = {
      {u"General", false}, {u"0.00", false}, {u"#,##0", false},
      {u"D-MMM", true},    {u"h:mm", true},  {u"M/D/YY", true},
  };
  int32_t row = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.format));
    const int32_t xf = FormatXF(c.format);
    Set(row, 1, Variant::Double(39448));  // 1 January 2008, in either date system
    Set(row, 2, Text(u"=39000+448"));
    Set(row, 3, Text(u"=1/0"));
    for (int32_t col = 1; col <= 3; ++col) sheet_.SetCellFormat(row - 1, col - 1, xf);
    const Variant expected = c.date ? Variant::Date(39448) : Variant::Double(39448);
    EXPECT_EQ(Get(row, 1), expected);
    EXPECT_EQ(Get(row, 2), expected);
    EXPECT_EQ(Get(row, 3), Variant::Error(ecDiv0));  // the date rule leaves an error alone
    ++row;
  }
  // A column's format counts for cells without one of their own.
  sheet_.ColumnInfo->SetColumnXF(4, FormatXF(u"D-MMM"));
  Set(1, 5, Variant::Double(2));
  EXPECT_EQ(Get(1, 5), Variant::Date(2));
}

TEST_F(RangeTest, BlockValueIsATwoDimensionalArray) {
  Set(1, 1, Variant::Double(1));
  Set(2, 1, Text(u"a2"));
  Set(2, 2, Variant::Double(39448));
  sheet_.SetCellFormat(1, 1, FormatXF(u"M/D/YY"));
  const Variant v = sheet_.Range(u"A1", u"B2")->Value();
  ASSERT_EQ(v.Type(), varVariantArray);
  const VariantArray& a = *v.Array();
  EXPECT_EQ(a.low1, 0);
  EXPECT_EQ(a.high1, 1);
  EXPECT_EQ(a.low2, 0);
  EXPECT_EQ(a.high2, 1);
  EXPECT_EQ(a.At(0, 0), Variant::Double(1));
  EXPECT_TRUE(a.At(0, 1).IsNull());
  EXPECT_EQ(a.At(1, 0), Text(u"a2"));
  EXPECT_EQ(a.At(1, 1), Variant::Date(39448));
}

TEST_F(RangeTest, ItemBounds) {
  IXLSRange* cells = sheet_.Cells();
  struct Case {
    int32_t row, col;
    bool exists;
    int32_t first_row, first_col;
  };
  const Case cases[] = {
      {1, 1, true, 1, 1},    {4, 1, true, 4, 1},          {65536, 256, true, 65536, 256},
      {0, 1, false, 0, 0},   {1, 0, false, 0, 0},         {65537, 1, false, 0, 0},
      {1, 257, false, 0, 0}, {INT32_MAX, 1, false, 0, 0}, {INT32_MIN, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    XLSRef<IXLSRange> r = cells->Item(c.row, c.col);
    ASSERT_EQ(static_cast<bool>(r), c.exists);
    if (!r) continue;
    EXPECT_EQ(r->Row(), c.first_row);
    EXPECT_EQ(r->Column(), c.first_col);
    EXPECT_EQ(r->Count(), 1);
  }
  // Relative to the range, and free to leave it.
  XLSRef<IXLSRange> b2 = sheet_.Range(2, 2, 3, 3);
  EXPECT_EQ(b2->Item(1, 1)->Row(), 2);
  EXPECT_EQ(b2->Item(5, 4)->Column(), 5);
  EXPECT_EQ(b2->Item(0, 0)->Row(), 1);  // A1
  EXPECT_FALSE(b2->Item(-1, 1));
}

// --- writing -----------------------------------------------------------------

TEST_F(RangeTest, StoringText) {
  struct Case {
    const char16_t* stored;
    Variant read;
    CellKind kind;
  };
  const Case cases[] = {
      {u"'=A1", Text(u"=A1"), ckString},  // apostrophe: text, formula or not
      {u"'abc", Text(u"abc"), ckString},
      {u"''", Text(u"'"), ckString},
      {u"=SUM(", Text(u"=SUM("), ckString},  // does not compile: kept whole
      {u"=", Text(u"="), ckString},
      {u"", Text(u""), ckString},  // empty text is text, not Null
      {u"=2*3", Variant::Double(6), ckFormula},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.stored));
    Set(1, 1, Text(c.stored));
    EXPECT_EQ(Get(1, 1), c.read);
    EXPECT_EQ(Heap().FindCell(0, 0)->Kind(), c.kind);
  }
  // Every replaced text went back to the string store.
  Set(1, 1, Variant::Null());
  EXPECT_EQ(book_->StringTable->UniqueCount(), 0);
}

TEST_F(RangeTest, ValuesWithoutACellKindAreDropped) {
  Set(1, 1, Variant::Double(4));
  Set(1, 1, Variant::Boolean(true));  // a number stays
  EXPECT_EQ(Get(1, 1), Variant::Double(4));
  Set(1, 2, Text(u"text"));
  Set(1, 2, Variant::Boolean(true));  // a text is cleared first
  EXPECT_TRUE(Get(1, 2).IsNull());
  EXPECT_EQ(book_->StringTable->UniqueCount(), 0);
  Set(1, 3, Text(u"=1+1"));
  Set(1, 3, Variant::Error(7));
  EXPECT_TRUE(Get(1, 3).IsNull());
  EXPECT_EQ(Heap().FindCell(0, 2)->Kind(), ckEmpty);
}

TEST_F(RangeTest, StoringArrays) {
  auto row_of = [&](int32_t row, int32_t cols) {
    std::vector<Variant> out;
    for (int32_t col = 1; col <= cols; ++col) out.push_back(Get(row, col));
    return out;
  };
  const Variant na = Text(u"#N/D");

  Variant three = Variant::Array1D(1, 3);  // bounds 1..3
  for (int32_t i = 1; i <= 3; ++i) three.Array()->At(i, 0) = Variant::Double(i * 10);
  sheet_.Range(1, 1, 2, 5)->SetValue(three);
  const std::vector<Variant> expected = {Variant::Double(10), Variant::Double(20), Variant::Double(30), na,
                                         na};
  EXPECT_EQ(row_of(1, 5), expected);
  EXPECT_EQ(row_of(2, 5), expected);

  Variant one = Variant::Array1D(0, 0);
  one.Array()->At(0, 0) = Text(u"x");
  sheet_.Range(4, 1, 5, 3)->SetValue(one);
  EXPECT_EQ(row_of(4, 3), std::vector<Variant>(3, Text(u"x")));
  EXPECT_EQ(row_of(5, 3), std::vector<Variant>(3, Text(u"x")));

  // Two dimensions with bounds that do not start at 0: rows 1..2 x 5..6.
  Variant square = Variant::Array2D(1, 2, 5, 6);
  square.Array()->At(1, 5) = Variant::Double(1);
  square.Array()->At(1, 6) = Variant::Double(2);
  square.Array()->At(2, 5) = Variant::Double(3);
  square.Array()->At(2, 6) = Variant::Double(4);
  sheet_.Range(7, 1, 9, 3)->SetValue(square);
  EXPECT_EQ(row_of(7, 3), (std::vector<Variant>{Variant::Double(1), Variant::Double(2), na}));
  EXPECT_EQ(row_of(8, 3), (std::vector<Variant>{Variant::Double(3), Variant::Double(4), na}));
  EXPECT_EQ(row_of(9, 3), (std::vector<Variant>{na, na, na}));

  // One row of two dimensions repeats down the range.
  Variant line = Variant::Array2D(0, 0, 0, 1);
  line.Array()->At(0, 0) = Variant::Double(5);
  line.Array()->At(0, 1) = Variant::Double(6);
  sheet_.Range(11, 1, 12, 3)->SetValue(line);
  EXPECT_EQ(row_of(12, 3), (std::vector<Variant>{Variant::Double(5), Variant::Double(6), na}));

  // More than two dimensions: nothing is stored and the stamp stays.
  Variant cube = Variant::Array2D(0, 0, 0, 0);
  cube.Array()->dims = 3;
  const int32_t stamp = book_->ChangeStamp;
  sheet_.Range(14, 1, 14, 1)->SetValue(cube);
  EXPECT_EQ(book_->ChangeStamp, stamp);
  EXPECT_EQ(Heap().FindCell(13, 0), nullptr);
}

TEST_F(RangeTest, WritesInvalidateFormulaResults) {
  Set(1, 1, Variant::Double(1));
  Set(1, 2, Text(u"=A1*2"));
  EXPECT_EQ(Get(1, 2), Variant::Double(2));
  const int32_t stamp = book_->ChangeStamp;
  Set(1, 1, Variant::Double(5));
  EXPECT_EQ(book_->ChangeStamp, stamp + 1);
  EXPECT_EQ(Get(1, 2), Variant::Double(10));
}

// --- alignment and number format ------------------------------------------

TEST_F(RangeTest, AlignmentConstants) {
  EXPECT_EQ(At(1, 1)->HorizontalAlignment(), 1);    // XF 15: general
  EXPECT_EQ(At(1, 1)->VerticalAlignment(), -4107);  // and bottom
  EXPECT_EQ(At(1, 1)->NumberFormat(), u"General");

  const int32_t horizontal[8] = {1, -4131, -4108, -4152, 5, -4130, 7, -4117};
  for (int code = 0; code < 8; ++code) {
    sheet_.SetCellFormat(0, 0, AlignmentXF(code));
    EXPECT_EQ(At(1, 1)->HorizontalAlignment(), horizontal[code]) << code;
  }
  const int32_t vertical[8] = {-4160, -4108, -4107, -4130, -4117, 0, 0, 0};
  for (int code = 0; code < 8; ++code) {
    sheet_.SetCellFormat(0, 0, AlignmentXF(code << 4));
    EXPECT_EQ(At(1, 1)->VerticalAlignment(), vertical[code]) << code;
  }
  sheet_.SetCellFormat(0, 0, AlignmentXF(0x23));  // right, bottom
  EXPECT_EQ(At(1, 1)->HorizontalAlignment(), -4152);
  EXPECT_EQ(At(1, 1)->VerticalAlignment(), -4107);
  // Only the top-left cell counts.
  EXPECT_EQ(sheet_.Range(1, 1, 3, 3)->HorizontalAlignment(), -4152);
  EXPECT_EQ(sheet_.Range(1, 2, 3, 3)->HorizontalAlignment(), 1);
}

TEST_F(RangeTest, SetHorizontalAlignmentRoundTrips) {
  for (int32_t constant : {1, -4131, -4108, -4152, 5, -4130, 7, -4117}) {
    At(2, 2)->SetHorizontalAlignment(constant);
    EXPECT_EQ(At(2, 2)->HorizontalAlignment(), constant);
  }
  At(2, 2)->SetHorizontalAlignment(-4152);
  for (int32_t unknown : {0, 2, -4160, 99}) {
    At(2, 2)->SetHorizontalAlignment(unknown);
    EXPECT_EQ(At(2, 2)->HorizontalAlignment(), -4152) << unknown;
  }
  // The change keeps the other attributes: a date cell stays a date cell.
  Set(3, 3, Variant::Double(39448));
  sheet_.SetCellFormat(2, 2, FormatXF(u"M/D/YY"));
  At(3, 3)->SetHorizontalAlignment(-4108);
  EXPECT_EQ(At(3, 3)->HorizontalAlignment(), -4108);
  EXPECT_EQ(At(3, 3)->NumberFormat(), u"M/D/YY");
  EXPECT_EQ(Get(3, 3), Variant::Date(39448));
}

TEST_F(RangeTest, AlignmentOfBlocksColumnsAndRows) {
  // A block: every cell, with records made for it, covered cells skipped.
  sheet_.Range(1, 1, 1, 2)->Merge(Variant());
  sheet_.Range(1, 1, 2, 3)->SetHorizontalAlignment(-4131);
  EXPECT_EQ(At(2, 3)->HorizontalAlignment(), -4131);
  EXPECT_EQ(At(1, 2)->HorizontalAlignment(), 1);  // covered by A1:B1
  EXPECT_EQ(At(3, 1)->HorizontalAlignment(), 1);

  // Whole columns: the column's format and the cells that exist there.
  Set(5, 5, Variant::Double(1));
  sheet_.SetCellFormat(4, 4, FormatXF(u"0.00"));
  At(1, 5)->EntireColumn()->SetHorizontalAlignment(-4152);
  EXPECT_EQ(At(5, 5)->HorizontalAlignment(), -4152);
  EXPECT_EQ(At(5, 5)->NumberFormat(), u"0.00");
  EXPECT_EQ(At(60000, 5)->HorizontalAlignment(), -4152);
  EXPECT_EQ(Heap().FindCell(59999, 4), nullptr);
  EXPECT_EQ(At(60000, 6)->HorizontalAlignment(), 1);

  // Whole rows: the row's format, and records for the cells of columns that
  // have a format of their own (the column's would hide the row's).
  At(8, 1)->EntireRow()->SetHorizontalAlignment(-4108);
  EXPECT_EQ(At(8, 1)->HorizontalAlignment(), -4108);
  EXPECT_EQ(At(8, 5)->HorizontalAlignment(), -4108);
  ASSERT_NE(Heap().FindCell(7, 4), nullptr);
  EXPECT_EQ(At(8, 200)->HorizontalAlignment(), -4108);
  EXPECT_EQ(At(9, 1)->HorizontalAlignment(), 1);
}

// --- merging -----------------------------------------------------------------

TEST_F(RangeTest, MergeGrowsOverCrossingAreas) {
  Set(2, 2, Text(u"anchor"));
  Set(3, 3, Variant::Double(9));
  sheet_.Range(u"C3", u"D4")->Merge(Variant());
  XLSRef<IXLSRange> b2 = sheet_.Range(u"B2", u"C3");
  b2->Merge(Variant());
  EXPECT_EQ(b2->Row(), 2);  // the range object itself grew to B2:D4
  EXPECT_EQ(b2->Column(), 2);
  EXPECT_EQ(b2->Count(), 9);
  EXPECT_TRUE(b2->MergeCells());
  EXPECT_EQ(Get(2, 2), Text(u"anchor"));  // the anchor keeps its value
  EXPECT_TRUE(Get(3, 3).IsNull());        // the others lose theirs
  Set(4, 4, Variant::Double(1));          // and ignore new ones
  EXPECT_TRUE(Get(4, 4).IsNull());

  XLSRef<IXLSRange> area = At(3, 4)->MergeArea();
  EXPECT_EQ(area->Row(), 2);
  EXPECT_EQ(area->Column(), 2);
  EXPECT_EQ(area->Count(), 9);
  EXPECT_TRUE(sheet_.Range(3, 3, 4, 4)->MergeCells());
  EXPECT_FALSE(sheet_.Range(3, 3, 5, 4)->MergeCells());  // reaches out of it
  EXPECT_FALSE(At(6, 6)->MergeCells());
  XLSRef<IXLSRange> lone = At(6, 6);
  EXPECT_EQ(lone->MergeArea(), lone);  // not merged: the range itself

  At(4, 4)->UnMerge();  // any cell of the area undoes all of it
  EXPECT_FALSE(b2->MergeCells());
  EXPECT_TRUE(Get(3, 3).IsNull());  // values are not restored
  Set(4, 4, Variant::Double(1));
  EXPECT_EQ(Get(4, 4), Variant::Double(1));
}

TEST_F(RangeTest, MergeAcrossAndTheAcrossArgument) {
  struct Case {
    const char* what;
    Variant across;
    bool by_rows;
  };
  const std::vector<Case> cases = {
      {"missing", Variant(), false},          {"False", Variant::Boolean(false), false},
      {"True", Variant::Boolean(true), true}, {"1", Variant::Integer(1), true},
      {"0", Variant::Integer(0), false},      {"-1 equals True", Variant::Integer(-1), true},
      {"-2", Variant::Integer(-2), false},    {"0.5", Variant::Double(0.5), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XLSRef<IXLSRange> block = sheet_.Range(u"B2", u"D4");
    block->UnMerge();
    block->Merge(c.across);
    XLSRef<IXLSRange> area = At(3, 3)->MergeArea();
    EXPECT_EQ(area->Row(), c.by_rows ? 3 : 2);
    EXPECT_EQ(area->Count(), c.by_rows ? 3 : 9);
    EXPECT_EQ(block->MergeCells(), !c.by_rows);
  }
  XLSRef<IXLSRange> block = sheet_.Range(u"F1", u"G2");
  block->SetMergeCells(true);
  EXPECT_TRUE(block->MergeCells());
  block->SetMergeCells(false);
  EXPECT_FALSE(block->MergeCells());
}

// A MERGEDCELLS record of ten bytes can name the whole sheet; the model must
// not pay for every position of it.
TEST_F(RangeTest, MergingTheWholeSheetStaysSmall) {
  Set(1, 1, Text(u"top-left"));
  sheet_.Cells()->Merge(Variant());
  EXPECT_TRUE(Get(2, 2).IsNull());
  Set(2, 2, Variant::Double(5));  // covered: ignored
  EXPECT_TRUE(Get(2, 2).IsNull());
  EXPECT_EQ(Get(1, 1), Text(u"top-left"));
  EXPECT_TRUE(At(65536, 256)->MergeCells());
  EXPECT_LE(Heap().RecordCount(), 4u);
  EXPECT_LT(Heap().MemoryUsage(), 1u << 20);
  sheet_.Cells()->UnMerge();
  Set(2, 2, Variant::Double(5));
  EXPECT_EQ(Get(2, 2), Variant::Double(5));
}

// --- geometry ----------------------------------------------------------------

TEST_F(RangeTest, EntireRowsColumnsAndOffset) {
  XLSRef<IXLSRange> block = sheet_.Range(u"B3", u"C5");
  EXPECT_EQ(block->Row(), 3);
  EXPECT_EQ(block->Column(), 2);
  EXPECT_EQ(block->Count(), 6);
  XLSRef<IXLSRange> rows = block->EntireRow();
  EXPECT_EQ(rows->Row(), 3);
  EXPECT_EQ(rows->Column(), 1);
  EXPECT_EQ(rows->Count(), 3 * 256);
  XLSRef<IXLSRange> cols = block->EntireColumn();
  EXPECT_EQ(cols->Row(), 1);
  EXPECT_EQ(cols->Column(), 2);
  EXPECT_EQ(cols->Count(), 2 * 65536);

  XLSRef<IXLSRange> first = block->Offset(1, 2);
  EXPECT_EQ(first->Row(), 4);
  EXPECT_EQ(first->Column(), 4);
  EXPECT_EQ(first->Count(), 6);
  XLSRef<IXLSRange> second = block->Offset(-2, 0);
  EXPECT_EQ(second, first);             // the one offset range of `block`
  EXPECT_EQ(first->Row(), 1);           // which moved
  EXPECT_FALSE(block->Offset(-3, 0));   // off the top
  EXPECT_FALSE(block->Offset(0, 255));  // off the right
  EXPECT_EQ(first->Row(), 1);           // a refused move moves nothing
  EXPECT_EQ(sheet_.Cells()->Count(), 65536 * 256);
}

TEST_F(RangeTest, AddressesInA1Form) {
  struct Case {
    const char16_t* text;
    bool valid;
    int32_t row, col;  // 0-based
  };
  const Case cases[] = {
      {u"A1", true, 0, 0},    {u"b2", true, 1, 1},  {u"IV65536", true, 65535, 255}, {u"Z10", true, 9, 25},
      {u"AA1", true, 0, 26},  {u"A", false, 0, 0},  {u"A0", false, 0, 0},           {u"A65537", false, 0, 0},
      {u"IW1", false, 0, 0},  {u"1A", false, 0, 0}, {u"A1x", false, 0, 0},          {u"A-1", false, 0, 0},
      {u"AAA1", false, 0, 0}, {u"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    int32_t row = -7, col = -7;
    EXPECT_EQ(TXLSRange::ParseA1(c.text, row, col), c.valid);
    if (c.valid) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(col, c.col);
    }
  }
  // An invalid first address leaves A1:A1; an invalid second one leaves its
  // corner at A1.
  XLSRef<IXLSRange> r = sheet_.Range(u"x", u"C3");
  EXPECT_EQ(r->Count(), 1);
  r = sheet_.Range(u"B2", u"C3");
  EXPECT_EQ(r->Count(), 4);
  r = sheet_.Range(u"B2", u"?");
  EXPECT_EQ(r->Row(), 1);
  EXPECT_EQ(r->Count(), 4);  // A1:B2
}

// --- what the reader hands over ---------------------------------------------

TEST_F(RangeTest, SelectWidensOverMergedAreas) {
  sheet_.Range(u"C3", u"D4")->Merge(Variant());
  sheet_.Range(u"A1", u"C3")->Select();
  ASSERT_TRUE(sheet_.Selection);
  EXPECT_EQ(sheet_.Selection->Row(), 1);
  EXPECT_EQ(sheet_.Selection->Count(), 16);  // A1:D4
}

TEST_F(RangeTest, CommentsOnTheTopLeftCell) {
  sheet_.Range(u"B2", u"C3")->AddComment(u"first");
  sheet_.Range(u"B2", u"B2")->AddComment(u"second");
  const TXLSComment* comment = Heap().CommentAt(1, 1);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->Text, u"second");
  EXPECT_EQ(Heap().CommentAt(2, 2), nullptr);
  EXPECT_TRUE(Get(2, 2).IsNull());  // a comment is no value
}

}  // namespace
}  // namespace xls
