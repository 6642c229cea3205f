// Cell, row and column records, decoded into what the reader hands to the
// model.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/biff_builder.h"
#include "xls/read/biff/xlsread_reader.h"

namespace {

using namespace biff_test;
using Lines = std::vector<std::string>;

RecordingTarget ReadCells(const Stream& cells) {
  RecordingTarget t;
  EXPECT_EQ(ReadRecords(OneSheetBook(cells), t), 1);
  return t;
}

Bytes Biff5Book(const Stream& cells) {
  Stream s;
  s.Bof(kBiff5, kGlobals).BoundSheet(u"Sheet1", 0, false).Eof();
  s.Bof(kBiff5, kWorksheet).RawBytes(cells.bytes()).Eof();
  return s.bytes();
}

TEST(RkNumbers, Decoding) {
  struct Case {
    uint32_t rk;
    double value;
  } cases[] = {
      {0x00000CF3, 8.28},        // integer 828 / 100
      {0xFFFFFFFE, -1},          // signed 30-bit integer
      {(150u << 2) | 3, 1.5},    // integer 150 / 100
      {0x3FF00000, 1.0},         // top bits of the double 1.0
      {0x3FF00001, 0.01},        // 1.0 / 100
      {0xC0240000, -10.0},       // negative double
      {0x7FFFFFFE, 536870911},   // largest integer
      {0x80000002, -536870912},  // smallest integer
  };
  for (const Case& c : cases) EXPECT_EQ(xls::DecodeRk(c.rk), c.value) << std::hex << c.rk;
}

TEST(CellRecords, NumbersRkAndMulRk) {
  Stream cells;
  cells.Number(0, 0, 15, 3.25).Rk(1, 2, 16, 0xFFFFFFFE);
  cells.Record(0xBD, Body().U16(3).U16(1).U16(20).U32(0x3FF00000).U16(21).U32(0xCF3).U16(2));
  EXPECT_EQ(ReadCells(cells).With("number "), (Lines{"number 1 0 0 15 3.25", "number 1 1 2 16 -1",
                                                     "number 1 3 1 20 1", "number 1 3 2 21 8.28"}));
}

TEST(CellRecords, MulRkStopsAtTheLastColumn) {
  Stream cells;
  cells.Record(0xBD, Body().U16(0).U16(255).U16(1).U32(0x3FF00000).U16(2).U32(0x3FF00000).U16(256));
  EXPECT_EQ(ReadCells(cells).With("number "), (Lines{"number 1 0 255 1 1"}));
}

TEST(CellRecords, BlankAndMulBlank) {
  Stream cells;
  cells.Blank(4, 4, 17);
  // MULBLANK over columns 1..5, each with its own XF.
  cells.Record(0xBE, Body().U16(2).U16(1).U16(21).U16(22).U16(23).U16(24).U16(25).U16(5));
  cells.Record(0xBE, Body().U16(9).U16(1));  // shorter than 6 bytes: nothing
  EXPECT_EQ(ReadCells(cells).With("blank "), (Lines{"blank 1 4 4 17", "blank 1 2 1 21", "blank 1 2 2 22",
                                                    "blank 1 2 3 23", "blank 1 2 4 24", "blank 1 2 5 25"}));
}

TEST(CellRecords, TextRecords) {
  Stream cells;
  cells.Sst({u"first", u"=1+2", u"'quoted"});
  Stream sheet;
  sheet.LabelSst(0, 0, 15, 0).LabelSst(0, 1, 15, 1).LabelSst(0, 2, 15, 2);
  sheet.LabelSst(0, 3, 15, 3);  // past the SST: an empty text, still a cell
  sheet.Record(0x0204, Body().U16(1).U16(0).U16(15).U16(3).U8(0).Ansi("abc"));
  sheet.Record(0x0204, Body().U16(1).U16(1).U16(15).U16(2).U8(1).Wide(u"\u0416z"));
  sheet.Record(0x0204, Body().U16(1).U16(2).U16(15).U16(2).U8(7).Ansi("no"));
  sheet.Record(0x00D6, Body().U16(2).U16(0).U16(15).Str16(u"rich", false).U16(1).U32(0));
  sheet.Record(0x0204, Body().U16(3).U16(0).U16(15).U16(9).U8(0).Ansi("short"));  // past its body
  Stream s;
  s.Bof(kBiff8, kGlobals).BoundSheet(u"Sheet1").RawBytes(cells.bytes()).Eof();
  s.Bof(kBiff8, kWorksheet).RawBytes(sheet.bytes()).Eof();
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 1);
  EXPECT_EQ(t.With("text "),
            (Lines{"text 1 0 0 15 first", "text 1 0 1 15 =1+2", "text 1 0 2 15 'quoted", "text 1 0 3 15 ",
                   "text 1 1 0 15 abc", "text 1 1 1 15 \xD0\x96z", "text 1 1 2 15 ", "text 1 2 0 15 rich"}));
}

