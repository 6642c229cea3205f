// Token decoding, function table, shifted copy and text form of formula
// trees. Token arrays are built by hand, byte by byte, in both the BIFF8 and
// the BIFF5/BIFF7 layouts, and wrapped in a body laid out like a FORMULA
// record (length field at offset 20).
#include "xls/formula/formula.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsnames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/formula/xlsextern.h"
#include "xls/read/biff/ole.h"

namespace xls {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBiff5 = 0x0500;
constexpr size_t kLengthOffset = 20;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes U16(uint16_t v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}; }

Bytes Num(double d) {
  uint8_t raw[8];
  std::memcpy(raw, &d, 8);  // the test hosts are little-endian, like the format
  return Bytes{0x1F} + Bytes(raw, raw + 8);
}
Bytes Int(uint16_t v) { return Bytes{0x1E} + U16(v); }
Bytes Op(uint8_t token) { return {token}; }
Bytes Attr(uint8_t bits, uint16_t data) { return Bytes{0x19, bits} + U16(data); }
Bytes Func(uint16_t number, uint8_t token = 0x41) { return Bytes{token} + U16(number); }
Bytes FuncVar(uint8_t argc, uint16_t number, uint8_t token = 0x42) {
  return Bytes{token, argc} + U16(number);
}

// The layout differences between the versions, so one case can be written
// once and run in both.
struct Layout {
  bool biff8;
  uint16_t version() const { return biff8 ? kBiff8 : kBiff5; }

  // One corner: BIFF8 row word plus a column word carrying the relative
  // flags; BIFF5/BIFF7 a row word carrying the flags plus a column byte.
  struct Corner {
    Bytes row, col;
  };
  Corner At(uint16_t row, uint8_t col, bool row_rel = true, bool col_rel = true) const {
    const uint16_t flags = (row_rel ? 0x8000 : 0) | (col_rel ? 0x4000 : 0);
    if (biff8) return {U16(row), U16(col | flags)};
    return {U16((row & 0x3FFF) | flags), Bytes{col}};
  }
  Bytes Ref(uint8_t token, Corner c) const { return Bytes{token} + c.row + c.col; }
  Bytes Area(uint8_t token, Corner a, Corner b) const { return Bytes{token} + a.row + b.row + a.col + b.col; }
  // A sheet span: BIFF8 writes an EXTERNSHEET index, BIFF5/BIFF7 the sheet
  // positions (0-based) behind a workbook index and 8 unused bytes.
  Bytes Span(uint16_t externsheet_index, uint16_t first, uint16_t last, int16_t book = -1) const {
    if (biff8) return U16(externsheet_index);
    return U16(static_cast<uint16_t>(book)) + Bytes(8, 0xEE) + U16(first) + U16(last);
  }
  Bytes Ref3d(uint8_t token, Bytes span, Corner c) const { return Bytes{token} + span + c.row + c.col; }
  Bytes Area3d(uint8_t token, Bytes span, Corner a, Corner b) const {
    return Bytes{token} + span + a.row + b.row + a.col + b.col;
  }
  Bytes Str(const std::string& ascii) const {
    Bytes b{0x17, static_cast<uint8_t>(ascii.size())};
    if (biff8) b.push_back(0);  // 8-bit characters
    return b + Bytes(ascii.begin(), ascii.end());
  }
};

constexpr Layout kLayouts[] = {{true}, {false}};

// A body laid out like a FORMULA record: 20 bytes of cell header, the
// length of the token array, the tokens, and `trailer`.
TXLSBlob Body(const Bytes& tokens, const Bytes& trailer = {}) {
  const Bytes all = Bytes(kLengthOffset, 0xAB) + U16(static_cast<uint16_t>(tokens.size())) + tokens + trailer;
  TXLSBlob blob(all.size());
  blob.Assign(all.data(), all.size());
  return blob;
}

std::string CellName(int32_t row, bool row_abs, int32_t col, bool col_abs) {
  return (col_abs ? "$" : "") + ColumnLetters(col) + (row_abs ? "$" : "") + std::to_string(row + 1);
}

// A compact picture of a tree for comparisons: add(A1,1), SUM#4(A1:A3),
// ref3d[2](B1), "text", minus(...).
std::string Shape(const TXLSSyntaxItem* n) {
  if (!n) return "<null>";
  auto args = [&] {
    std::string s = "(";
    for (int32_t i = 1; i <= n->Count(); ++i) s += (i > 1 ? "," : "") + Shape(n->Item(i));
    return s + ")";
  };
  switch (n->Kind) {
    case nkReference: {
      const TXLSRangeItem& r = *n->Range;
      std::string s = CellName(r.Row1, r.Row1Absolute, r.Col1, r.Col1Absolute);
      if (r.RefKind == rkArea || r.RefKind == rkArea3d)
        s += ":" + CellName(r.Row2, r.Row2Absolute, r.Col2, r.Col2Absolute);
      if (r.RefKind == rkCell3d || r.RefKind == rkArea3d) s = "3d[" + std::to_string(r.ExternIndex) + "]" + s;
      return s;
    }
    case nkNumber:
      return FormatGeneral(n->Number, '.');
    case nkString:
      return "\"" + WideToUtf8(n->Text) + "\"";
    case nkParen:
      return "paren" + args();
    case nkMinus:
      return "minus" + args();
    case nkPlus:
      return "plus" + args();
    case nkPercent:
      return "percent" + args();
    case nkMultiply:
      return "mul" + args();
    case nkDivide:
      return "div" + args();
    case nkAdd:
      return "add" + args();
    case nkSubtract:
      return "sub" + args();
    case nkConcat:
      return "concat" + args();
    case nkEqual:
      return "eq" + args();
    case nkNotEqual:
      return "ne" + args();
    case nkGreater:
      return "gt" + args();
    case nkLess:
      return "lt" + args();
    case nkGreaterEqual:
      return "ge" + args();
    case nkLessEqual:
      return "le" + args();
    case nkPower:
      return "pow" + args();
    case nkFunction:
      return WideToUtf8(n->Text) + "#" + std::to_string(n->Code) + args();
    default:
      return "kind" + std::to_string(n->Kind) + args();
  }
}

// Every Parent link points at the node that owns the child.
void ExpectParentsConsistent(const TXLSSyntaxItem* root) {
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Parent, nullptr);
  std::vector<const TXLSSyntaxItem*> pending{root};
  while (!pending.empty()) {
    const TXLSSyntaxItem* n = pending.back();
    pending.pop_back();
    for (int32_t i = 1; i <= n->Count(); ++i) {
      ASSERT_NE(n->Item(i), nullptr);
      EXPECT_EQ(n->Item(i)->Parent, n);
      pending.push_back(n->Item(i));
    }
  }
}

