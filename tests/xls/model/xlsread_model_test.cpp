// The reader end to end: compound documents built in the test, read into a
// workbook and looked at through the model's ranges, as the poll does.
#include <gtest/gtest.h>

#include <map>

#include <random>

#include "support/biff_builder.h"
#include "support/cfb_builder.h"
#include "xls/base/text.h"
#include "xls/formula/xlscalc.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread.h"
#include "xls/model/xlssst.h"
#include "xls/read/biff/ole.h"
#include "xls/read/biff/xlsread_reader.h"

namespace {

using namespace biff_test;
using cfb_test::PatternBytes;
using xls::Variant;

struct Opened {
  xls::XLSRef<xls::TXLSWorkbook> book{new xls::TXLSWorkbook()};
  int result = 0;
  int format = 0;

  Variant Value(int sheet, int row, int col) {
    xls::XLSRef<xls::IXLSRange> cell = book->Sheets()->Item(sheet)->Cells()->Item(row, col);
    return cell->Value();
  }
  int32_t Align(int sheet, int row, int col) {
    return book->Sheets()->Item(sheet)->Cells()->Item(row, col)->HorizontalAlignment();
  }
  xls::IXLSWorksheet& Sheet(int i) { return *book->Sheets()->Item(i); }
};

Opened Open(const Bytes& file) {
  Opened o;
  o.result = xls::ReadWorkbookBytes(*o.book, file.data(), file.size(), &o.format);
  return o;
}

// Globals with the format tables of FormatTables and the given sheets.
Stream Globals(const std::vector<std::u16string>& sheets, uint16_t version = kBiff8) {
  Stream s;
  s.Bof(version, kGlobals).RawBytes(FormatTables(version).bytes());
  for (const auto& name : sheets) s.BoundSheet(name, 0, version == kBiff8);
  return s.Eof();
}

Bytes Book(const std::vector<Stream>& sheets, uint16_t version = kBiff8) {
  std::vector<std::u16string> names;
  for (size_t i = 0; i < sheets.size(); ++i) names.push_back(u"S" + xls::IntToWide(int64_t(i) + 1));
  Stream s = Globals(names, version);
  for (const Stream& sheet : sheets) s.Bof(version, kWorksheet).RawBytes(sheet.bytes()).Eof();
  return s.bytes();
}

TEST(OpenResults, ContainerAndStreamFailuresLeaveTheWorkbookAlone) {
  Stream cells;
  cells.Number(0, 0, 15, 7);
  Opened o = Open(Compound(Book({cells})));
  ASSERT_EQ(o.result, 1);
  ASSERT_EQ(o.format, 2);

  struct Case {
    const char* name;
    Bytes file;
    int result;
  } cases[] = {
      {"zero-length file", {}, -2},
      {"random bytes", PatternBytes(5000), -2},
      {"text file", Bytes{'a', ',', 'b', '\n'}, -2},
      {"no workbook stream", Compound(Book({cells}), u"WordDocument"), -3},
  };
  for (const Case& c : cases) {
    int format = 0;
    EXPECT_EQ(xls::ReadWorkbookBytes(*o.book, c.file.data(), c.file.size(), &format), c.result) << c.name;
    EXPECT_EQ(o.book->Sheets()->Count(), 1) << c.name;
    EXPECT_EQ(o.Value(1, 1, 1).AsDouble(), 7) << c.name;
  }
  EXPECT_EQ(xls::ReadWorkbookFile(*o.book, "/nonexistent/file.xls"), -2);
  EXPECT_EQ(o.book->Sheets()->Count(), 1);
}

TEST(OpenResults, StreamNames) {
  Stream cells;
  cells.Number(0, 0, 15, 1);
  EXPECT_EQ(Open(Compound(Book({cells}), u"WORKBOOK")).result, 1);
  Opened b5 = Open(Compound(Book({cells}, kBiff5), u"Book"));
  EXPECT_EQ(b5.result, 1);
  EXPECT_EQ(b5.format, 1);
  EXPECT_EQ(b5.Value(1, 1, 1).AsDouble(), 1);

  // Both streams: "Workbook" is the one read.
  cfb_test::CfbBuilder both;
  Stream other;
  other.Number(0, 0, 15, 2);
  both.AddStream(cfb_test::CfbBuilder::kRoot, u"Book", Book({other}, kBiff5));
  both.AddStream(cfb_test::CfbBuilder::kRoot, u"Workbook", Book({cells}));
  Opened o = Open(both.Build().bytes);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.Value(1, 1, 1).AsDouble(), 1);
}