TEST(CellRecords, Biff5Texts) {
  Stream cells;
  cells.Record(0x0204, Body().U16(0).U16(0).U16(15).U16(3).Ansi("\xA3"
                                                                "12"));  // 8-bit, code page
  cells.Record(0x00D6, Body().U16(0).U16(1).U16(15).U16(2).Ansi("ok").U8(0));
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(Biff5Book(cells), t), 1);
  EXPECT_EQ(t.With("text "), (Lines{"text 1 0 0 15 \xC2\xA3"
                                    "12",
                                    "text 1 0 1 15 ok"}));
}

TEST(CellRecords, BooleansAndErrors) {
  Stream cells;
  const auto boolerr = [&](uint16_t col, uint8_t value, uint8_t is_error) {
    cells.Record(0x0205, Body().U16(2).U16(col).U16(21).U8(value).U8(is_error));
  };
  boolerr(0, 1, 0);     // TRUE
  boolerr(1, 0, 0);     // FALSE
  boolerr(2, 7, 0);     // a boolean byte other than 0 or 1 is true
  boolerr(3, 0x00, 1);  // #NULL!
  boolerr(4, 0x07, 1);  // #DIV/0!
  boolerr(5, 0x2A, 1);  // #N/A
  boolerr(6, 0x08, 1);  // no such error: a formatted cell without a value
  cells.Record(0x0205, Body().U16(2).U16(7).U16(21).U8(1));  // too short: nothing
  const RecordingTarget t = ReadCells(cells);
  EXPECT_EQ(t.With("bool "), (Lines{"bool 1 2 0 21 true", "bool 1 2 1 21 false", "bool 1 2 2 21 true"}));
  EXPECT_EQ(t.With("error "), (Lines{"error 1 2 3 21 0", "error 1 2 4 21 7", "error 1 2 5 21 42"}));
  EXPECT_EQ(t.With("blank "), (Lines{"blank 1 2 6 21"}));
}

TEST(CellRecords, FormulaHandsOnItsTokens) {
  Stream cells;
  cells.Record(0x0006, Body().U16(5).U16(6).U16(30).F64(0).U16(0).U32(0).U16(3).U8(0x1E).U16(7));
  EXPECT_EQ(ReadCells(cells).With("formula "), (Lines{"formula 1 5 6 30 len 25 at 20 v 1536 = n 0"}));
}

// A FORMULA body at row 0, column `col` with the 8 result bytes given and
// the tokens =7.
Body FormulaWithResult(uint16_t col, const Bytes& result) {
  return Body().U16(0).U16(col).U16(15).Raw(result).U16(0).U32(0).U16(3).U8(0x1E).U16(7);
}
Bytes Special(uint8_t type, uint8_t value) { return {type, 0, value, 0, 0, 0, 0xFF, 0xFF}; }

// The result each FORMULA stores: a number, or after the FFFF marker a
// boolean, an error code, an empty text, or a text from the STRING record
// after it, which the records of a shared, array or table formula may
// precede. A text marker without its STRING gives no result.
TEST(CellRecords, FormulaStoredResults) {
  Stream cells;
  cells.Record(0x0006, FormulaWithResult(0, Body().F64(2.5)));
  cells.Record(0x0006, FormulaWithResult(1, Special(1, 1)));     // TRUE
  cells.Record(0x0006, FormulaWithResult(2, Special(2, 0x07)));  // #DIV/0!
  cells.Record(0x0006, FormulaWithResult(3, Special(3, 0)));     // empty text
  cells.Record(0x0006, FormulaWithResult(4, Special(0, 0)));
  cells.Record(0x04BC, Body().U16(0).U16(3).U8(4).U8(4).U16(0).U16(3).U8(0x1E).U16(7));
  cells.Record(0x0221, Body().U16(0).U16(0).U8(5).U8(5).U16(0).U32(0).U16(3).U8(0x1E).U16(7));
  cells.Record(0x0207, Body().Str16(u"Lane \u00e9", true));
  cells.Record(0x0006, FormulaWithResult(5, Special(0, 0)));  // no STRING follows
  cells.Number(1, 0, 15, 1);
  cells.Record(0x0207, Body().Str16(u"stray", false));  // belongs to no formula
  cells.Record(0x0006, FormulaWithResult(6, Special(0, 0)));
  const RecordingTarget t = ReadCells(cells);
  EXPECT_EQ(t.With("formula "),
            (Lines{
                "formula 1 0 0 15 len 25 at 20 v 1536 = n 2.5", "formula 1 0 1 15 len 25 at 20 v 1536 = b 1",
                "formula 1 0 2 15 len 25 at 20 v 1536 = e 7", "formula 1 0 3 15 len 25 at 20 v 1536 = s ",
                "formula 1 0 4 15 len 25 at 20 v 1536 = s Lane \xC3\xA9",
                "formula 1 0 5 15 len 25 at 20 v 1536 = none",
                "formula 1 0 6 15 len 25 at 20 v 1536 = none",  // at the end of the sheet
            }));
  EXPECT_EQ(t.With("shared "), (Lines{"shared 1 0 3 4 4 len 13 at 8 v 1536"}));
  // The shared formula is handed on before the text formula it follows.
  EXPECT_LT(
      std::find(t.calls.begin(), t.calls.end(), "shared 1 0 3 4 4 len 13 at 8 v 1536"),
      std::find(t.calls.begin(), t.calls.end(), "formula 1 0 4 15 len 25 at 20 v 1536 = s Lane \xC3\xA9"));
}