// Three sheets at positions 1..3 with lifelong ids 11..13.
class Sheets {
 public:
  Sheets() {
    table.SetSheetIdOfName([this](std::u16string_view name) -> int32_t {
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return ids[i];
      return -1;
    });
    table.SetSheetIndexOfId([this](int32_t id) -> int32_t {
      for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return static_cast<int32_t>(i + 1);
      return -1;
    });
    table.SetSheetNameOfIndex([this](int32_t position) -> std::u16string {
      if (position < 1 || position > static_cast<int32_t>(names.size())) return std::u16string();
      return names[static_cast<size_t>(position - 1)];
    });
  }
  std::vector<std::u16string> names{u"Jan", u"Feb", u"Mar"};
  std::vector<int32_t> ids{11, 12, 13};
  TXLSExternSheet table;
};

class FormulaDecode : public ::testing::Test {
 protected:
  FormulaDecode() {
    formula.ExternSheets = &sheets.table;
    // As the reader registers a BIFF8 EXTERNSHEET: index 0 = Feb alone,
    // index 1 = Jan..Mar, index 2 refers to another workbook (not registered).
    sheets.table.RegisterByPosition(1, 2, 2);
    sheets.table.RegisterByPosition(2, 1, 3);
    // Two defined names, and an add-in book whose names entry 2 reaches:
    // two functions the table knows and one it does not.
    TXLSNames& names = formula.Names();
    names.Add(TXLSDefinedName{u"Rate", 0, false, nullptr});
    names.Add(TXLSDefinedName{u"Print_Area", 1, true, nullptr});
    names.AddBook();
    names.AddBook();
    for (const char16_t* name : {u"IFERROR", u"EDATE", u"MYADDIN"}) names.AddExternName(name);
    names.SetEntryBook(2, 1);
  }
  std::unique_ptr<TXLSSyntaxItem> Decode(const Bytes& tokens, uint16_t version) {
    return formula.DecodeTokens(Body(tokens), kLengthOffset, version);
  }
  std::string Text(const Bytes& tokens, uint16_t version = kBiff8) {
    auto root = Decode(tokens, version);
    if (!root) return "<rejected>";
    return WideToUtf8(formula.FormulaText(TXLSCompiledFormula(std::move(root))));
  }

  Sheets sheets;
  TXLSFormula formula;
};

// ---------------------------------------------------------------------------
// Accepted token arrays, in both versions

struct DecodeCase {
  const char* what;
  std::function<Bytes(const Layout&)> tokens;
  const char* shape;
};