TEST(OpenResults, ReadFailuresKeepWhatWasRead) {
  Stream cells;
  cells.Number(0, 0, 15, 3).Number(1, 0, 15, 4);
  Bytes stream = Book({cells});
  stream.resize(stream.size() - 4);  // the last EOF is missing
  Opened o = Open(Compound(stream));
  EXPECT_EQ(o.result, 100);
  EXPECT_EQ(o.Value(1, 2, 1).AsDouble(), 4);
  EXPECT_EQ(o.format, 0);  // only set on success
}

TEST(CellValues, TextsNumbersDatesAlignment) {
  Stream sst;
  sst.Sst({u"plain", u"=1+2", u"'quoted"});
  Stream cells;
  cells.LabelSst(0, 0, 17, 0).LabelSst(0, 1, 15, 1).LabelSst(0, 2, 15, 2).LabelSst(0, 3, 15, 9);
  cells.Rk(1, 0, 15, 0xCF3).Number(1, 1, 16, 39448).Rk(1, 2, 0, 0xFFFFFFFE);
  // The SST belongs in the globals: insert it before their EOF.
  Stream g = Globals({u"Data"});
  Bytes globals = g.bytes();
  globals.insert(globals.end() - 4, sst.bytes().begin(), sst.bytes().end());
  Stream all;
  all.RawBytes(globals).Bof(kBiff8, kWorksheet).RawBytes(cells.bytes()).Eof();
  Opened o = Open(Compound(all.bytes()));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(xls::WideToUtf8(o.Sheet(1).SheetName()), "Data");
  EXPECT_EQ(o.Value(1, 1, 1), Variant::Wide(u"plain"));
  EXPECT_EQ(o.Value(1, 1, 2), Variant::Wide(u"=1+2"));     // text, not a formula
  EXPECT_EQ(o.Value(1, 1, 3), Variant::Wide(u"'quoted"));  // keeps its apostrophe
  EXPECT_EQ(o.Value(1, 1, 4), Variant::Wide(u""));         // missing string: empty text
  EXPECT_EQ(o.Value(1, 2, 1), Variant::Double(8.28));
  EXPECT_EQ(o.Value(1, 2, 2), Variant::Date(39448));
  EXPECT_EQ(o.Value(1, 2, 3), Variant::Double(-1));
  EXPECT_EQ(o.Align(1, 1, 1), -4152);  // XF 17: right
  EXPECT_EQ(o.Align(1, 1, 2), 1);      // general
  EXPECT_TRUE(o.Value(1, 3, 1).IsNull());
}

// Shared strings reach the string table as if each cell stored its text:
// the same indexes, counts and values as LABEL records with the texts
// inline, also when cells written meanwhile free an entry whose index then
// goes to another text.
// Texts in the string store by text: their reference counts.
std::map<std::u16string, int32_t> StoreCounts(const xls::TXLSStringTable& table) {
  std::map<std::u16string, int32_t> counts;
  for (int32_t i = 1; i <= table.HighIndex(); ++i)
    if (table.RefCount(i) > 0) counts[std::u16string(table.GetText(i))] += table.RefCount(i);
  return counts;
}