// BIFF5: STRING holds a 16-bit count and 8-bit characters, SHRFMLA the same
// area layout as BIFF8.
TEST(CellRecords, FormulaStoredTextBiff5) {
  Stream cells;
  cells.Record(0x0006, FormulaWithResult(0, Special(0, 0)));
  cells.Record(0x04BC, Body().U16(0).U16(9).U8(0).U8(0).U16(0).U16(3).U8(0x1E).U16(7));
  cells.Record(0x0207, Body().U16(3).Ansi("abc"));
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(Biff5Book(cells), t), 1);
  EXPECT_EQ(t.With("formula "), (Lines{"formula 1 0 0 15 len 25 at 20 v 1280 = s abc"}));
  EXPECT_EQ(t.With("shared "), (Lines{"shared 1 0 9 0 0 len 13 at 8 v 1280"}));
}

TEST(CellRecords, ShortCellRecordsAreSkipped) {
  Stream cells;
  cells.Record(0x0203, Body().U16(0).U16(0).U16(15).U32(0));  // NUMBER without its double
  cells.Record(0x027E, Body().U16(0).U16(0).U16(15).U16(0));  // RK without its word
  cells.Record(0x00FD, Body().U16(0).U16(0).U16(15));         // LABELSST without its index
  cells.Record(0x0201, Body().U16(0).U16(0));                 // BLANK without its XF
  EXPECT_TRUE(ReadCells(cells).With("number ").empty());
  EXPECT_TRUE(ReadCells(cells).With("text ").empty());
  EXPECT_TRUE(ReadCells(cells).With("blank ").empty());
}

TEST(CellRecords, MergedAreas) {
  Stream cells;
  // A1:C2, then a count of 3 in a body that holds one area.
  cells.Record(0xE5, Body().U16(1).U16(0).U16(1).U16(0).U16(2));
  cells.Record(0xE5, Body().U16(3).U16(4).U16(5).U16(6).U16(7));
  EXPECT_EQ(ReadCells(cells).With("merge "), (Lines{"merge 1 0 1 0 2", "merge 1 4 5 6 7"}));
}

TEST(RowAndColumnRecords, RowHeightWordAndOptions) {
  Stream cells;
  cells.Record(0x0208, Body().U16(3).U16(0).U16(4).U16(0x812C).U16(0).U16(0).U32(0));
  cells.Record(0x0208,
               Body().U16(4).U16(0).U16(4).U16(0x012C).U16(0).U16(0).U32((0x0ABCu << 16) | 0x20 | 0x80));
  cells.Record(0x0208, Body().U16(5).U16(0).U16(4).U16(0x00FF));  // too short: skipped
  EXPECT_EQ(ReadCells(cells).With("row "), (Lines{"row 1 3 h 300 hidden 0 fmt 0 xf 0 custom 0",
                                                  "row 1 4 h 300 hidden 1 fmt 1 xf 2748 custom 1"}));
}

TEST(RowAndColumnRecords, ColumnInfo) {
  Stream cells;
  cells.Record(0x007D, Body().U16(2).U16(4).U16(3000).U16(17).U16(1).U16(0));
  cells.Record(0x007D, Body().U16(9).U16(8).U16(3000).U16(17).U16(0).U16(0));  // last < first
  cells.Record(0x007D, Body().U16(254).U16(0xFFFF).U16(100).U16(0).U16(0).U16(0));
  EXPECT_EQ(ReadCells(cells).With("col "),
            (Lines{"col 1 2 w 3000 xf 17 hidden 1", "col 1 3 w 3000 xf 17 hidden 1",
                   "col 1 4 w 3000 xf 17 hidden 1", "col 1 254 w 100 xf 0 hidden 0",
                   "col 1 255 w 100 xf 0 hidden 0"}));
}

TEST(RowAndColumnRecords, DefaultSizes) {
  Stream cells;
  cells.Record(0x0055, Body().U16(8));           // 8 x 296 = 2368 -> 8.54
  cells.Record(0x0099, Body().U16(2340));        // the default 8.43
  cells.Record(0x0099, Body().U16(230));         // below 438: 0.5
  cells.Record(0x0055, Body().U16(300));         // 88800 mod 65536 = 23264
  cells.Record(0x0225, Body().U16(0).U16(255));  // 12.75 points
  cells.Record(0x0225, Body().U16(0).U16(0));    // no height: ignored
  RecordingTarget t = ReadCells(cells);
  EXPECT_EQ(t.With("defcol "), (Lines{"defcol 1 8.54", "defcol 1 8.43", "defcol 1 0.5", "defcol 1 90.16"}));
  EXPECT_EQ(t.With("defrow "), (Lines{"defrow 1 12.75"}));
}

}  // namespace