const DecodeCase kDecodeCases[] = {
    // References and the SUM wrapping of a reference-class root.
    {"=A1 value class stays a bare reference", [](const Layout& l) { return l.Ref(0x44, l.At(0, 0)); }, "A1"},
    {"=A1 array class stays a bare reference", [](const Layout& l) { return l.Ref(0x64, l.At(0, 0)); }, "A1"},
    {"reference-class cell at the root becomes SUM", [](const Layout& l) { return l.Ref(0x24, l.At(0, 0)); },
     "SUM#4(A1)"},
    {"=SUM(A1:A3): reference-class area and the sum attribute",
     [](const Layout& l) { return l.Area(0x25, l.At(0, 0), l.At(2, 0)) + Attr(0x10, 0); }, "SUM#4(A1:A3)"},
    {"value-class area is not wrapped", [](const Layout& l) { return l.Area(0x45, l.At(0, 0), l.At(2, 0)); },
     "A1:A3"},
    {"ptgRefN reads like ptgRef, no offset applied", [](const Layout& l) { return l.Ref(0x4C, l.At(4, 3)); },
     "D5"},
    {"reference-class ptgRefN is wrapped too", [](const Layout& l) { return l.Ref(0x2C, l.At(4, 3)); },
     "SUM#4(D5)"},
    {"ptgAreaN reads like ptgArea", [](const Layout& l) { return l.Area(0x6D, l.At(1, 1), l.At(2, 2)); },
     "B2:C3"},
    {"reference-class ptgAreaN is wrapped",
     [](const Layout& l) { return l.Area(0x2D, l.At(1, 1), l.At(2, 2)); }, "SUM#4(B2:C3)"},
    {"absolute flags per corner",
     [](const Layout& l) { return l.Area(0x45, l.At(0, 0, false, false), l.At(9, 27, true, false)); },
     "$A$1:$AB10"},
    {"row absolute only, last column and a high row",
     [](const Layout& l) { return l.Ref(0x44, l.At(16383, 255, false, true)); }, "IV$16384"},
    // Sheet spans.
    {"3-D cell: Feb (BIFF8 index 0, BIFF5 positions 1..1)",
     [](const Layout& l) { return l.Ref3d(0x5A, l.Span(0, 1, 1), l.At(0, 1)); }, "3d[1]B1"},
    {"3-D area: Jan..Mar, reference class at the root is wrapped",
     [](const Layout& l) { return l.Area3d(0x3B, l.Span(1, 0, 2), l.At(1, 1), l.At(3, 2)) + Attr(0x10, 0); },
     "SUM#4(3d[2]B2:C4)"},
    {"3-D reference-class cell is wrapped",
     [](const Layout& l) { return l.Ref3d(0x3A, l.Span(0, 1, 1), l.At(0, 0)); }, "SUM#4(3d[1]A1)"},
    // Operators.
    {"=A1+1", [](const Layout& l) { return l.Ref(0x44, l.At(0, 0)) + Int(1) + Op(0x03); }, "add(A1,1)"},
    {"=-A1", [](const Layout& l) { return l.Ref(0x44, l.At(0, 0)) + Op(0x13); }, "minus(A1)"},
    {"=+A1", [](const Layout& l) { return l.Ref(0x44, l.At(0, 0)) + Op(0x12); }, "plus(A1)"},
    {"=(A1)", [](const Layout& l) { return l.Ref(0x44, l.At(0, 0)) + Op(0x15); }, "paren(A1)"},
    {"=10%", [](const Layout&) { return Int(10) + Op(0x14); }, "percent(10)"},
    {"operands in order: =1-2/3^4",
     [](const Layout&) { return Int(1) + Int(2) + Int(3) + Int(4) + Op(0x07) + Op(0x06) + Op(0x04); },
     "sub(1,div(2,pow(3,4)))"},
    {"=\"a\"&\"b\"*2", [](const Layout& l) { return l.Str("a") + l.Str("b") + Int(2) + Op(0x05) + Op(0x08); },
     "concat(\"a\",mul(\"b\",2))"},
    // Constants.
    {"ptgInt 65535 is unsigned", [](const Layout&) { return Int(65535); }, "65535"},
    {"ptgNum", [](const Layout&) { return Num(-1.25e-7); }, "-1.25E-7"},
    {"ptgStr", [](const Layout& l) { return l.Str("say \"hi\""); }, "\"say \"hi\"\""},
    {"ptgStr empty", [](const Layout& l) { return l.Str(""); }, "\"\""},
    // Functions.
    {"=TRUE() through ptgFunc 34", [](const Layout&) { return Func(34); }, "TRUE#34()"},
    {"ptgBool constants as TRUE() and FALSE(): =SUM(1;TRUE;FALSE)",
     [](const Layout&) {
       return Int(1) + Bytes{0x1D, 0x01} + Bytes{0x1D, 0x00} + FuncVar(3, 4);
     },
     "SUM#4(1,TRUE#34(),FALSE#35())"},
    {"ptgFunc with fixed arguments: ROUND(1.5;0)", [](const Layout&) { return Num(1.5) + Int(0) + Func(27); },
     "ROUND#27(1.5,0)"},
    {"ptgFunc reference and array classes",
     [](const Layout&) { return Int(4) + Func(24, 0x21) + Func(20, 0x61); }, "SQRT#20(ABS#24(4))"},
    {"=IF(A1>0;1;2) with if and skip attributes",
     [](const Layout& l) {
       return l.Ref(0x44, l.At(0, 0)) + Int(0) + Op(0x0D) + Attr(0x02, 7) + Int(1) + Attr(0x08, 10) + Int(2) +
              Attr(0x08, 3) + FuncVar(3, 1);
     },
     "IF#1(gt(A1,0),1,2)"},
    {"CHOOSE with its jump table skipped",
     [](const Layout&) {
       return Int(2) + Attr(0x04, 2) + U16(8) + U16(12) + U16(16) + Int(10) + Attr(0x08, 9) + Int(20) +
              Attr(0x08, 3) + FuncVar(3, 100, 0x22);
     },
     "CHOOSE#100(2,10,20)"},
    {"space and volatile attributes leave no trace",
     [](const Layout&) { return Attr(0x01, 0) + Func(74) + Attr(0x40, 0x0102); }, "NOW#74()"},
    {"ptgFuncVar with no arguments", [](const Layout&) { return FuncVar(0, 4, 0x62); }, "SUM#4()"},
    {"ptgFuncVar with a number not in the table gives a nameless node",
     [](const Layout&) { return Int(1) + FuncVar(1, 53); }, "#53(1)"},
    {"ptgFuncVar keeps all 16 bits of the number", [](const Layout&) { return FuncVar(0, 0x8004); },
     "#32772()"},
    // The sum attribute wherever it stands: =A1/SUM(A1:A3), and in an argument.
    {"SUM inside an expression",
     [](const Layout& l) {
       return l.Ref(0x44, l.At(0, 0)) + l.Area(0x25, l.At(0, 0), l.At(2, 0)) + Attr(0x10, 0) + Op(0x06);
     },
     "div(A1,SUM#4(A1:A3))"},
    {"SUM of a value-class operand",
     [](const Layout& l) { return l.Area(0x45, l.At(0, 0), l.At(2, 0)) + Attr(0x10, 0) + Int(2) + Op(0x05); },
     "mul(SUM#4(A1:A3),2)"},
    {"SUM of a 3-D area as an argument",
     [](const Layout& l) {
       return l.Area3d(0x3B, l.Span(1, 0, 2), l.At(0, 0), l.At(1, 0)) + Attr(0x10, 0) + Int(0) + Func(27);
     },
     "ROUND#27(SUM#4(3d[2]A1:A2),0)"},
    // Constants the spreadsheet writes as tokens of their own.
    {"error constant",
     [](const Layout&) {
       return Bytes{0x1C, 0x2A};
     },
     "kind4()"},
    {"omitted argument", [](const Layout&) { return Num(1.5) + Op(0x16) + FuncVar(2, 27); },
     "ROUND#27(1.5,kind6())"},
    {"reference to deleted cells is #REF!",
     [](const Layout& l) { return Bytes{0x4A} + Bytes(l.biff8 ? 4 : 3, 0) + Int(1) + Op(0x03); },
     "add(kind4(),1)"},
    {"deleted 3-D area is #REF!",
     [](const Layout& l) { return Bytes{0x3D} + Bytes(l.biff8 ? 10 : 20, 0) + Attr(0x10, 0); },
     "SUM#4(kind4())"},
    {"defined name", [](const Layout& l) { return Bytes{0x43} + U16(1) + Bytes(l.biff8 ? 2 : 12, 0); },
     "kind7()"},
    {"range operator: =SUM(A1:INDEX(B1:B9;3))",
     [](const Layout& l) {
       return l.Ref(0x24, l.At(0, 0)) + l.Area(0x25, l.At(0, 1), l.At(8, 1)) + Int(3) + FuncVar(2, 29, 0x22) +
              Op(0x11) + Attr(0x10, 0);
     },
     "SUM#4(kind1015(A1,INDEX#29(B1:B9,3)))"},
    {"reference subexpressions are read through their heads",
     [](const Layout& l) {
       const Bytes range = l.Ref(0x24, l.At(0, 0)) + l.Ref(0x24, l.At(2, 0)) + Op(0x11);
       return Bytes{0x29} + U16(static_cast<uint16_t>(range.size())) + range + Attr(0x10, 0) + Bytes{0x26} +
              Bytes(4, 0) + U16(static_cast<uint16_t>(l.Ref(0x24, l.At(0, 1)).size())) +
              l.Ref(0x24, l.At(0, 1)) + Attr(0x10, 0) + Op(0x03);
     },
     "add(SUM#4(kind1015(A1,A3)),SUM#4(B1))"},
};

TEST_F(FormulaDecode, AcceptedArraysInBothVersions) {
  for (const DecodeCase& c : kDecodeCases) {
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(std::string(c.what) + (layout.biff8 ? " [BIFF8]" : " [BIFF5]"));
      auto root = Decode(c.tokens(layout), layout.version());
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(Shape(root.get()), c.shape);
      ExpectParentsConsistent(root.get());
    }
  }
}