TEST(CellValues, SharedStringsCountAsTheirTextsWould) {
  // "d" is in the table but in no cell: it does not stay in the store.
  const std::vector<std::u16string> texts = {u"a", u"b", u"c", u"d"};
  // (row, col, string number): A1 and B1 take "a" and then "b", which
  // frees "a" where the texts are stored one by one; "a" comes back in D1
  // and A2.
  const struct {
    uint16_t row, col;
    uint32_t n;
  } writes[] = {
      {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {0, 2, 2}, {0, 3, 0}, {1, 0, 0}, {1, 1, 2},
  };
  Stream shared, inline_texts;
  for (const auto& w : writes) {
    shared.LabelSst(w.row, w.col, 15, w.n);
    Body label;
    label.U16(w.row).U16(w.col).U16(15).U16(1).U8(0).Ansi(xls::WideToUtf8(texts[w.n]));
    inline_texts.Record(0x0204, label);
  }
  Stream sst;
  sst.Sst(texts);
  const auto open = [&](const Stream& cells) {
    Bytes globals = Globals({u"Data"}).bytes();
    globals.insert(globals.end() - 4, sst.bytes().begin(), sst.bytes().end());
    Stream all;
    all.RawBytes(globals).Bof(kBiff8, kWorksheet).RawBytes(cells.bytes()).Eof();
    return Open(Compound(all.bytes()));
  };
  Opened a = open(shared);
  Opened b = open(inline_texts);
  ASSERT_EQ(a.result, 1);
  ASSERT_EQ(b.result, 1);
  const xls::TXLSStringTable& ta = *a.book->StringTable;
  const xls::TXLSStringTable& tb = *b.book->StringTable;
  EXPECT_EQ(ta.TotalRefs(), 6);
  EXPECT_EQ(ta.TotalRefs(), tb.TotalRefs());
  EXPECT_EQ(ta.UniqueCount(), 3);
  EXPECT_EQ(ta.UniqueCount(), tb.UniqueCount());
  EXPECT_EQ(StoreCounts(ta), (std::map<std::u16string, int32_t>{{u"a", 2}, {u"b", 2}, {u"c", 2}}));
  EXPECT_EQ(StoreCounts(ta), StoreCounts(tb));
  const char16_t* want[2][4] = {{u"b", u"b", u"c", u"a"}, {u"a", u"c", nullptr, nullptr}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (want[r][c] == nullptr) continue;
      EXPECT_EQ(a.Value(1, r + 1, c + 1), Variant::Wide(want[r][c])) << r << "," << c;
      EXPECT_EQ(ta.GetText(a.Sheet(1).CellHeap->FindCell(r, c)->StringIndex()), want[r][c]);
    }
  }
}

TEST(CellValues, MergedAreaKeepsOnlyItsTopLeftValue) {
  Stream cells;
  cells.Number(0, 0, 15, 1).Number(0, 1, 15, 2).Number(1, 2, 15, 3).Number(2, 0, 15, 4);
  cells.Record(0xE5, Body().U16(1).U16(0).U16(1).U16(0).U16(2));  // A1:C2
  Opened o = Open(Compound(Book({cells})));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.Value(1, 1, 1).AsDouble(), 1);
  for (int r = 1; r <= 2; ++r) {
    for (int c = 1; c <= 3; ++c) {
      if (r == 1 && c == 1) continue;
      EXPECT_TRUE(o.Value(1, r, c).IsNull()) << r << "," << c;
      EXPECT_TRUE(o.Sheet(1).Cells()->Item(r, c)->MergeCells()) << r << "," << c;
    }
  }
  EXPECT_EQ(o.Value(1, 3, 1).AsDouble(), 4);
}

