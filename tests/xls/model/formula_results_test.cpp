// Formula cells read from a file: the results the file stores with them,
// and shared formulas, whose cells hold only a reference to the formula.
#include <gtest/gtest.h>

#include <string>

#include "support/biff_builder.h"
#include "xls/base/text.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread.h"

namespace {

using namespace biff_test;
using xls::Variant;

struct Opened {
  xls::XLSRef<xls::TXLSWorkbook> book{new xls::TXLSWorkbook()};
  int result = 0;

  xls::XLSRef<xls::IXLSRange> Cell(int row, int col) {
    return book->Sheets()->Item(1)->Cells()->Item(row, col);
  }
  Variant Value(int row, int col) { return Cell(row, col)->Value(); }
  std::string Text(int row, int col) { return xls::WideToUtf8(Cell(row, col)->Formula().TextAsWide()); }
};

Opened Open(const Stream& cells, uint16_t version = kBiff8) {
  Stream s;
  s.Bof(version, kGlobals).RawBytes(FormatTables(version).bytes());
  s.BoundSheet(u"S1", 0, version == kBiff8).Eof();
  s.Bof(version, kWorksheet).RawBytes(cells.bytes()).Eof();
  const Bytes file = Compound(s.bytes());
  Opened o;
  o.result = xls::ReadWorkbookBytes(*o.book, file.data(), file.size(), nullptr);
  return o;
}

// The 8 result bytes of a FORMULA: a number, or a marked special result.
Bytes Stored(double v) { return Body().F64(v); }
Bytes Marked(uint8_t type, uint8_t value) { return {type, 0, value, 0, 0, 0, 0xFF, 0xFF}; }
const Bytes kTextFollows = Marked(0, 0);

Body FormulaRecord(uint16_t row, uint16_t col, const Bytes& result, const Bytes& tokens) {
  return Body().U16(row).U16(col).U16(15).Raw(result).U16(0).U32(0).U16(uint32_t(tokens.size())).Raw(tokens);
}
Bytes Exp(uint16_t row, uint16_t col) { return Body().U8(0x01).U16(row).U16(col); }
Bytes Int(uint16_t v) { return Body().U8(0x1E).U16(v); }
// Value-class reference to a cell, absolute (BIFF8).
Bytes Ref(uint16_t row, uint8_t col) { return Body().U8(0x44).U16(row).U16(col); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
const Bytes kAdd = {0x03};
const Bytes kMinus = {0x13};
const Bytes kDivide = {0x06};

// Whenever the engine has no value of its own for a formula read from a
// file, the cell gives the result the file stored; where the engine has
// one, that wins. Formulas referring to a fallback compute from it.
TEST(StoredResults, StandInWhereTheEngineHasNoValue) {
  const Bytes call = Cat({Ref(0, 0), Body().U8(0x42).U8(1).U16(150)});  // CALL($A$1), never computed
  const Bytes name = Body().U8(0x23).U32(1).U16(0);                     // a defined name
  Stream cells;
  cells.Number(0, 0, 15, 4);
  cells.Record(0x0006, FormulaRecord(1, 0, Stored(99), Int(7)));     // =7
  cells.Record(0x0006, FormulaRecord(2, 0, Stored(2), call));        // A3
  cells.Record(0x0006, FormulaRecord(3, 0, Stored(5), name));        // A4
  cells.Record(0x0006, FormulaRecord(4, 0, Stored(0), Ref(20, 0)));  // =$A$21, blank
  cells.Record(0x0006, FormulaRecord(5, 0, Marked(1, 1),
                                     Cat({Int(1), kMinus, Body().U8(0x41).U16(20)})));  // SQRT(-1) is #NUM!
  cells.Record(0x0006, FormulaRecord(6, 0, Marked(2, 0x07), Cat({Int(1), Int(0), kDivide})));  // =1/0
  cells.Record(0x0006, FormulaRecord(7, 0, kTextFollows, name));
  cells.Record(0x0207, Body().Str16(u"Lane", false));
  cells.Record(0x0006, FormulaRecord(8, 0, Stored(0), Cat({Ref(2, 0), Int(1), kAdd})));    // =$A$3+1
  cells.Record(0x0006, FormulaRecord(9, 0, Marked(3, 0), name));                           // empty text
  cells.Record(0x0006, FormulaRecord(10, 0, Stored(1), Cat({Ref(11, 0), Int(1), kAdd})));  // a cycle
  cells.Record(0x0006, FormulaRecord(11, 0, Stored(2), Cat({Ref(10, 0), Int(1), kAdd})));
  cells.Record(0x0006, FormulaRecord(12, 0, kTextFollows, name));  // text marker, no STRING
  // An engine error where the file has a value: the file's value. Not
  // the empty text, which writers that compute nothing store everywhere.
  cells.Record(0x0006, FormulaRecord(13, 0, Stored(4), Cat({Int(1), Int(0), kDivide})));
  cells.Record(0x0006, FormulaRecord(14, 0, Marked(3, 0), Cat({Int(1), Int(0), kDivide})));
  cells.Record(0x0006, FormulaRecord(15, 0, Marked(1, 1), call));  // TRUE stands in for #NAME?
  Opened o = Open(cells);
  ASSERT_EQ(o.result, 1);
  struct Case {
    int row;
    Variant value;
  } cases[] = {
      {2, Variant::Double(7)},      {3, Variant::Double(2)},     {4, Variant::Double(5)},
      {5, Variant::Double(0)},      {6, Variant::Boolean(true)}, {7, Variant::Error(7)},
      {8, Variant::Wide(u"Lane")},  {9, Variant::Double(3)},     {10, Variant::Wide(u"")},
      {11, Variant::Double(3)},  // A12 stops at the busy A11 and gives its stored 2
      {13, Variant::Null()},        {14, Variant::Double(4)},    {15, Variant::Error(0x07)},
      {16, Variant::Boolean(true)},
  };
  for (const Case& c : cases) {
    const Variant v = o.Value(c.row, 1);
    EXPECT_EQ(v.Type(), c.value.Type()) << c.row << ": " << v.Describe();
    EXPECT_EQ(v.Describe(), c.value.Describe()) << c.row;
  }
  EXPECT_EQ(o.Text(4, 1), "");  // known by its stored result only: no formula text

  // After the first change to the cells the file's results no longer count.
  o.Cell(1, 2)->SetValue(Variant::Double(1));
  EXPECT_EQ(o.Value(3, 1).Describe(), Variant::Error(xls::ecName).Describe());  // CALL is not computed
  EXPECT_TRUE(o.Value(8, 1).IsNull());
  EXPECT_EQ(o.Value(2, 1).AsDouble(), 7);
  EXPECT_EQ(o.Value(9, 1).Describe(), Variant::Error(xls::ecName).Describe());  // =$A$3+1 takes A3's error
}

// Shared formulas: each cell names the first cell with a ptgExp and gets
// the shared tokens taken relative to its own position, whether its
// FORMULA comes before the SHRFMLA (the first cell always does) or after.
// Rows and columns are offsets with the relative flags, absolute parts stay.
TEST(SharedFormulas, CellsGetTheFormulaAtTheirOwnPosition) {
  struct Layout {
    const char* name;
    uint16_t version;
    Bytes ref_left;  // the cell to the left: =A<row>
    Bytes sum_up;    // SUM(C$1:C<row>) from column D
  };
  const Layout layouts[] = {
      {"BIFF8", kBiff8, Body().U8(0x4C).U16(0).U16(0xC0FF),
       Body().U8(0x2D).U16(0).U16(0).U16(0x40FF).U16(0xC0FF).U8(0x19).U8(0x10).U16(0)},
      {"BIFF5", kBiff5, Body().U8(0x4C).U16(0xC000).U8(0xFF),
       Body().U8(0x2D).U16(0x4000).U16(0xC000).U8(0xFF).U8(0xFF).U8(0x19).U8(0x10).U16(0)},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    Stream cells;
    for (uint16_t r = 0; r < 4; ++r) cells.Number(r, 0, 15, 10 * (r + 1)).Number(r, 2, 15, r + 1);
    // B1:B3 =A<row>+1 (B4 lies outside the area), D1:D3 =SUM(C$1:C<row>)
    cells.Record(0x0006, FormulaRecord(0, 1, Stored(11), Exp(0, 1)));
    cells.Record(0x04BC, Body()
                             .U16(0)
                             .U16(2)
                             .U8(1)
                             .U8(1)
                             .U16(0)
                             .U16(uint32_t(l.ref_left.size() + 4))
                             .Raw(l.ref_left)
                             .Raw(Int(1))
                             .Raw(kAdd));
    cells.Record(0x0006, FormulaRecord(1, 1, Stored(21), Exp(0, 1)));
    cells.Record(0x0006, FormulaRecord(2, 1, Stored(31), Exp(0, 1)));
    cells.Record(0x0006, FormulaRecord(3, 1, Stored(-1), Exp(0, 1)));
    cells.Record(0x0006, FormulaRecord(0, 3, Stored(0), Exp(0, 3)));
    cells.Record(0x0006, FormulaRecord(1, 3, Stored(0), Exp(0, 3)));  // before its SHRFMLA
    cells.Record(0x04BC,
                 Body().U16(0).U16(2).U8(3).U8(3).U16(0).U16(uint32_t(l.sum_up.size())).Raw(l.sum_up));
    cells.Record(0x0006, FormulaRecord(2, 3, Stored(0), Exp(0, 3)));
    // an array formula's cell: its stored result
    cells.Record(0x0006, FormulaRecord(0, 5, Stored(8), Exp(0, 5)));
    cells.Record(0x0221, Body().U16(0).U16(1).U8(5).U8(5).U16(0).U32(0).U16(3).Raw(Int(8)));
    cells.Record(0x0006, FormulaRecord(1, 5, Stored(9), Exp(0, 5)));
    Opened o = Open(cells, l.version);
    ASSERT_EQ(o.result, 1);
    for (int row = 1; row <= 3; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(o.Value(row, 2).AsDouble(), 10 * row + 1);
      EXPECT_EQ(o.Text(row, 2), "=A" + std::to_string(row) + "+1");
      EXPECT_EQ(o.Value(row, 4).AsDouble(), row * (row + 1) / 2);
      EXPECT_EQ(o.Text(row, 4), "=SUM(C$1:C" + std::to_string(row) + ")");
    }
    EXPECT_EQ(o.Value(4, 2).AsDouble(), -1);  // outside the shared area
    EXPECT_EQ(o.Value(1, 6).AsDouble(), 8);
    EXPECT_EQ(o.Value(2, 6).AsDouble(), 9);
    // Shared cells are computed: a change shows.
    o.Cell(3, 1)->SetValue(Variant::Double(100));
    EXPECT_EQ(o.Value(3, 2).AsDouble(), 101);
  }
}

}  // namespace

namespace {

// A stream that ends inside its sheet (no EOF) opens with result 100 and
// keeps what it read; the stored results of its formulas stand in for the
// engine as in a whole file.
TEST(StoredResults, CountInAStreamThatEndsEarly) {
  const Bytes call = Cat({Ref(0, 0), Body().U8(0x42).U8(1).U16(150)});  // CALL($A$1), never computed
  Stream cells;
  cells.Number(0, 0, 15, 4);
  cells.Record(0x0006, FormulaRecord(1, 0, Stored(2), call));
  cells.Record(0x0006, FormulaRecord(2, 0, Stored(0), Cat({Ref(1, 0), Int(1), kAdd})));  // =$A$2+1
  Stream s;
  s.Bof(kBiff8, kGlobals).RawBytes(FormatTables(kBiff8).bytes());
  s.BoundSheet(u"S1", 0, true).Eof();
  s.Bof(kBiff8, kWorksheet).RawBytes(cells.bytes());  // no EOF
  const Bytes file = Compound(s.bytes());
  Opened o;
  o.result = xls::ReadWorkbookBytes(*o.book, file.data(), file.size(), nullptr);
  ASSERT_EQ(o.result, 100);
  EXPECT_EQ(o.Value(2, 1), Variant::Double(2));
  EXPECT_EQ(o.Value(3, 1), Variant::Double(3));  // computed from the stored 2
}

// A text result longer than one STRING record goes on in CONTINUE records,
// each part with its own character width; the cell gives the whole text.
TEST(StoredResults, AStringContinuedGivesItsWholeText) {
  const Bytes call = Cat({Ref(0, 0), Body().U8(0x42).U8(1).U16(150)});
  Stream cells;
  cells.Record(0x0006, FormulaRecord(0, 1, kTextFollows, call));
  // "Lane " as 8-bit characters, then "Żółw" in 16-bit ones, then "!".
  cells.Record(0x0207, Body().U16(10).U8(0).Raw({'L', 'a', 'n', 'e', ' '}));
  cells.Record(0x003C, Body().U8(1).Wide(u"\u017b\u00f3\u0142w"));
  cells.Record(0x003C, Body().U8(0).Raw({'!'}));
  cells.Record(0x0006, FormulaRecord(1, 1, kTextFollows, call));  // a CONTINUE short of the count
  cells.Record(0x0207, Body().U16(6).U8(0).Raw({'a', 'b'}));
  cells.Record(0x003C, Body().U8(0).Raw({'c'}));
  Opened o = Open(cells);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.Value(1, 2), Variant::Wide(u"Lane \u017b\u00f3\u0142w!"));
  // A text cut short is no result to trust: the engine's own value shows.
  EXPECT_EQ(o.Value(2, 2), Variant::Error(xls::ecName));
}

}  // namespace