TEST_F(FormulaDecode, ReferenceFields) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.biff8 ? "BIFF8" : "BIFF5");
    // A cell carries its corner twice; the token byte is kept in Code.
    auto cell = Decode(l.Ref(0x64, l.At(7, 3, false, true)), l.version());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Code, 0x64);
    const TXLSRangeItem& c = *cell->Range;
    EXPECT_EQ(c.RefKind, rkCell);
    EXPECT_EQ(c.Row1, 7);
    EXPECT_EQ(c.Row2, 7);
    EXPECT_EQ(c.Col1, 3);
    EXPECT_EQ(c.Col2, 3);
    EXPECT_TRUE(c.Row1Absolute && c.Row2Absolute);
    EXPECT_FALSE(c.Col1Absolute || c.Col2Absolute);

    auto area = Decode(l.Area3d(0x7B, l.Span(1, 0, 2), l.At(1, 1), l.At(3, 2)), l.version());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Code, 0x7B);
    EXPECT_EQ(area->Range->RefKind, rkArea3d);
  }
  // BIFF8: the column word's bits 8..13 are not part of the column.
  auto wide = Decode(Bytes{0x44} + U16(2) + U16(0x3F05), kBiff8);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(Shape(wide.get()), "$F$3");
  // BIFF5: the row word's flag bits are not part of the row.
  auto flagged = Decode(Bytes{0x44} + U16(0xC000 | 9) + Bytes{1}, kBiff5);
  ASSERT_NE(flagged, nullptr);
  EXPECT_EQ(Shape(flagged.get()), "B10");
}

TEST_F(FormulaDecode, StringCharacterForms) {
  // BIFF8 16-bit characters are kept as they are, whatever the script.
  auto wide = Decode(Bytes{0x17, 4, 0x01} + U16(u'a') + U16(0x00E9) + U16(0x20AC) + U16(0x0416), kBiff8);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->Kind, nkString);
  EXPECT_EQ(wide->Text, u"a\u00e9\u20ac\u0416");
  // BIFF8 8-bit characters are the first 256 code points.
  auto compressed = Decode(Bytes{0x17, 2, 0x00, 0xE9, 0x41}, kBiff8);
  ASSERT_NE(compressed, nullptr);
  EXPECT_EQ(compressed->Text, u"\u00e9A");
  // BIFF5/BIFF7 bytes are code-page text (Windows-1252); there is no flags
  // byte.
  auto ansi = Decode(Bytes{0x17, 2, 0xE9, 0x80}, kBiff5);
  ASSERT_NE(ansi, nullptr);
  EXPECT_EQ(ansi->Text, u"\u00e9\u20ac");
  // The same bytes under BIFF8 read a flags byte first: 0xE9 has bit 0 set,
  // so two 16-bit characters are wanted and the token runs past the array.
  EXPECT_EQ(Decode(Bytes{0x17, 2, 0xE9, 0x80}, kBiff8), nullptr);
}

// BIFF5/BIFF7 3-D references register their span as they are decoded; equal
// spans share a key, and a span that names no sheet still decodes (its
// reference fails later, when evaluated).
TEST_F(FormulaDecode, Biff5SpansRegisterKeys) {
  const Layout l{false};
  auto first = Decode(l.Ref3d(0x5A, l.Span(0, 2, 1), l.At(0, 0)), kBiff5);  // Mar..Feb
  ASSERT_NE(first, nullptr);
  const int32_t key = first->Range->ExternIndex;
  EXPECT_GT(key, 2);  // a new key after the two registered by the fixture
  int32_t a = 0, b = 0;
  ASSERT_EQ(sheets.table.Resolve(key, a, b), 1);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  auto again = Decode(l.Area3d(0x5B, l.Span(0, 1, 2, 0), l.At(0, 0), l.At(1, 1)), kBiff5);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Range->ExternIndex, key);

  auto nowhere = Decode(l.Ref3d(0x5A, l.Span(0, 5, 5), l.At(0, 0)), kBiff5);
  ASSERT_NE(nowhere, nullptr);
  EXPECT_EQ(nowhere->Range->ExternIndex, -1);
  EXPECT_EQ(formula.TreeText(nowhere.get()), u"#REF!");

  formula.ExternSheets = nullptr;  // no table: the key is -1 as well
  auto orphan = Decode(l.Ref3d(0x5A, l.Span(0, 0, 0), l.At(0, 0)), kBiff5);
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->Range->ExternIndex, -1);
}

// The tokens of a shared formula decoded for one of its cells: the relative
// parts of ptgRefN and ptgAreaN (every class) and of 3-D references are
// offsets from that cell, wrapping round the sheet; absolute parts, ptgRef
// and ptgArea stay as written, and without a cell nothing is moved.
TEST_F(FormulaDecode, SharedFormulaReferencesAreRelativeToTheCell) {
  const TXLSCellPosition base{10, 5};  // F11
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.biff8 ? "BIFF8" : "BIFF5");
    const std::string last_row = l.biff8 ? "65536" : "16384";
    const struct {
      Bytes tokens;
      std::string shape;
    } cases[] = {
        {l.Ref(0x4C, l.At(0xFFFF, 2)), "H10"},                           // one row up, two columns right
        {l.Ref(0x6C, l.At(3, 0xFB, false, true)), "A$4"},                // absolute row, five columns left
        {l.Ref(0x2C, l.At(0xFFF5, 0xFA)), "SUM#4(IV" + last_row + ")"},  // past the first row and column
        {l.Area(0x2D, l.At(0, 0xFF, false, true), l.At(0, 0xFF)), "SUM#4(E$1:E11)"},
        {l.Area(0x4D, l.At(2, 1, false, false), l.At(1, 0)), "$B$3:F12"},
        {l.Ref(0x44, l.At(2, 3)), "D3"},                           // ptgRef: as written
        {l.Ref3d(0x5A, l.Span(1, 0, 2), l.At(1, 0)), "3d[2]F12"},  // 3-D: relative too
        {l.Area3d(0x3B, l.Span(1, 0, 2), l.At(0, 0, false, false), l.At(0, 1)), "SUM#4(3d[2]$A$1:G11)"},
    };
    for (const auto& c : cases) {
      auto root = formula.DecodeTokens(Body(c.tokens), kLengthOffset, l.version(), &base);
      EXPECT_EQ(Shape(root.get()), c.shape);
    }
    EXPECT_EQ(Shape(Decode(l.Ref(0x4C, l.At(4, 2)), l.version()).get()), "C5");  // no cell: plain
  }
}

// ---------------------------------------------------------------------------
// Rejected token arrays

struct RejectCase {
  const char* what;
  std::function<Bytes(const Layout&)> tokens;
};

Bytes TwoRefs(const Layout& l) { return l.Ref(0x44, l.At(0, 0)) + l.Ref(0x44, l.At(1, 1)); }