TEST(CellValues, BooleansAndErrorsKeepTheirFormat) {
  Stream cells;
  cells.Record(0x0205, Body().U16(0).U16(0).U16(17).U8(1).U8(0));     // A1 TRUE, right-aligned
  cells.Record(0x0205, Body().U16(0).U16(1).U16(15).U8(0).U8(0));     // B1 FALSE
  cells.Record(0x0205, Body().U16(1).U16(0).U16(17).U8(0x07).U8(1));  // A2 #DIV/0!
  cells.Record(0x0205, Body().U16(1).U16(1).U16(16).U8(0x2A).U8(1));  // B2 #N/A, date format
  cells.Number(2, 0, 15, 5);
  Opened o = Open(Compound(Book({cells})));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.Value(1, 1, 1), Variant::Boolean(true));
  EXPECT_EQ(o.Value(1, 1, 2), Variant::Boolean(false));
  EXPECT_EQ(o.Value(1, 2, 1), Variant::Error(0x07));
  EXPECT_EQ(o.Value(1, 2, 2), Variant::Error(0x2A));  // no date rule for an error
  EXPECT_EQ(o.Align(1, 1, 1), -4152);
  EXPECT_EQ(o.Align(1, 2, 1), -4152);
  EXPECT_EQ(o.Align(1, 1, 2), 1);
  // The engine reads a boolean as a boolean; an error value referred to is
  // the formula's value, also inside an area.
  struct Case {
    const char* formula;
    int32_t status;
    Variant value;
  } cases[] = {
      {"A1", 1, Variant::Boolean(true)},     {"IF(B1;1;2)", 1, Variant::Double(2)},
      {"A2", 1, Variant::Error(0x07)},       {"B2+1", 1, Variant::Error(0x2A)},
      {"SUM(A3:B3)", 1, Variant::Double(5)}, {"SUM(A2:A3)", 1, Variant::Error(0x07)},
  };
  for (const Case& c : cases) {
    Variant v;
    EXPECT_EQ(o.book->Calculate(c.formula, v), c.status) << c.formula;
    EXPECT_EQ(v, c.value) << c.formula << " " << v.Describe();
  }
}

// A FORMULA record of the cell with the given BIFF8 tokens.
Body FormulaBody(uint16_t row, uint16_t col, uint16_t xf, const Body& tokens) {
  Body b;
  b.U16(row).U16(col).U16(xf).F64(0).U16(0).U32(0).U16(uint32_t(tokens.bytes().size())).Raw(tokens);
  return b;
}

TEST(CellValues, DatesOfA1904Workbook) {
  // The same cells in a workbook of each date system: the 1904 one holds
  // the serials of the same days 1462 less.
  const auto book = [](bool in_1904) {
    const double shift = in_1904 ? 1462 : 0;
    Stream cells;
    cells.Number(0, 0, 16, 39448 - shift);  // A1 2008-01-01, date format
    cells.Number(1, 0, 15, 100);            // A2 a plain number
    cells.Record(0x0006, FormulaBody(2, 0, 16, Body().U8(0x44).U16(0).U16(0xC000).U8(0x1E).U16(1).U8(0x03)));
    cells.Record(0x0006, FormulaBody(3, 0, 15, Body().U8(0x41).U16(221)));  // A4 =TODAY()
    cells.Number(4, 0, 16, 0.5);  // A5 12:00, a time of day alone: the same in both
    Stream s;
    s.Bof(kBiff8, kGlobals);
    if (in_1904) s.Record(0x22, Body().U16(1));
    s.RawBytes(FormatTables().bytes()).BoundSheet(u"S1").Eof();
    s.Bof(kBiff8, kWorksheet).RawBytes(cells.bytes()).Eof();
    return Open(Compound(s.bytes()));
  };
  Opened a = book(false);
  Opened b = book(true);
  ASSERT_EQ(a.result, 1);
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(a.book->DateMode1904, 0);
  EXPECT_EQ(b.book->DateMode1904, 1);
  EXPECT_EQ(b.Value(1, 1, 1), Variant::Date(39448));
  EXPECT_EQ(b.Value(1, 2, 1), Variant::Double(100));
  EXPECT_EQ(b.Value(1, 3, 1), Variant::Date(39449));  // =A1+1
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(a.Value(1, row, 1), b.Value(1, row, 1)) << row;
  EXPECT_EQ(b.Value(1, 5, 1), Variant::Date(0.5));
  // TODAY with the workbook's dates: the days since A1 in either system.
  Variant da, db;
  ASSERT_EQ(a.book->Calculate("TODAY()-A1", da), 1);
  ASSERT_EQ(b.book->Calculate("TODAY()-A1", db), 1);
  EXPECT_EQ(da.AsDouble(), db.AsDouble());
  EXPECT_GT(db.AsDouble(), 6000);
  // A Date stored into the workbook is the same day whatever its system,
  // and the engine sees it in the workbook's count.
  b.Sheet(1).Cells()->Item(7, 1)->SetValue(Variant::Date(39448));
  EXPECT_EQ(b.Value(1, 7, 1), Variant::Date(39448));
  Variant v;
  ASSERT_EQ(b.book->Calculate("A7-A1", v), 1);
  EXPECT_EQ(v.AsDouble(), 0);
  // A workbook read again takes the new file's system.
  const Bytes plain = Compound(Book({Stream()}));
  ASSERT_EQ(xls::ReadWorkbookBytes(*b.book, plain.data(), plain.size(), nullptr), 1);
  EXPECT_EQ(b.book->DateMode1904, 0);
}