const RejectCase kRejectCases[] = {
    {"empty array", [](const Layout&) { return Bytes{}; }},
    {"ptgExp: cell of a shared or array formula",
     [](const Layout&) { return Bytes{0x01} + U16(0) + U16(0); }},
    {"ptgTbl", [](const Layout&) { return Bytes{0x02} + U16(0) + U16(0); }},
    {"ptgIsect", [](const Layout& l) { return TwoRefs(l) + Op(0x0F); }},
    {"ptgUnion", [](const Layout& l) { return TwoRefs(l) + Op(0x10); }},
    {"ptgErr with a code that is no error",
     [](const Layout&) {
       return Bytes{0x1C, 0x08};
     }},
    {"the sum attribute without an operand", [](const Layout&) { return Attr(0x10, 0) + Int(1); }},
    {"byte 0x00", [](const Layout&) { return Bytes{0x00}; }},
    {"byte above the classed range", [](const Layout&) { return Bytes{0x80} + Int(1); }},
    {"operator without operands", [](const Layout&) { return Op(0x03); }},
    {"binary operator with one operand", [](const Layout&) { return Int(1) + Op(0x05); }},
    {"unary operator without operand", [](const Layout&) { return Op(0x13); }},
    {"two nodes left over", [](const Layout&) { return Int(1) + Int(2); }},
    {"ptgFunc with a number not in the table", [](const Layout&) { return Func(53); }},
    {"ptgFunc of a variable-count function", [](const Layout&) { return Int(1) + Func(4); }},
    {"ptgFunc with too few operands", [](const Layout&) { return Int(1) + Func(27); }},
    {"ptgFuncVar with too few operands", [](const Layout&) { return Int(1) + FuncVar(2, 4); }},
    {"only an attribute", [](const Layout&) { return Attr(0x10, 0); }},
    {"3-D reference into another workbook",
     [](const Layout& l) { return l.Ref3d(0x5A, l.Span(2, 0, 0, 1), l.At(0, 0)); }},
    {"3-D reference with a deleted first sheet",
     [](const Layout& l) { return l.Ref3d(0x5A, l.Span(7, 0xFFFF, 0), l.At(0, 0)); }},
    {"3-D reference with a deleted last sheet",
     [](const Layout& l) { return l.Area3d(0x5B, l.Span(9, 0, 0xFFFF), l.At(0, 0), l.At(1, 1)); }},
};

// The token families that are never compiled, in every class.
const uint8_t kRejectedClassed[] = {
    0x00,  // ptgArray
};

TEST_F(FormulaDecode, RejectedArraysInBothVersions) {
  for (const RejectCase& c : kRejectCases) {
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(std::string(c.what) + (layout.biff8 ? " [BIFF8]" : " [BIFF5]"));
      EXPECT_EQ(Decode(c.tokens(layout), layout.version()), nullptr);
    }
  }
  for (uint8_t base : kRejectedClassed) {
    for (uint8_t cls : {0x20, 0x40, 0x60}) {
      const uint8_t token = static_cast<uint8_t>(base | cls);
      SCOPED_TRACE(TokenName(token));
      // Generous operand bytes, so that only the token itself can fail.
      EXPECT_EQ(Decode(Bytes{token} + Bytes(24, 0), kBiff8), nullptr);
      EXPECT_EQ(Decode(Bytes{token} + Bytes(24, 0), kBiff5), nullptr);
    }
  }
}

// BIFF8 3-D tokens must resolve through the EXTERNSHEET table: an index
// that the reader did not register (another workbook, or sheets that do not
// exist) and a missing table both reject the array.
TEST_F(FormulaDecode, Biff8SpanMustResolve) {
  const Layout l{true};
  EXPECT_NE(Decode(l.Ref3d(0x5A, l.Span(1, 0, 0), l.At(0, 0)), kBiff8), nullptr);
  EXPECT_EQ(Decode(l.Ref3d(0x5A, l.Span(2, 0, 0), l.At(0, 0)), kBiff8), nullptr);
  EXPECT_EQ(Decode(l.Ref3d(0x5A, l.Span(0xFFFF, 0, 0), l.At(0, 0)), kBiff8), nullptr);
  sheets.names.erase(sheets.names.begin() + 1);  // Feb deleted: key 1 stops resolving
  sheets.ids.erase(sheets.ids.begin() + 1);
  EXPECT_EQ(Decode(l.Ref3d(0x5A, l.Span(0, 0, 0), l.At(0, 0)), kBiff8), nullptr);
  formula.ExternSheets = nullptr;
  EXPECT_EQ(Decode(l.Ref3d(0x5A, l.Span(1, 0, 0), l.At(0, 0)), kBiff8), nullptr);
}

// Every accepted array, cut short at every byte (the length field still
// claiming the whole array), is rejected without reading past the body.
TEST_F(FormulaDecode, TruncatedBodiesAreRejected) {
  for (const DecodeCase& c : kDecodeCases) {
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(std::string(c.what) + (layout.biff8 ? " [BIFF8]" : " [BIFF5]"));
      const TXLSBlob full = Body(c.tokens(layout));
      for (size_t len = 0; len < full.Length(); ++len) {
        TXLSBlob cut(len);
        cut.Assign(full.Data(), len);
        EXPECT_EQ(formula.DecodeTokens(cut, kLengthOffset, layout.version()), nullptr) << "cut at " << len;
      }
    }
  }
  // A length field beyond the body, and an offset beyond the body.
  EXPECT_EQ(formula.DecodeTokens(Body(Int(1)), kLengthOffset + 100, kBiff8), nullptr);
  EXPECT_EQ(formula.DecodeTokens(Body(Int(1)), SIZE_MAX - 1, kBiff8), nullptr);
}

// The length field counts tokens; what follows the array is not read, and
// a token that starts inside the array may use bytes after it only while
// they are in the body.
TEST_F(FormulaDecode, LengthFieldBoundsTheTokens) {
  auto root = formula.DecodeTokens(Body(Int(7), Int(9) + Op(0x03)), kLengthOffset, kBiff8);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shape(root.get()), "7");
}

// ---------------------------------------------------------------------------
// Files written by another spreadsheet program

// The FORMULA records of a workbook stream, with the version of the BOF
// that opened their substream, and the EXTERNSHEET entries of a BIFF8 file.
struct FileFormula {
  uint16_t version;
  TXLSBlob body;
};
struct FileRecords {
  std::vector<FileFormula> formulas;
  std::vector<std::pair<uint16_t, uint16_t>> externsheet;  // 0-based sheet positions
};

FileRecords ReadFileRecords(const std::string& path) {
  FileRecords out;
  auto file = TXLSCompoundFile::Open(path);
  if (!file) return out;
  std::vector<uint8_t> stream;
  if (file->FindStream(u"Workbook", stream) != TXLSStreamResult::kOk &&
      file->FindStream(u"Book", stream) != TXLSStreamResult::kOk)
    return out;
  ByteReader r(stream.data(), stream.size());
  uint16_t version = 0;
  uint16_t id = 0, length = 0;
  const uint8_t* bytes = nullptr;
  while (r.U16(id) && r.U16(length) && r.Bytes(length, bytes)) {
    TXLSBlob body(length);
    body.Assign(bytes, length);
    if (id == 0x0809) body.ReadU16(0, version);
    if (id == 0x0006) out.formulas.push_back({version, std::move(body)});
    uint16_t count = 0, book = 0, first = 0, last = 0;
    if (id == 0x0017 && version >= kBiff8 && body.ReadU16(0, count)) {
      for (size_t i = 0; i < count; ++i) {
        const size_t at = 2 + 6 * i;
        if (body.ReadU16(at, book) && body.ReadU16(at + 2, first) && body.ReadU16(at + 4, last) && book == 0)
          out.externsheet.emplace_back(first, last);
      }
    }
  }
  return out;
}

// One workbook saved by Gnumeric as BIFF7 and as BIFF8 (made from
// tests/data/formula-gnumeric.gnumeric with
// `ssconvert -T Gnumeric_Excel:excel_biff7` and `...:excel_biff8`). Fixed-argument
// functions (ROUND, ABS, SIN, MOD, TRUE) carry a 16-bit function number in
// both versions, and both files give the same formula texts.
TEST(FormulaFiles, GnumericBiff7AndBiff8) {
  const char* expected[] = {
      "=ROUND(A1;1)", "=ABS(-3)+A1",     "=SUM(A1:A3)", "=IF(A1>0;1;2)", "=-(A1)%",
      "=TRUE()",      "=A$1&\"x\"\"y\"", "=SIN(PI())",  "=MOD(7;2)^2",   "='Sheet2'!B2*2",
  };
  for (const char* name : {"formula-gnumeric-biff7.xls", "formula-gnumeric-biff8.xls"}) {
    SCOPED_TRACE(name);
    const bool biff8 = std::string(name).find("biff8") != std::string::npos;
    const FileRecords records = ReadFileRecords(testing_paths::TestDataDir() + "/" + name);
    ASSERT_EQ(records.formulas.size(), std::size(expected));
    Sheets sheets;
    sheets.names = {u"Sheet1", u"Sheet2"};
    sheets.ids = {1, 2};
    for (size_t i = 0; i < records.externsheet.size(); ++i)
      sheets.table.RegisterByPosition(static_cast<int32_t>(i + 1), records.externsheet[i].first + 1,
                                      records.externsheet[i].second + 1);
    TXLSFormula formula;
    formula.ExternSheets = &sheets.table;
    for (size_t i = 0; i < records.formulas.size(); ++i) {
      const FileFormula& f = records.formulas[i];
      EXPECT_EQ(f.version, biff8 ? kBiff8 : kBiff5);
      auto root = formula.DecodeTokens(f.body, kLengthOffset, f.version);
      ASSERT_NE(root, nullptr) << expected[i];
      EXPECT_EQ(WideToUtf8(formula.FormulaText(TXLSCompiledFormula(std::move(root)))), expected[i]);
    }
  }
}

// ---------------------------------------------------------------------------
// Deep trees

Bytes DeepArray(uint8_t unary, size_t levels) {
  Bytes tokens = Int(1);
  tokens.insert(tokens.end(), levels, unary);
  return tokens;
}

TEST_F(FormulaDecode, NestingLimit) {
  // The deepest accepted tree has kMaxFormulaDepth nodes from root to leaf.
  auto deepest = Decode(DeepArray(0x15, kMaxFormulaDepth - 1), kBiff8);
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(TreeDepth(deepest.get()), kMaxFormulaDepth);
  EXPECT_EQ(Decode(DeepArray(0x15, kMaxFormulaDepth), kBiff8), nullptr);
  // The depth counts the deepest operand, not the last one.
  Bytes lopsided = DeepArray(0x13, kMaxFormulaDepth - 1) + Int(2) + Op(0x03);
  EXPECT_EQ(Decode(lopsided, kBiff8), nullptr);
}

// The largest possible arrays: 60,000 nested parentheses or minus signs in a
// 65,535-byte array are refused, not a crash.
TEST_F(FormulaDecode, SixtyThousandLevelsAreRejectedWithoutCrash) {
  for (uint8_t unary : {uint8_t{0x15}, uint8_t{0x13}}) {
    for (const Layout& layout : kLayouts) {
      const Bytes tokens = DeepArray(unary, 60000) + Bytes(65535 - 60003, 0x15);
      ASSERT_EQ(tokens.size(), 65535u);
      EXPECT_EQ(Decode(tokens, layout.version()), nullptr);
    }
  }
}

// A tree built by hand, far deeper than any builder allows, is still
// destroyed, copied, measured and rendered without deep recursion.
TEST(FormulaTree, DeepTreeWalksAreIterative) {
  constexpr int kLevels = 200000;
  auto root = std::make_unique<TXLSSyntaxItem>(nkMinus);
  TXLSSyntaxItem* tip = root.get();
  for (int i = 1; i < kLevels; ++i) tip = tip->AddItem(std::make_unique<TXLSSyntaxItem>(nkMinus));
  auto leaf = std::make_unique<TXLSSyntaxItem>(nkNumber);
  leaf->Number = 1;
  tip->AddItem(std::move(leaf));

  EXPECT_EQ(TreeDepth(root.get()), kLevels + 1);
  TXLSCompiledFormula compiled(std::move(root));
  auto copy = compiled.CopyShifted(1, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(TreeDepth(copy->Root.get()), kLevels + 1);
  TXLSFormula formula;
  const std::string text = WideToUtf8(formula.FormulaText(*copy));
  EXPECT_EQ(text, "=" + std::string(kLevels, '-') + "1");
}

// ---------------------------------------------------------------------------
// Function table

TEST(FormulaFunctions, Lookups) {
  const THashFunc table;
  // The built-in list and the functions called through a name.
  constexpr int32_t kEntries = 228 + (afAddInEnd - kAddInFunctionBase);
  EXPECT_EQ(table.Count(), kEntries);
  struct Entry {
    int32_t number;
    const char* name;
    int32_t args;
    int32_t cls;
  };
  const Entry samples[] = {
      {0, "COUNT", -1, acReference},      {1, "IF", -1, acValue},
      {4, "SUM", -1, acReference},        {10, "NA", 0, acReference},
      {27, "ROUND", 2, acValue},          {34, "TRUE", 0, acValue},
      {119, "REPLACE", 4, acValue},       {165, "MMULT", 2, acArray},
      {228, "SUMPRODUCT", -1, acArray},   {261, "ERROR.TYPE", 1, acValue},
      {346, "COUNTIF", 2, acReference},   {354, "ROMAN", -1, acValue},
      {afIfError, "IFERROR", 2, acValue}, {afWorkDay, "WORKDAY", -1, acValue},
      {362, "MAXA", -1, acReference},
  };
  for (const Entry& e : samples) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(table.FunctionName(e.number), e.name);
    EXPECT_EQ(table.ArgCountOf(e.number), e.args);
    const THashFuncEntry* entry = table.Find(e.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Number, e.number);
    EXPECT_EQ(entry->ArgCount, e.args);
    EXPECT_EQ(entry->ArgClass, e.cls);
    EXPECT_EQ(table.Find(AnsiToWide(e.name)), entry);
    EXPECT_EQ(table.NamesByNumber().Get(DecimalKey(e.number)), e.name);
  }
  // Numbers the table leaves out, and names that are not upper case.
  for (int32_t missing : {53, 54, 55, 79, 84, 87, 96, 355, -1, 0x8004}) {
    EXPECT_EQ(table.FunctionName(missing), "") << missing;
    EXPECT_EQ(table.ArgCountOf(missing), -2) << missing;
  }
  EXPECT_EQ(table.Find("sum"), nullptr);
  EXPECT_EQ(table.Find("NOSUCH"), nullptr);
  // Names and numbers map one to one across the whole table.
  int32_t seen = 0;
  table.ForEach([&](const THashFuncEntry& e) {
    ++seen;
    EXPECT_EQ(table.FindByNumber(e.Number), &e) << WideToAnsi(e.Key);
  });
  EXPECT_EQ(seen, kEntries);
}