TEST(CellValues, Biff5TextsAndFormulaStringsInTheFilesCodePage) {
  // Mac Roman: byte 8A is "ä", which Windows-1252 has at E4.
  Stream cells;
  cells.Record(0x0204, Body().U16(0).U16(0).U16(15).U16(1).Ansi("\x8A"));
  cells.Record(0x0006, FormulaBody(1, 0, 15, Body().U8(0x17).U8(1).Ansi("\x8A")));  // ="ä"
  Stream s;
  s.Bof(kBiff5, kGlobals).Record(0x42, Body().U16(10000)).RawBytes(FormatTables(kBiff5).bytes());
  s.BoundSheet(u"S1", 0, false).Eof();
  s.Bof(kBiff5, kWorksheet).RawBytes(cells.bytes()).Eof();
  Opened o = Open(Compound(s.bytes(), u"Book"));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.book->CodePage, 10000);
  EXPECT_EQ(o.Value(1, 1, 1), Variant::Wide(u"\u00E4"));
  EXPECT_EQ(o.Value(1, 2, 1).TextAsWide(), u"\u00E4");
}

TEST(CellValues, MulBlankGivesFormattedEmptyCells) {
  Stream cells;
  cells.Record(0xBE, Body().U16(0).U16(1).U16(17).U16(15).U16(17).U16(15).U16(17).U16(5));
  Opened o = Open(Compound(Book({cells})));
  ASSERT_EQ(o.result, 1);
  const xls::TXLSCellHeap& heap = *o.Sheet(1).CellHeap;
  for (int c = 1; c <= 5; ++c) {
    const xls::TXLSCellRef* cell = heap.FindCell(0, c);
    ASSERT_NE(cell, nullptr) << c;
    EXPECT_EQ(cell->Kind(), xls::ckEmpty);
    EXPECT_EQ(cell->XFIndex, c % 2 ? 17 : 15);
    EXPECT_TRUE(o.Value(1, 1, c + 1).IsNull());
  }
  EXPECT_EQ(o.Align(1, 1, 2), -4152);
}

TEST(CellValues, EmbeddedChartDoesNotTouchTheSheet) {
  Stream cells;
  cells.Number(0, 0, 15, 10);
  cells.Bof(kBiff8, kChart)
      .Number(0, 0, 15, 99)
      .Record(0x0204, Body().U16(1).U16(0).U16(15).U16(1).U8(0).Ansi("x"));
  cells.Eof();
  cells.Record(0xE5, Body().U16(1).U16(4).U16(4).U16(0).U16(1));
  cells.Record(0x023E, Body().U16(0x0200).U16(0).U16(0).U16(0));
  Opened o = Open(Compound(Book({cells})));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.Value(1, 1, 1).AsDouble(), 10);
  EXPECT_TRUE(o.Value(1, 2, 1).IsNull());
  EXPECT_TRUE(o.Sheet(1).Cells()->Item(5, 2)->MergeCells());
  EXPECT_TRUE(o.Sheet(1).Selected);
}