// ---------------------------------------------------------------------------
// Text form

struct TextCase {
  const char* what;
  Bytes tokens;
  const char* text;
};

const Layout kB8{true};

TEST_F(FormulaDecode, TextForm) {
  const TextCase cases[] = {
      {"cell", kB8.Ref(0x44, kB8.At(0, 0)), "=A1"},
      {"absolute cell", kB8.Ref(0x44, kB8.At(0, 0, false, false)), "=$A$1"},
      {"mixed flags", kB8.Area(0x45, kB8.At(4, 25, false, true), kB8.At(9, 26, true, false)), "=Z$5:$AA10"},
      {"last cell of the sheet", kB8.Ref(0x44, kB8.At(65535, 255)), "=IV65536"},
      {"SUM of an area", kB8.Area(0x25, kB8.At(0, 0), kB8.At(2, 0)) + Attr(0x10, 0), "=SUM(A1:A3)"},
      {"operators without added spaces or parentheses",
       kB8.Ref(0x44, kB8.At(0, 0)) + Int(1) + Op(0x03) + Int(2) + Op(0x05) + Int(3) + Op(0x0E), "=A1+1*2<>3"},
      {"parentheses as written", Int(1) + Int(2) + Op(0x03) + Op(0x15) + Int(3) + Op(0x05), "=(1+2)*3"},
      {"every comparison",
       Int(1) + Int(2) + Op(0x09) + Int(3) + Op(0x0A) + Int(4) + Op(0x0B) + Int(5) + Op(0x0C) + Int(6) +
           Op(0x0D),
       "=1<2<=3=4>=5>6"},
      {"unary and percent", Int(5) + Op(0x13) + Op(0x12) + Op(0x14), "=+-5%"},
      {"power and concatenation", kB8.Str("x") + Int(2) + Int(3) + Op(0x07) + Op(0x08), "=\"x\"&2^3"},
      {"doubled quotes", kB8.Str("a\"b"), "=\"a\"\"b\""},
      {"numbers in general form", Num(0.1) + Num(1e20) + Op(0x03) + Num(0.00001) + Op(0x04),
       "=0.1+1E20-1E-5"},
      {"IF with attributes",
       kB8.Ref(0x44, kB8.At(0, 0)) + Int(0) + Op(0x0D) + Attr(0x02, 7) + Int(1) + Attr(0x08, 10) + Int(2) +
           Attr(0x08, 3) + FuncVar(3, 1),
       "=IF(A1>0;1;2)"},
      {"function without arguments", Func(34), "=TRUE()"},
      {"3-D cell", kB8.Ref3d(0x5A, kB8.Span(0, 0, 0), kB8.At(0, 0)), "='Feb'!A1"},
      {"3-D area over a span", kB8.Area3d(0x5B, kB8.Span(1, 0, 0), kB8.At(1, 1), kB8.At(3, 2)),
       "='Jan':'Mar'!B2:C4"},
      {"a nameless function cannot be rendered", Int(1) + FuncVar(1, 53) + Int(1) + Op(0x03), ""},
      {"SUM inside an expression",
       kB8.Ref(0x44, kB8.At(4, 2, false, true)) +
           kB8.Area(0x25, kB8.At(4, 2, false, true), kB8.At(11, 2, false, true)) + Attr(0x10, 0) + Op(0x06),
       "=C$5/SUM(C$5:C$12)"},
      {"error constants and a deleted reference", Bytes{0x1C, 0x07} + Bytes{0x2A, 0, 0, 0, 0} + Op(0x03),
       "=#DIV/0!+#REF!"},
      {"omitted argument", Num(1.5) + Op(0x16) + FuncVar(2, 27), "=ROUND(1.5;)"},
      {"defined names by their position",
       Bytes{0x43} + U16(1) + U16(0) + Int(2) + Op(0x05) + Bytes{0x23} + U16(2) + U16(0) + FuncVar(2, 4),
       "=SUM(Rate*2;Print_Area)"},
      {"a name the workbook lacks", Bytes{0x43} + U16(9) + U16(0), ""},
      {"add-in call of a known function: the name becomes the function",
       Bytes{0x39} + U16(2) + U16(1) + U16(0) + Int(1) + Int(0) + Op(0x06) + kB8.Str("x") + FuncVar(3, 255),
       "=IFERROR(1/0;\"x\")"},
      {"add-in call of another function shows its name",
       Bytes{0x39} + U16(2) + U16(3) + U16(0) + Int(7) + FuncVar(2, 255, 0x22), "=MYADDIN(7)"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Text(c.tokens), c.text);
  }
}

TEST_F(FormulaDecode, TextFormFollowsSheetsAndLocale) {
  auto root = Decode(kB8.Ref3d(0x5A, kB8.Span(0, 0, 0), kB8.At(0, 0)) + Num(1.5) + Op(0x03), kBiff8);
  ASSERT_NE(root, nullptr);
  sheets.names[1] = u"Februar";
  EXPECT_EQ(formula.TreeText(root.get()), u"'Februar'!A1+1.5");

  const LocaleSettings saved = Locale();
  LocaleSettings comma = saved;
  comma.decimal_separator = ',';
  SetLocale(comma);
  EXPECT_EQ(formula.TreeText(root.get()), u"'Februar'!A1+1,5");
  SetLocale(saved);

  sheets.names[1] = u"\u041b\u0438\u0441\u0442 \u00e9";  // sheet names keep every character
  EXPECT_EQ(formula.TreeText(root.get()), u"'\u041b\u0438\u0441\u0442 \u00e9'!A1+1.5");

  sheets.names.erase(sheets.names.begin() + 1);  // the sheet is deleted
  sheets.ids.erase(sheets.ids.begin() + 1);
  EXPECT_EQ(formula.TreeText(root.get()), u"#REF!+1.5");
  EXPECT_EQ(formula.TreeText(nullptr), u"");
}