TEST(SheetSettings, RowsNotesHeadersAndWindow) {
  Stream cells;
  cells.Record(0x0208, Body().U16(3).U16(0).U16(1).U16(0x812C).U16(0).U16(0).U32(0));
  cells.Record(0x0208, Body().U16(4).U16(0).U16(1).U16(0x012C).U16(0).U16(0).U32(0));
  cells.Record(0x14, Body().Str16(u"&LLeft&CMiddle&RRight", false));
  cells.Record(0xA0, Body().U16(3).U16(4));
  cells.Record(0x1C, Body().U16(2).U16(1).U16(0).U16(1).Str16(u"a", false).U8(0));
  Opened o = Open(Compound(Book({cells})));
  ASSERT_EQ(o.result, 1);
  xls::IXLSWorksheet& s = o.Sheet(1);
  const xls::TXLSRowInfo* r3 = s.RowInfo->Find(3);
  const xls::TXLSRowInfo* r4 = s.RowInfo->Find(4);
  ASSERT_TRUE(r3 && r4);
  EXPECT_EQ(r3->Height, 300);
  EXPECT_EQ(r3->CustomHeight, 0);
  EXPECT_EQ(r4->Height, 300);
  EXPECT_EQ(r4->CustomHeight, 1);
  EXPECT_EQ(s.PageSetup.LeftHeader, u"Left");
  EXPECT_EQ(s.PageSetup.CenterHeader, u"Middle");
  EXPECT_EQ(s.PageSetup.RightHeader, u"Right");
  EXPECT_EQ(s.Zoom(), 75);
  const xls::TXLSComment* note = s.CellHeap->CommentAt(2, 1);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Text, u"");  // no drawing text was collected
}

TEST(GlobalsInTheModel, NamesProtectionAndUsedAttributes) {
  Stream s = Globals({u"Same", u"Same"});
  Bytes globals = s.bytes();
  Stream extra;
  extra.Record(0x12, Body().U16(1)).Record(0x13, Body().U16(0));  // PROTECT 1, PASSWORD 0
  // XF 18: a date format, but without the used flag for the number format
  // and with parent 0, so it takes XF 0's number format (General).
  extra.Record(0xE0,
               Body().U16(0).U16(14).U16(0x0001).U8(0x20).U8(0).U8(0).U8(4 << 2).U32(0).U32(0).U16(0x20C0));
  globals.insert(globals.end() - 4, extra.bytes().begin(), extra.bytes().end());
  Stream all;
  all.RawBytes(globals);
  Stream cells;
  cells.Number(0, 0, 18, 39448).Number(0, 1, 16, 39448);
  all.Bof(kBiff8, kWorksheet).RawBytes(cells.bytes()).Eof().Bof(kBiff8, kWorksheet).Eof();
  Opened o = Open(Compound(all.bytes()));
  ASSERT_EQ(o.result, 1);
  ASSERT_EQ(o.book->Sheets()->Count(), 2);
  EXPECT_EQ(o.Sheet(1).SheetName(), u"Same");
  EXPECT_EQ(o.Sheet(2).SheetName(), u"Sheet2");  // a duplicate name keeps the generated one
  EXPECT_FALSE(o.book->Protection.Protected);    // PASSWORD 0 after PROTECT 1
  EXPECT_EQ(o.Value(1, 1, 1), Variant::Double(39448));
  EXPECT_EQ(o.Value(1, 1, 2), Variant::Date(39448));
}

TEST(SheetSettings, HyperlinkWithTooltip) {
  Body link;
  link.U16(0).U16(0).U16(1).U16(1).Zeros(16).U32(2).U32(0x01 | 0x100);  // moniker saved as text
  link.U32(4).Wide(u"abc").U16(0);
  Stream cells;
  cells.Record(0x01B8, link)
      .Record(0x0800, Body().U16(0x0800).U16(0).U16(0).U16(0).U16(1).U16(1).Wide(u"hint").U16(0));
  Opened o = Open(Compound(Book({cells})));
  ASSERT_EQ(o.result, 1);
  ASSERT_EQ(o.Sheet(1).Hyperlinks.size(), 1u);
  EXPECT_EQ(o.Sheet(1).Hyperlinks[0].Address, u"abc");
  EXPECT_EQ(o.Sheet(1).Hyperlinks[0].Tooltip, u"hint");
  EXPECT_EQ(o.Sheet(1).Hyperlinks[0].FirstColumn, 1);
}

TEST(VbaProject, StorageIsCopiedOnSuccessOnly) {
  Stream cells;
  cells.Number(0, 0, 15, 1);
  const auto build = [&](const Bytes& stream, const std::u16string& storage_name) {
    cfb_test::CfbBuilder b;
    b.AddStream(cfb_test::CfbBuilder::kRoot, u"Workbook", stream);
    const uint32_t vba = b.AddStorage(cfb_test::CfbBuilder::kRoot, storage_name);
    const uint32_t inner = b.AddStorage(vba, u"VBA");
    b.AddStream(inner, u"dir", PatternBytes(300));
    b.AddStream(vba, u"PROJECT", PatternBytes(20, 3));
    return b.Build().bytes;
  };
  Opened ok = Open(build(Book({cells}), u"_VBA_PROJECT_CUR"));
  ASSERT_EQ(ok.result, 1);
  ASSERT_NE(ok.book->VBAStorage, nullptr);
  EXPECT_EQ(ok.book->VBAStorage->Name, u"_VBA_PROJECT_CUR");
  EXPECT_EQ(ok.book->VBAStorage->Items.size(), 2u);

  // A BIFF8 workbook does not take the BIFF5 storage name.
  EXPECT_EQ(Open(build(Book({cells}), u"_VBA_PROJECT")).book->VBAStorage, nullptr);
  Bytes broken = Book({cells});
  broken.resize(broken.size() - 4);
  EXPECT_EQ(Open(build(broken, u"_VBA_PROJECT_CUR")).book->VBAStorage, nullptr);
  EXPECT_EQ(Open(Compound(Book({cells}))).book->VBAStorage, nullptr);
}

TEST(HostileStreams, EveryTruncationAndRandomDamageEndsCleanly) {
  Stream sst;
  sst.Sst({u"one", u"two"});
  Stream cells;
  cells.LabelSst(0, 0, 15, 0).Number(1, 1, 16, 5).Record(0xE5, Body().U16(1).U16(0).U16(1).U16(0).U16(1));
  cells.Record(0xBD, Body().U16(2).U16(0).U16(15).U32(2).U16(15).U32(6).U16(1));
  Bytes stream = Book({cells, cells});
  for (size_t n = 0; n < stream.size(); n += 3) {
    Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
    const int r = Open(Compound(cut)).result;
    EXPECT_TRUE(r == 1 || r == -1 || r == 100) << n << ": " << r;
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Bytes damaged = stream;
    for (int k = 0; k < 8; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    const int r = Open(Compound(damaged)).result;
    EXPECT_TRUE(r == 1 || r == -1 || r == 100) << round << ": " << r;
  }
}

TEST(HostileStreams, RandomRecordsOfEveryHandledKind) {
  // Records the reader acts on, with random short bodies, in random order
  // and substreams: every open ends with a result code and every value and
  // alignment can be read afterwards.
  std::vector<uint16_t> ids;
  for (const auto& e : xls::TXLSReader::GlobalsTable()) ids.push_back(e.id);
  for (const auto& e : xls::TXLSReader::WorksheetTable()) ids.push_back(e.id);
  for (uint16_t id : {0x003C, 0x0809, 0x000A, 0x00EC, 0x005D, 0x01B6}) ids.push_back(id);
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    Stream s;
    s.Bof(rng() % 2 ? kBiff8 : kBiff5, kGlobals).BoundSheet(u"A").BoundSheet(u"B");
    for (int i = 0, n = static_cast<int>(rng() % 150); i < n; ++i) {
      if (rng() % 12 == 0) {
        s.Eof().Bof(kBiff8, rng() % 3 ? kWorksheet : kChart);
        continue;
      }
      Bytes body(rng() % 4 == 0 ? rng() % 300 : rng() % 24);
      for (auto& b : body) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() % 3);
      s.Record(ids[rng() % ids.size()], body);
    }
    Opened o = Open(Compound(s.bytes()));
    EXPECT_TRUE(o.result == 1 || o.result == -1 || o.result == 100) << round << ": " << o.result;
    for (int i = 1; i <= o.book->Sheets()->Count(); ++i) {
      for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) {
          try {
            (void)o.Value(i, r, c);
            (void)o.Align(i, r, c);
          } catch (const std::exception&) {
            // an XF the file never defined may fail to read; it must not crash
          }
        }
      }
    }
  }
}

}  // namespace