// The text form reads back through the text parser into the same tree.
TEST_F(FormulaDecode, TextFormParsesBack) {
  const Bytes cases[] = {
      kB8.Ref(0x44, kB8.At(0, 0)) + Int(1) + Int(2) + Op(0x05) + Op(0x03) + Int(3) + Op(0x0E),
      Int(1) + Int(2) + Op(0x03) + Op(0x15) + Int(3) + Op(0x05),
      kB8.Area(0x25, kB8.At(0, 0), kB8.At(2, 0)) + Attr(0x10, 0),
      kB8.Area(0x45, kB8.At(4, 25, false, false), kB8.At(9, 26, false, true)),
      kB8.Ref(0x44, kB8.At(0, 0)) + Int(0) + Op(0x0D) + Int(1) + Num(2.5) + FuncVar(3, 1),
      Int(5) + Op(0x13) + Op(0x12) + Op(0x14) + kB8.Str("a\"b") + Op(0x08),
      kB8.Ref3d(0x5A, kB8.Span(0, 0, 0), kB8.At(0, 0)) +
          kB8.Area3d(0x5B, kB8.Span(1, 0, 0), kB8.At(1, 1), kB8.At(3, 2)) + Op(0x06),
      Func(34) + Func(19) + Op(0x07),
  };
  for (const Bytes& tokens : cases) {
    auto decoded = Decode(tokens, kBiff8);
    ASSERT_NE(decoded, nullptr);
    const std::u16string text = formula.TreeText(decoded.get());
    SCOPED_TRACE(WideToUtf8(text));
    auto parsed = formula.ParseText(text);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(Shape(parsed.get()), Shape(decoded.get()));
  }
}

TEST(FormulaText, ColumnLetters) {
  const std::pair<int32_t, const char*> cases[] = {{0, "A"},   {25, "Z"},   {26, "AA"}, {51, "AZ"},
                                                   {52, "BA"}, {255, "IV"}, {256, ""},  {-1, ""}};
  for (const auto& [col, letters] : cases) EXPECT_EQ(ColumnLetters(col), letters) << col;
}

TEST(FormulaText, TokenNames) {
  EXPECT_EQ(TokenName(0x03), "ptgAdd");
  EXPECT_EQ(TokenName(0x24), "ptgRef");
  EXPECT_EQ(TokenName(0x44), "ptgRefV");
  EXPECT_EQ(TokenName(0x7B), "ptgArea3dA");
  EXPECT_EQ(TokenName(0x90), "ptg?90");
}

// ---------------------------------------------------------------------------
// Shifted copy

struct ShiftCase {
  const char* what;
  Bytes tokens;
  int32_t rows, cols;
  const char* text;
};

TEST_F(FormulaDecode, CopyShifted) {
  const ShiftCase cases[] = {
      {"absolute stays", kB8.Ref(0x44, kB8.At(0, 0, false, false)), 5, 5, "=$A$1"},
      {"relative moves", kB8.Ref(0x44, kB8.At(0, 0)), 5, 2, "=C6"},
      {"corners put in order, flags stay with their rows",
       kB8.Area(0x45, kB8.At(4, 0, false, true), kB8.At(9, 0)), -8, 0, "=A2:A$5"},
      {"columns put in order too", kB8.Area(0x45, kB8.At(0, 2, true, false), kB8.At(0, 0)), 0, 0, "=A1:$C1"},
      {"moved off the sheet", kB8.Ref(0x44, kB8.At(4, 0)), -8, 0, "=#REF!"},
      {"past the last column", kB8.Ref(0x44, kB8.At(0, 250)), 0, 6, "=#REF!"},
      {"whole tree copied",
       kB8.Area(0x25, kB8.At(0, 0), kB8.At(1, 1)) + Attr(0x10, 0) + Int(1) + Op(0x03) + kB8.Str("s") +
           Op(0x08),
       1, 1, "=SUM(B2:C3)+1&\"s\""},
      {"3-D reference keeps its span",
       kB8.Area3d(0x5B, kB8.Span(1, 0, 0), kB8.At(0, 0), kB8.At(1, 1, false, false)), 2, 0,
       "='Jan':'Mar'!A$2:$B3"},
      {"huge offsets saturate instead of wrapping", kB8.Ref(0x44, kB8.At(65535, 255)), INT32_MAX, INT32_MAX,
       "=#REF!"},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = Decode(c.tokens, kBiff8);
    ASSERT_NE(root, nullptr);
    TXLSCompiledFormula original(std::move(root));
    original.CacheStamp = 9;
    original.CachedValue = Variant::Double(3);
    auto copy = original.CopyShifted(c.rows, c.cols);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(WideToUtf8(formula.FormulaText(*copy)), c.text);
    ExpectParentsConsistent(copy->Root.get());
    EXPECT_NE(copy->Root.get(), original.Root.get());
    EXPECT_FALSE(copy->Busy);
    EXPECT_EQ(copy->CacheStamp, 0);
    EXPECT_TRUE(copy->CachedValue.IsNull());
  }
}

TEST(FormulaTree, CopyShiftedFields) {
  // A5 moved up by 8 keeps the row it was given, even off the sheet.
  auto ref = std::make_unique<TXLSSyntaxItem>(nkReference);
  ref->Code = 0x44;
  ref->Range = std::make_unique<TXLSRangeItem>();
  ref->Range->Row1 = ref->Range->Row2 = 4;
  ref->Range->Col1 = ref->Range->Col2 = 1;
  auto fn = std::make_unique<TXLSSyntaxItem>(nkFunction);
  fn->Code = 24;
  fn->Text = u"abs";  // the copy keeps the node's own text
  fn->AddItem(std::move(ref));
  TXLSCompiledFormula original(std::move(fn));
  auto copy = original.CopyShifted(-8, 0);
  const TXLSSyntaxItem& f = *copy->Root;
  EXPECT_EQ(f.Kind, nkFunction);
  EXPECT_EQ(f.Code, 24);
  EXPECT_EQ(f.Text, u"abs");
  const TXLSRangeItem& r = *f.Item(1)->Range;
  EXPECT_EQ(f.Item(1)->Code, 0x44);
  EXPECT_EQ(r.Row1, -4);
  EXPECT_EQ(r.Row2, -4);
  EXPECT_EQ(r.Col1, 1);
  EXPECT_EQ(f.Item(2), nullptr);
  EXPECT_EQ(f.Item(0), nullptr);
  // The original is untouched.
  EXPECT_EQ(original.Root->Item(1)->Range->Row1, 4);
}

}  // namespace
}  // namespace xls
