// The formula evaluator, run through a small fake workbook: cells held in a
// map, formula cells evaluated through the calculator exactly as the
// workbook's cell read does (Null on any status other than 1), a change
// stamp advanced by every write, and three sheets behind a sheet-span table.
#include "xls/formula/xlscalc.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include "support/sheet_list.h"

#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xls/base/text.h"
#include "xls/base/xlserror.h"
#include "xls/formula/formula.h"
#include "xls/formula/formula_parse.h"
#include "xls/formula/xlsextern.h"
#include "xls/model/workbook.h"

namespace xls {
namespace {

struct Result {
  int32_t status = 0;
  Variant value;
};

class FakeBook {
 public:
  FakeBook() : calc(&table, &FakeBook::CellValue, this) { testing_sheets::BindSheets(table, sheets); }

  // The workbook's cell source, as the calculator sees it.
  static int32_t CellValue(void* owner, int32_t sheet, int32_t row, Variant& value, int32_t col) {
    auto* book = static_cast<FakeBook*>(owner);
    ++book->reads;
    if (sheet < 1 || sheet > static_cast<int32_t>(book->sheets.size()) || row < 0 || row > 65535 || col < 0 ||
        col > 255) {
      return -1;
    }
    const auto it = book->cells.find({sheet, row, col});
    if (it == book->cells.end()) {
      value = Variant::Null();
      return 1;
    }
    if (it->second.formula) {
      const int32_t status = book->calc.Evaluate(sheet, row, col, *it->second.formula, book->stamp, value);
      if (status != 1) value = Variant::Null();
      return status;
    }
    value = it->second.value;
    return 1;  // an error value included, as the workbook reads one
  }

  void Set(const char* address, Variant value, int32_t sheet = 1) {
    Cell& cell = cells[Key(address, sheet)];
    cell.formula.reset();
    cell.value = std::move(value);
    Touch();
  }
  void SetFormula(const char* address, const char* text, int32_t sheet = 1) {
    std::unique_ptr<TXLSCompiledFormula> formula = calc.CompileText(Utf8ToWide(text));
    ASSERT_TRUE(formula) << text;
    cells[Key(address, sheet)].formula = std::move(formula);
    Touch();
  }
  TXLSCompiledFormula& FormulaAt(const char* address, int32_t sheet = 1) {
    return *cells.at(Key(address, sheet)).formula;
  }
  // Any cell write advances the stamp (never to 0).
  void Touch() { stamp = stamp == -1 ? 1 : stamp + 1; }

  // A cell's value as the workbook's read gives it.
  Result Read(const char* address, int32_t sheet = 1) {
    Result r;
    const auto [s, row, col] = Key(address, sheet);
    r.status = CellValue(this, s, row, r.value, col);
    return r;
  }
  // A formula text (UTF-8 here) evaluated on sheet 1.
  Result Eval(const std::string& text) {
    Result r;
    std::unique_ptr<TXLSCompiledFormula> formula = calc.CompileText(Utf8ToWide(text));
    if (!formula) {
      r.status = 0;
      return r;
    }
    r.status = calc.Evaluate(1, *formula, stamp, r.value);
    return r;
  }

  std::vector<std::pair<std::u16string, int32_t>> sheets = {
      {u"Sheet1", 101}, {u"Sheet2", 102}, {u"Sheet3", 103}};
  TXLSExternSheet table;
  TXLSCalculator calc;
  int32_t stamp = 1;
  int reads = 0;

 private:
  struct Cell {
    Variant value;
    std::unique_ptr<TXLSCompiledFormula> formula;
  };
  static std::tuple<int32_t, int32_t, int32_t> Key(const char* address, int32_t sheet) {
    int32_t row = 0, col = 0;
    bool row_abs = false, col_abs = false;
    EXPECT_TRUE(ParseCellText(address, row, row_abs, col, col_abs)) << address;
    return {sheet, row, col};
  }
  std::map<std::tuple<int32_t, int32_t, int32_t>, Cell> cells;
};

Variant W(const char16_t* text) { return Variant::Wide(text); }
// The engine's texts are wide; S writes one in UTF-8.
Variant S(const char* utf8) { return Variant::Wide(Utf8ToWide(utf8)); }
Variant A(const char* ansi) { return Variant::Ansi(ansi); }  // an 8-bit text
Variant D(double v) { return Variant::Double(v); }
Variant I(int32_t v) { return Variant::Integer(v); }
Variant B(bool v) { return Variant::Boolean(v); }
Variant E(int32_t code) { return Variant::Error(code); }

struct Case {
  const char* formula;
  int32_t status;
  Variant value;  // checked on status 1
};

void ExpectCases(FakeBook& book, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Result r = book.Eval(c.formula);
    EXPECT_EQ(r.status, c.status) << c.formula;
    if (c.status == 1 && r.status == 1) {
      EXPECT_EQ(r.value, c.value) << c.formula << " gave " << r.value.Describe();
    }
  }
}

// ---- Conversions ----

TEST(Coerce, EveryKindToEveryRequestedType) {
  struct Row {
    Variant in;
    int32_t requested;
    int32_t status;
    Variant out;
  };
  const std::vector<Row> rows = {
      {Variant::Null(), rtText, 1, S("")},
      {Variant::Null(), rtNumber, 1, I(0)},
      {Variant::Null(), rtBoolean, 1, B(false)},
      {Variant(), rtNumber, 1, I(0)},
      {D(1.5), rtText, 1, S("1.5")},
      {D(1e20), rtText, 1, S("1E20")},
      {D(0.00001), rtText, 1, S("1E-5")},
      {D(1.0 / 3), rtText, 1, S("0.333333333333333")},
      {I(-7), rtText, 1, S("-7")},
      {Variant::Date(45000.5), rtText, 1, S("45000.5")},
      {D(2.5), rtNumber, 1, D(2.5)},
      {Variant::Date(3), rtNumber, 1, Variant::Date(3)},
      {D(0), rtBoolean, 1, B(false)},
      {D(-0.1), rtBoolean, 1, B(true)},
      {W(u" -1.5e2 "), rtNumber, 1, D(-150)},
      {A("+3"), rtNumber, 1, D(3)},
      {S(" 50% "), rtNumber, 1, D(0.5)},
      {S("-1.5e1%"), rtNumber, 1, D(-0.15)},
      {S("%"), rtNumber, 15, {}},
      {S("5%%"), rtNumber, 15, {}},
      {S(".5"), rtNumber, 1, D(0.5)},
      {S("1,000"), rtNumber, 15, {}},
      {S("12abc"), rtNumber, 15, {}},
      {S(""), rtNumber, 15, {}},
      {S("1e"), rtNumber, 15, {}},
      {W(u"abc"), rtText, 1, W(u"abc")},
      {A("true"), rtBoolean, 1, B(true)},
      {A("x"), rtText, 1, A("x")},
      {W(u"TRUE"), rtBoolean, 1, B(true)},
      {W(u"False"), rtBoolean, 1, B(false)},
      {S(" TRUE"), rtBoolean, 15, {}},  // only the two words are truth values
      {S("1"), rtBoolean, 15, {}},
      {S(""), rtBoolean, 15, {}},
      {B(true), rtText, 1, S("TRUE")},
      {B(false), rtText, 1, S("FALSE")},
      {B(true), rtNumber, 1, I(1)},
      {B(false), rtNumber, 1, I(0)},
      // An error value stays itself whatever is asked: it is the result.
      {Variant::Error(2007), rtNumber, 1, Variant::Error(2007)},
      {Variant::Error(2007), rtText, 1, Variant::Error(2007)},
      {Variant::Error(2007), rtBoolean, 1, Variant::Error(2007)},
      {Variant::Error(2007), rtAsIs, 1, Variant::Error(2007)},
  };
  for (const Row& row : rows) {
    Variant v = row.in;
    EXPECT_EQ(TXLSCalculator::Coerce(v, row.requested), row.status)
        << row.in.Describe() << " as " << row.requested;
    if (row.status == 1) {
      EXPECT_EQ(v, row.out) << row.in.Describe() << " as " << row.requested;
    }
  }
}

TEST(Coerce, UsesTheLocaleDecimalSeparator) {
  LocaleSettings comma;
  comma.decimal_separator = ',';
  SetLocale(comma);
  Variant text = D(1.5);
  Variant number = S("2,25");
  Variant point = S("2.25");
  const int32_t point_status = TXLSCalculator::Coerce(point, rtNumber);
  TXLSCalculator::Coerce(text, rtText);
  TXLSCalculator::Coerce(number, rtNumber);
  SetLocale(LocaleSettings());
  EXPECT_EQ(text, S("1,5"));
  EXPECT_EQ(number, D(2.25));
  EXPECT_EQ(point_status, 15);
}

// ---- Operators ----

TEST(Evaluate, ArithmeticAndConcatenation) {
  FakeBook book;
  book.Set("A1", D(2));
  book.Set("B1", W(u"3"));
  book.Set("C1", W(u"x"));
  book.Set("D1", D(1.5));
  book.SetFormula("E1", "TRUE()");
  book.Set("F1", Variant::Date(45000.25));
  book.Set("G1", Variant::Date(44990));
  ExpectCases(book, {
                        {"A1+B1", 1, D(5)},
                        {"A1+C1", 1, E(ecValue)},
                        {"A1-B1*2", 1, D(-4)},
                        {"A1^3", 1, D(8)},
                        {"-A1", 1, D(-2)},
                        {"+B1", 1, D(3)},  // unary plus converts to a number
                        {"50%", 1, D(0.5)},
                        {"D1&E1", 1, S("1.5TRUE")},
                        {"Z1+1", 1, D(1)},  // a blank cell is the integer 0
                        {"Z1&C1", 1, S("x")},
                        {"E1+E1", 1, I(2)},  // booleans become the integers 1 and 0
                        {"E1*3", 1, D(3)},
                        {"F1+1", 1, Variant::Date(45001.25)},
                        {"F1-1", 1, Variant::Date(44999.25)},
                        {"F1-G1", 1, D(10.25)},
                        {"1/4", 1, D(0.25)},
                        {"1/0", 1, E(ecDiv0)},
                        {"1/Z1", 1, E(ecDiv0)},
                        {"(1+2)*3", 1, D(9)},
                        {"\"a\"&1&\"b\"", 1, S("a1b")},
                        {"2^0.5", 1, D(std::sqrt(2.0))},
                    });

  LocaleSettings comma;
  comma.decimal_separator = ',';
  SetLocale(comma);
  const Result r = book.Eval("D1&E1");
  SetLocale(LocaleSettings());
  EXPECT_EQ(r.value, S("1,5TRUE"));
}

// Comparisons follow the spreadsheet's order: both sides as they come, a
// blank as 0, "" or FALSE against the other side, texts without regard to
// case, and numbers < texts < truth values across classes.
// Texts keep every character through the engine: constants, cell texts,
// concatenation and the functions that take texts.
TEST(Evaluate, TextsKeepEveryCharacter) {
  FakeBook book;
  book.Set("B5", W(u"V\u00fdsledek"));
  book.Set("C5", W(u"\u0160koda \U0001F600"));
  ExpectCases(book, {
                        {"B5&\" bodů\"", 1, S("Výsledek bodů")},
                        {"\"ПОБЕДА\"", 1, S("ПОБЕДА")},
                        {"\"Ж\"&1.5&TRUE()", 1, S("Ж1.5TRUE")},
                        {"C5&B5", 1, S("Škoda 😀Výsledek")},
                        {"UPPER(\"žluť\"&B5)", 1, S("ŽLUŤVÝSLEDEK")},
                        {"IF(B5=\"VÝSLEDEK\";\"ano ✓\";\"ne\")", 1, S("ano ✓")},
                        {"\"€\"=\"€\"", 1, B(true)},
                        {"\"ż\"=\"Ż\"", 1, B(true)},
                        {"\"ПОБЕДА\"+1", 1, E(ecValue)},
                    });
}

TEST(Evaluate, Comparisons) {
  FakeBook book;
  book.Set("A1", W(u"10"));
  book.Set("B1", W(u"abc"));
  book.Set("C1", W(u"ABC"));
  book.Set("D1", D(3));
  book.Set("E1", Variant::Date(100));
  book.Set("F1", W(u"\u00e9t\u00e9"));
  book.Set("G1", Variant::Error(2007));
  book.Set("H1", W(u"\u041f\u041e\u0411\u0415\u0414\u0410"));
  book.Set("I1", W(u""));
  book.Set("J1", W(u"\u00c9T\u00c9"));
  book.Set("K1", W(u"\u043f\u043e\u0431\u0435\u0434\u0430"));
  ExpectCases(book, {
                        {"G1=1", 1, Variant::Error(2007)},  // an error value is the result
                        {"1=G1", 1, Variant::Error(2007)},
                        {"G1+1", 1, Variant::Error(2007)},
                        {"G1&\"x\"", 1, Variant::Error(2007)},
                        {"-G1", 1, Variant::Error(2007)},
                        {"1/0+G1", 1, E(ecDiv0)},  // the left one first
                        {"A1>5", 1, B(true)},      // any text is greater than any number
                        {"A1=10", 1, B(false)},
                        {"5<\"1\"", 1, B(true)},
                        {"D1<B1", 1, B(true)},
                        {"B1=C1", 1, B(true)},  // case does not count
                        {"B1>C1", 1, B(false)},
                        {"B1<>C1", 1, B(false)},
                        {"\"a\"<\"B\"", 1, B(true)},
                        {"B1<\"abcd\"", 1, B(true)},  // a prefix sorts first
                        {"F1=J1", 1, B(true)},
                        {"H1=K1", 1, B(true)},
                        {"F1<\"z\"", 1, B(true)},
                        {"D1>=3", 1, B(true)},
                        {"D1<>3", 1, B(false)},
                        {"E1>99", 1, B(true)},
                        {"E1=100", 1, B(true)},
                        {"TRUE()>FALSE()", 1, B(true)},
                        {"TRUE()=1", 1, B(false)},        // a truth value is no number
                        {"FALSE()>\"zzz\"", 1, B(true)},  // ... and greater than any text
                        {"FALSE()>1000", 1, B(true)},
                        {"\"TRUE\"=TRUE()", 1, B(false)},
                        {"Z1=0", 1, B(true)},  // a blank is 0 against a number
                        {"0=Z1", 1, B(true)},
                        {"Z1<>0", 1, B(false)},
                        {"Z1<1", 1, B(true)},
                        {"Z1>-1", 1, B(true)},
                        {"Z1=\"\"", 1, B(true)},  // "" against a text
                        {"Z1<\"a\"", 1, B(true)},
                        {"I1=Z1", 1, B(true)},
                        {"I1=0", 1, B(false)},  // an empty text is still a text
                        {"Z1=FALSE()", 1, B(true)},
                        {"Z1<TRUE()", 1, B(true)},
                        {"Z1=Z2", 1, B(true)},
                        {"Z1>=Z2", 1, B(true)},
                        {"1+(2>1)", 1, D(2)},
                        {"0.1+0.2=0.3", 1, B(true)},  // equal to the last bits
                        {"0.1*3<>0.3", 1, B(false)},
                        {"1+0.0000000000001=1", 1, B(false)},
                        {"0.00000000000000000001=0", 1, B(false)},
                        {"\"é\"<\"f\"", 1, B(true)},  // an accent sorts with its letter
                        {"\"Émile\"<\"Zoe\"", 1, B(true)},
                        {"\"Škoda\">\"Seat\"", 1, B(true)},
                        {"\"é\"=\"e\"", 1, B(false)},  // ... but is not the same letter
                        {"\"É\"=\"é\"", 1, B(true)},
                        {"\"Z\"<\"a\"", 1, B(false)},
                        {"\"a-b\"<\"ab\"", 1, B(true)},
                    });
}

// Overflows and results outside a function's domain are #NUM!, a zero to
// a negative power #DIV/0!, as spreadsheets give them; none raises.
TEST(Evaluate, FloatingPointFailuresAreErrorValues) {
  FakeBook book;
  book.Set("A1", D(1e300));
  book.Set("A2", D(1e308));
  ExpectCases(book, {
                        {"SQRT(-1)", 1, E(ecNum)},
                        {"LOG10(0)", 1, E(ecNum)},
                        {"(-8)^0.5", 1, E(ecNum)},
                        {"A1*A1", 1, E(ecNum)},
                        {"-A2-A2", 1, E(ecNum)},
                        {"A2+A2", 1, E(ecNum)},
                        {"10^400", 1, E(ecNum)},
                        {"SIN(A1*A1)", 1, E(ecNum)},
                        {"0^-1", 1, E(ecDiv0)},
                        {"1/0", 1, E(ecDiv0)},
                        {"MOD(1;0)", 1, E(ecDiv0)},
                        {"A2*10/0", 1, E(ecNum)},  // the first error met is the result
                    });
}

// ---- References ----

TEST(Evaluate, ReferencesAndAreas) {
  FakeBook book;
  book.Set("A1", D(1));
  book.Set("A2", W(u"2"));
  book.Set("A3", Variant::Null());
  book.Set("B2", D(5), 2);
  book.Set("B2", D(7), 3);
  book.Set("C3", W(u"text"), 2);
  ExpectCases(book, {
                        {"Sheet2!B2", 1, D(5)},
                        {"Sheet2!C3", 1, W(u"text")},
                        {"SUM('Sheet1':'Sheet3'!A1:C3)", 1, D(13)},
                        {"Sheet3!Z99", 1, D(0)},  // a blank cell: the formula's value is 0
                    });

  // A 3-D reference whose sheet has been deleted.
  book.SetFormula("D1", "Sheet3!B2");
  EXPECT_EQ(book.Read("D1").value, D(7));
  book.sheets.pop_back();
  book.Touch();
  const Result gone = book.Read("D1");
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.value, E(ecRef));
}

// An area where one value is wanted stands for the one cell of it in the
// formula's row or column; a formula of no cell, an area the cell does not
// meet and a span of sheets are #VALUE! (status 15).
TEST(Evaluate, ImplicitIntersection) {
  FakeBook book;
  for (int32_t row = 1; row <= 10; ++row) book.Set(("A" + std::to_string(row)).c_str(), D(row));
  book.Set("C1", D(30));
  book.Set("D1", W(u"d"));
  book.Set("E7", D(5), 2);
  book.Set("E7", D(6), 3);
  struct Row {
    const char* cell;
    const char* formula;
    int32_t status;
    Variant value;
  };
  const std::vector<Row> rows = {
      {"B5", "A1:A10*2", 1, D(10)},  // row 5 takes A5
      {"F10", "A1:A10+0", 1, D(10)},
      {"F11", "A1:A10*2", 1, E(ecValue)},  // below the area
      {"C7", "A1:E1", 1, D(30)},
      {"G7", "A1:E1", 1, E(ecValue)},  // beside the area
      {"C12", "A1:E1+1", 1, D(31)},    // column C takes C1
      {"D12", "A1:E1&\"!\"", 1, S("d!")},
      {"E12", "A1:E1&\"\"", 1, S("")},  // a blank cell as it comes
      {"F5", "SIN(A1:A10)", 1, D(std::sin(5.0))},
      {"F5", "IF(A1:A10>4;1;2)", 1, D(1)},
      {"F4", "IF(A1:A10>4;1;2)", 1, D(2)},
      {"F5", "SUM(A1:A10)", 1, D(55)},                // an aggregate takes the whole area
      {"F5", "A1:C10", 1, E(ecValue)},                // two-dimensional, and F is outside it
      {"E7", "Sheet2!A1:F10", 1, D(5)},               // both ways on another sheet
      {"E7", "'Sheet2':'Sheet3'!E7", 1, E(ecValue)},  // one cell on two sheets
      {"F5", "B2:A1", 1, E(ecValue)},                 // corners out of order: no cells
  };
  for (const Row& row : rows) {
    book.SetFormula(row.cell, row.formula);
    const Result r = book.Read(row.cell);
    EXPECT_EQ(r.status, row.status) << row.cell << " =" << row.formula;
    if (row.status == 1 && r.status == 1) {
      EXPECT_EQ(r.value, row.value) << row.cell << " =" << row.formula << " gave " << r.value.Describe();
    }
  }
  // Without a cell there is nothing to intersect with.
  EXPECT_EQ(book.Eval("A1:A10*2").value, E(ecValue));
  EXPECT_EQ(book.Eval("A1:A1*2").value, D(2));
}

// No formula's value is blank: one that comes to a blank cell is 0.
TEST(Evaluate, ABlankResultIsZero) {
  FakeBook book;
  book.SetFormula("A1", "Z1");
  book.SetFormula("A2", "A1&\"|\"");
  ExpectCases(book, {
                        {"Z1", 1, D(0)},
                        {"(Z1)", 1, D(0)},
                        {"IF(1;Z1;2)", 1, D(0)},
                        {"Z1&\"\"", 1, S("")},  // a text is not blank
                        {"ISBLANK(Z1)", 1, B(true)},
                        {"ISBLANK(A1)", 1, B(false)},  // A1 holds the 0 it shows
                        {"A2", 1, S("0|")},
                    });
}

TEST(Evaluate, ReferencesOffTheSheetFail) {
  FakeBook book;
  // Trees built by hand: the parser would not accept these coordinates.
  auto ref = [](int32_t row, int32_t col, int32_t row2, int32_t col2) {
    auto node = std::make_unique<TXLSSyntaxItem>(nkReference);
    node->Range = std::make_unique<TXLSRangeItem>();
    node->Range->Row1 = row;
    node->Range->Col1 = col;
    node->Range->Row2 = row2;
    node->Range->Col2 = col2;
    node->Range->RefKind = row == row2 && col == col2 ? rkCell : rkArea;
    return node;
  };
  // The area is walked by SUM: an area in a single-value position reads
  // only the cell it meets.
  auto sum = [](std::unique_ptr<TXLSSyntaxItem> arg) {
    auto node = std::make_unique<TXLSSyntaxItem>(nkFunction);
    node->Code = 4;
    node->AddItem(std::move(arg));
    return node;
  };
  for (auto [r1, c1, r2, c2] : {std::tuple{-4, 0, -4, 0}, std::tuple{65536, 0, 65536, 0},
                                std::tuple{0, 256, 0, 256}, std::tuple{65535, 0, 65537, 0}}) {
    TXLSCompiledFormula formula(r1 == r2 ? ref(r1, c1, r2, c2) : sum(ref(r1, c1, r2, c2)));
    Variant out;
    EXPECT_EQ(book.calc.Evaluate(1, formula, book.stamp, out), 1) << r1 << "," << c1;
    EXPECT_EQ(out, E(ecRef)) << r1 << "," << c1;
  }
  // No active sheet.
  std::unique_ptr<TXLSCompiledFormula> formula = book.calc.CompileText(u"A1");
  Variant out;
  EXPECT_EQ(book.calc.Evaluate(-1, *formula, book.stamp, out), 1);
  EXPECT_EQ(out, E(ecRef));
  // A node of no known kind, and a missing child.
  TXLSCompiledFormula odd(std::make_unique<TXLSSyntaxItem>(99));
  EXPECT_EQ(book.calc.Evaluate(1, odd, book.stamp, out), -102);
  TXLSCompiledFormula lonely(std::make_unique<TXLSSyntaxItem>(nkAdd));
  EXPECT_EQ(book.calc.Evaluate(1, lonely, book.stamp, out), -102);
}

// ---- Functions ----

TEST(Evaluate, Aggregates) {
  FakeBook book;
  book.Set("A1", D(1));
  book.Set("A2", W(u"2"));
  book.Set("A3", Variant::Null());
  book.Set("C1", Variant::Date(40000));
  book.SetFormula("C2", "TRUE()");
  book.Set("C3", D(-4));
  book.SetFormula("D1", "1/0");
  book.Set("E1", Variant::Error(2007));
  ExpectCases(book, {
                        {"SUM(A1:A3)", 1, D(1)},  // texts in referenced cells are passed over
                        {"COUNT(A1:A3)", 1, I(1)},
                        {"AVERAGE(A1:A3)", 1, D(1)},
                        {"SUM(B1:B3)", 1, I(0)},
                        {"MIN(3;1;2)", 1, D(1)},
                        {"MAX(3;1;2)", 1, D(3)},
                        {"MAX()", 1, I(0)},
                        {"SUM(A1:A3;D1)", 1, E(ecDiv0)},  // a failing cell ends the function
                        {"SUM(1;1/0)", 1, E(ecDiv0)},
                        {"SUM(C3;E1)", 1, Variant::Error(2007)},  // so does an error value
                        {"MAX(D1;E1)", 1, E(ecDiv0)},             // the first one met
                        {"COUNT(A1:A3;C3;D1;E1)", 1, I(2)},       // ... but COUNT passes over errors
                        {"COUNT(1;1/0;\"x\"+1)", 1, I(1)},
                        {"AVERAGE(B1:B3)", 1, E(ecDiv0)},  // the mean of no numbers is #DIV/0!
                        {"AVERAGE(A2)", 1, E(ecDiv0)},
                        {"MIN(B1:B3)+MAX(B1:B3)", 1, I(0)},
                        {"SUM((((A1:A2))))", 1, D(1)},  // parentheses are looked through
                        {"SIGN(1)+COUNT(1;2)", 1, I(3)},
                    });
  const Result avg = book.Eval("AVERAGE(1;2;4)");
  ASSERT_EQ(avg.status, 1);
  EXPECT_NEAR(avg.value.AsDouble(), 7.0 / 3, 1e-12);
}

// Dates are the numbers they are: counted, summed and compared by their
// serial; the total is a number, which a date format may show as a date.
TEST(Evaluate, AggregatesTakeDatesAsNumbers) {
  FakeBook book;
  book.Set("A1", Variant::Date(45000));
  book.Set("A2", Variant::Date(45010.5));
  book.Set("A3", D(3));
  book.SetFormula("A4", "NOW()");
  ExpectCases(book, {
                        {"COUNT(A1:A3)", 1, I(3)},
                        {"SUM(A1:A3)", 1, D(90013.5)},
                        {"AVERAGE(A1:A2)", 1, D(45005.25)},
                        {"MIN(A1:A3)", 1, D(3)},
                        {"MAX(A1:A3)", 1, D(45010.5)},
                        {"MAX(A1:A2)-MIN(A1:A2)", 1, D(10.5)},
                        {"COUNT(A1;A4;TODAY())", 1, I(3)},
                    });
}

// A value given directly converts as spreadsheets convert it; the same
// values read from referenced cells are passed over.
TEST(Evaluate, AggregatesConvertDirectArguments) {
  FakeBook book;
  book.Set("A1", W(u"2"));
  book.SetFormula("A2", "TRUE()");
  book.Set("A3", W(u"x"));
  ExpectCases(book, {
                        {"SUM(1;\"2\")", 1, D(3)},
                        {"SUM(1;TRUE())", 1, D(2)},
                        {"SUM(1;FALSE())", 1, D(1)},
                        {"SUM(1;\"x\")", 1, E(ecValue)},
                        {"SUM(1;\"\")", 1, E(ecValue)},
                        {"COUNT(1;\"2\")", 1, I(2)},
                        {"COUNT(1;\"x\";TRUE())", 1, I(2)},  // COUNT passes over what is not a number
                        {"AVERAGE(2;\"4\")", 1, D(3)},
                        {"AVERAGE(2;\"x\")", 1, E(ecValue)},
                        {"MIN(\"2\";5)", 1, D(2)},
                        {"MAX(1;\" 3 \";TRUE())", 1, D(3)},
                        {"MAX(1;\"x\")", 1, E(ecValue)},
                        {"SUM(A1:A3;1)", 1, D(1)},  // in cells: skipped
                        {"SUM(A1;A2;A3)", 1, I(0)},
                        {"COUNT(A1:A3)", 1, I(0)},
                        {"SUM(1;A1&\"\")", 1, D(3)},  // a text made by the formula is given directly
                    });
}

TEST(Evaluate, ConditionsAndLogic) {
  FakeBook book;
  book.Set("A1", Variant::Null());
  book.Set("B1", D(0));
  book.Set("B2", W(u"TRUE"));
  book.Set("B3", W(u"x"));
  book.SetFormula("B4", "TRUE()");
  ExpectCases(book, {
                        {"IF(B1>0;1)", 1, B(false)},  // no else: FALSE
                        {"IF(B1=0;1)", 1, D(1)},
                        {"IF(B1>0;1)+1", 1, D(1)},
                        {"IF(1)", 1, E(ecValue)},
                        {"IF(1;2;3)", 1, D(2)},
                        {"IF(0;2;3)", 1, D(3)},
                        {"IF(TRUE();1;1/0)", 1, D(1)},  // the other branch is not evaluated
                        {"IF(\"TRUE\";\"y\";\"n\")", 1, S("y")},
                        {"IF(\"false\";\"y\";\"n\")", 1, S("n")},
                        {"IF(\"x\";1;2)", 1, E(ecValue)},  // a text that is no truth value
                        {"IF(B3;1;2)", 1, E(ecValue)},
                        {"IF(1;2;3;4)", 1, E(ecValue)},
                        {"AND(1;1)", 1, B(true)},
                        {"AND(1;0)", 1, B(false)},
                        {"OR(0;0)", 1, B(false)},
                        {"OR(B1:B2)", 1, B(false)},  // the text in B2 is passed over
                        {"AND(B1:B4)", 1, B(false)},
                        {"AND(B2:B4)", 1, B(true)},
                        {"AND(1;A1)", 1, B(true)},
                        {"AND(A1:A3)", 1, E(ecValue)},  // no truth value at all
                        {"AND(B2:B3)", 1, E(ecValue)},
                        {"AND()", 1, E(ecValue)},
                        {"AND(1;\"x\")", 1, E(ecValue)},  // a text given directly
                        {"OR(\"TRUE\")", 1, E(ecValue)},
                        {"NOT(0)", 1, B(true)},
                        {"NOT(\"x\")", 1, E(ecValue)},
                        {"NOT(\"TRUE\")", 1, B(false)},
                        {"NOT(A1)", 1, B(true)},
                        {"NOT(1;2)", 1, E(ecValue)},
                        {"ISBLANK(A1)", 1, B(true)},
                        {"ISBLANK(B1)", 1, B(false)},
                        {"ISBLANK(\"\")", 1, B(false)},
                    });
}

TEST(Evaluate, OneArgumentFunctions) {
  FakeBook book;
  book.Set("A1", W(u"Gro\u00dfe \u00c9t\u00e9 abc"));
  ExpectCases(book, {
                        {"SIN(0)", 1, D(0)},
                        {"COS(0)", 1, D(1)},
                        {"TAN(0)", 1, D(0)},
                        {"ATAN(1)*4", 1, D(std::atan(1.0) * 4)},
                        {"PI()", 1, D(std::numbers::pi)},
                        {"SQRT(16)", 1, D(4)},
                        {"LOG10(1000)", 1, D(3)},
                        {"ABS(-2)", 1, D(2)},
                        {"SIGN(-3)", 1, I(-1)},
                        {"SIGN(0)", 1, I(0)},
                        {"SIGN(\"5\")", 1, I(1)},
                        {"SIGN(NOW())", 1, I(1)},  // a date is the number it is
                        {"SIGN(-0.5)", 1, I(-1)},
                        {"SIGN(\"x\")", 1, E(ecValue)},
                        {"UPPER(A1)", 1, W(u"GRO\u00dfE \u00c9T\u00c9 ABC")},  // the sharp s has no capital
                        {"LOWER(A1)", 1, W(u"gro\u00dfe \u00e9t\u00e9 abc")},
                        {"LOWER(1.5)", 1, W(u"1.5")},
                        {"SQRT(\"x\")", 1, E(ecValue)},
                        {"SQRT(1;2)", 1, E(ecValue)},
                        {"SQRT()", 1, E(ecValue)},
                        {"EXP(1)", 1, D(std::exp(1.0))},
                        {"LN(1)", 1, D(0)},
                        {"INT(2.5)", 1, D(2)},
                        {"INT(-2.5)", 1, D(-3)},  // down, not toward zero
                        {"INT(\"x\")", 1, E(ecValue)},
                        {"SQRT(-1)", 1, E(ecNum)},  // out of the domain
                        {"LN(0)", 1, E(ecNum)},
                        {"LOG10(-1)", 1, E(ecNum)},
                        {"EXP(1000)", 1, E(ecNum)},   // overflow
                        {"SQRT(1/0)", 1, E(ecDiv0)},  // an error argument is the result
                        {"CALL(1)", 1, E(ecName)},    // a function the engine does not compute
                    });
}

// The remainder takes the divisor's sign and keeps fractions, so the usual
// =MOD(end-start;1) gives the time between two times across midnight.
TEST(Evaluate, ModTakesTheDivisorsSign) {
  FakeBook book;
  book.Set("A1", Variant::Date(0.9375));  // 22:30
  book.Set("B1", Variant::Date(0.0625));  // 01:30 the next day
  ExpectCases(book, {
                        {"MOD(-7;3)", 1, D(2)},
                        {"MOD(7;-3)", 1, D(-2)},
                        {"MOD(-7;-3)", 1, D(-1)},
                        {"MOD(7;3)", 1, D(1)},
                        {"MOD(7.5;2)", 1, D(1.5)},
                        {"MOD(-0.25;1)", 1, D(0.75)},
                        {"MOD(B1-A1;1)", 1, D(0.125)},
                        {"MOD(6;3)", 1, D(0)},
                        {"MOD(-6;3)", 1, D(0)},
                        {"MOD(3000000000;7)", 1, D(3000000000.0 - 7.0 * 428571428)},
                        {"MOD(\"8\";3)", 1, D(2)},
                        {"MOD(7;0)", 1, E(ecDiv0)},
                        {"MOD(7;Z1)", 1, E(ecDiv0)},  // a blank divisor is 0
                        {"MOD(\"x\";3)", 1, E(ecValue)},
                        {"MOD(1)", 1, E(ecValue)},
                    });
}

// UPPER and LOWER change every letter, whatever its script, and keep
// every character.
TEST(Evaluate, UpperAndLowerChangeEveryLetter) {
  FakeBook book;
  book.Set("A1", W(u"M\u00fcnster"));
  book.Set("A2", W(u"\u041f\u041e\u0411\u0415\u0414\u0410"));         // ПОБЕДА
  book.Set("A3", W(u"\u017elu\u0165ou\u010dk\u00fd k\u016f\u0148"));  // žluťoučký kůň
  book.Set("A4", W(u"\u0391\u03b8\u03ae\u03bd\u03b1 \u2116 5 \U0001F600"));
  ExpectCases(book, {
                        {"UPPER(A1)", 1, W(u"M\u00dcNSTER")},
                        {"LOWER(A2)", 1, W(u"\u043f\u043e\u0431\u0435\u0434\u0430")},
                        {"UPPER(A3)", 1, W(u"\u017dLU\u0164OU\u010cK\u00dd K\u016e\u0147")},
                        {"UPPER(A4)", 1, W(u"\u0391\u0398\u0389\u039d\u0391 \u2116 5 \U0001F600")},
                        {"LOWER(A4)", 1, W(u"\u03b1\u03b8\u03ae\u03bd\u03b1 \u2116 5 \U0001F600")},
                        {"LOWER(UPPER(A3))", 1, W(u"\u017elu\u0165ou\u010dk\u00fd k\u016f\u0148")},
                    });
}

TEST(Evaluate, NowAndToday) {
  FakeBook book;
  const Result now = book.Eval("NOW()");
  const Result today = book.Eval("TODAY()");
  ASSERT_EQ(now.status, 1);
  ASSERT_EQ(today.status, 1);
  EXPECT_EQ(now.value.Type(), varDate);
  EXPECT_EQ(today.value.Type(), varDate);
  EXPECT_EQ(today.value.AsDouble(), std::floor(today.value.AsDouble()));
  EXPECT_GE(now.value.AsDouble(), today.value.AsDouble());
  EXPECT_LT(now.value.AsDouble() - today.value.AsDouble(), 1.0 + 1e-6);  // allows for midnight
  // The serial counts days from 1899-12-30 in local time.
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const double days_since_1970 =
      std::floor((static_cast<double>(t) + static_cast<double>(local.tm_gmtoff)) / 86400.0);
  EXPECT_NEAR(today.value.AsDouble(), days_since_1970 + 25569, 1.0);
}

// ---- Error values ----

// Error values are values: the tests for them see them, IFERROR replaces
// them (evaluating its second argument only then), IF takes the branch an
// error test picks, and every other consumer passes the first one met on.
TEST(Evaluate, ErrorValuesReachTheFunctionsThatTestThem) {
  FakeBook book;
  book.Set("A1", Variant::Error(ecNA));
  book.Set("A2", D(4));
  book.SetFormula("A3", "1/0");
  book.Set("A4", W(u"x"));
  book.SetFormula("B1", "B1");  // circular
  ExpectCases(book, {
                        {"ISERROR(1/0)", 1, B(true)},
                        {"ISERROR(A1)", 1, B(true)},
                        {"ISERROR(A2)", 1, B(false)},
                        {"ISERROR(A4+1)", 1, B(true)},  // #VALUE!
                        {"ISERROR(SQRT(-1))", 1, B(true)},
                        {"ISERROR(CALL(1))", 1, B(true)},  // #NAME?
                        {"ISNA(A1)", 1, B(true)},
                        {"ISNA(A3)", 1, B(false)},
                        {"IF(ISERROR(A3);\"none\";A3)", 1, S("none")},
                        {"IF(ISERROR(A2);\"none\";A2*2)", 1, D(8)},
                        {"IFERROR(A3;-1)", 1, D(-1)},
                        {"IFERROR(A2;1/0)", 1, D(4)},  // the second argument is not needed
                        {"IFERROR(A1;A3)", 1, E(ecDiv0)},
                        {"IFERROR(Z9;1)", 1, I(0)},  // a blank cell is 0
                        {"IF(A1;1;2)", 1, E(ecNA)},
                        {"NOT(A3)", 1, E(ecDiv0)},
                        {"UPPER(A1)", 1, E(ecNA)},
                        {"SUM(A2;A1)", 1, E(ecNA)},
                        {"COUNT(A1:A4)", 1, I(1)},
                        {"AND(TRUE();A3)", 1, E(ecDiv0)},
                        {"A1&\"x\"", 1, E(ecNA)},
                        {"A1>1", 1, E(ecNA)},
                        {"ISERROR(B1)", -101, {}},  // a cycle is no error value: it fails the formula
                    });
}

// ---- Cache and circular references ----

TEST(Evaluate, ResultIsCachedUntilACellIsWritten) {
  FakeBook book;
  book.Set("A1", D(2));
  book.SetFormula("B1", "A1*10");
  book.reads = 0;
  EXPECT_EQ(book.Read("B1").value, D(20));
  EXPECT_EQ(book.reads, 2);  // B1, then A1 for its formula
  EXPECT_EQ(book.Read("B1").value, D(20));
  EXPECT_EQ(book.reads, 3);  // B1 only: the result came from the cache
  EXPECT_EQ(book.FormulaAt("B1").CacheStamp, book.stamp);

  book.Set("A1", D(3));
  EXPECT_EQ(book.Read("B1").value, D(30));
  EXPECT_EQ(book.reads, 5);

  // A failure of the engine leaves no cache behind; an error value is a
  // result like any other.
  book.Set("A1", W(u"x"));
  EXPECT_EQ(book.Read("B1").value, E(ecValue));
  EXPECT_EQ(book.FormulaAt("B1").CacheStamp, book.stamp);
  book.SetFormula("A1", "B1");
  EXPECT_EQ(book.Read("B1").status, -101);
  EXPECT_EQ(book.FormulaAt("B1").CacheStamp, 0);
  EXPECT_TRUE(book.FormulaAt("B1").CachedValue.IsNull());
}

// A formula that calls NOW or TODAY, or refers to one that does, is
// computed afresh at every read; the others keep their results.
TEST(Evaluate, VolatileResultsAreNotKept) {
  FakeBook book;
  book.Set("A1", D(2));
  book.SetFormula("B1", "NOW()+A1");
  book.SetFormula("C1", "B1*0+1");  // refers to a volatile formula
  book.SetFormula("D1", "A1*3");
  for (const char* cell : {"B1", "C1", "D1"}) EXPECT_EQ(book.Read(cell).status, 1) << cell;
  EXPECT_EQ(book.FormulaAt("B1").CacheStamp, 0);
  EXPECT_EQ(book.FormulaAt("C1").CacheStamp, 0);
  EXPECT_EQ(book.FormulaAt("D1").CacheStamp, book.stamp);
  book.reads = 0;
  EXPECT_EQ(book.Read("C1").value, D(1));
  EXPECT_EQ(book.reads, 3);  // C1, B1 and A1 again
}

TEST(Evaluate, CircularReferencesFailEveryTime) {
  FakeBook book;
  book.SetFormula("A1", "B1+1");
  book.SetFormula("B1", "A1+1");
  book.SetFormula("C1", "C1");
  book.SetFormula("D1", "A1*2");  // refers into the cycle from outside
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* cell : {"A1", "B1", "C1", "D1"}) {
      const Result r = book.Read(cell);
      EXPECT_EQ(r.status, -101) << cell << " pass " << pass;
      EXPECT_TRUE(r.value.IsNull()) << cell;
      EXPECT_FALSE(book.FormulaAt(cell).Busy) << cell;
    }
  }
  // A busy formula is refused without touching the output.
  TXLSCompiledFormula& a1 = book.FormulaAt("A1");
  a1.Busy = true;
  Variant out = S("kept");
  EXPECT_EQ(book.calc.Evaluate(1, a1, book.stamp, out), -101);
  EXPECT_EQ(out, S("kept"));
  a1.Busy = false;
}

// An error value travels through the formulas that refer to it and is
// kept like any other result until a cell changes.
TEST(Evaluate, ErrorValuesTravelAndAreCached) {
  FakeBook book;
  book.Set("A1", D(1));
  book.SetFormula("B1", "SQRT(A1)>0");
  book.SetFormula("C1", "IF(B1;1;2)+1");
  EXPECT_EQ(book.Read("C1").value, D(2));

  book.Set("A1", D(-1));  // B1 now takes the root of a negative number
  for (int pass = 0; pass < 2; ++pass) {
    const Result r = book.Read("C1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.value, E(ecNum));
    for (const char* cell : {"B1", "C1"}) {
      EXPECT_FALSE(book.FormulaAt(cell).Busy) << cell;
      EXPECT_EQ(book.FormulaAt(cell).CacheStamp, book.stamp) << cell;
    }
  }
  book.Set("A1", D(1));
  EXPECT_EQ(book.Read("C1").value, D(2));
  const Result deep =
      book.Eval(std::string(kMaxFormulaDepth - 1, '(') + "1" + std::string(kMaxFormulaDepth - 1, ')'));
  EXPECT_EQ(deep.status, 1);
}

// ---- Depth ----

// A column of formulas, each one more than the cell above it: row 0 holds 1,
// row r holds ref(row r-1) + 1 (or 1 + ref, with the reference on the right,
// which is the heavier way down through an operator). `right_adds` wraps the
// link in that many right-nested additions of 0, and `parens` in that many
// parentheses. The fake source makes each formula the first time it is read,
// so a chain of a million rows costs only the rows that are reached, and it
// is not bounded by the rows of a real sheet.
class Chain {
 public:
  Chain() : calc(nullptr, &Chain::CellValue, this) {}

  // Kept as lean as a cell read can be: its frame is part of every link.
  static int32_t CellValue(void* owner, int32_t, int32_t row, Variant& value, int32_t) {
    auto* chain = static_cast<Chain*>(owner);
    if (row == 0) return chain->Bottom(value);
    TXLSCompiledFormula* formula = chain->FormulaOf(row);
    const int32_t status = chain->calc.Evaluate(1, *formula, 1, value);
    if (status != 1) chain->Fail(value);
    return status;
  }

  Result Read(int32_t row) {
    Result r;
    r.status = CellValue(this, 1, row, r.value, 0);
    return r;
  }

  TXLSCalculator calc;
  bool ref_on_right = false;
  int32_t right_adds = 0;
  int32_t parens = 0;
  int32_t function = -1;                                       // >= 0: each link is function(ref) + 1 instead
  std::vector<std::unique_ptr<TXLSCompiledFormula>> formulas;  // by row, made when first read

 private:
  [[gnu::noinline]] int32_t Bottom(Variant& value) {
    value = Variant::Double(1);
    return 1;
  }
  [[gnu::noinline]] void Fail(Variant& value) { value = Variant::Null(); }
  [[gnu::noinline]] TXLSCompiledFormula* FormulaOf(int32_t row) {
    if (formulas.size() <= static_cast<size_t>(row)) formulas.resize(static_cast<size_t>(row) + 1);
    std::unique_ptr<TXLSCompiledFormula>& formula = formulas[static_cast<size_t>(row)];
    if (!formula) formula = MakeLink(row);
    return formula.get();
  }

  static std::unique_ptr<TXLSSyntaxItem> Number(double value) {
    auto node = std::make_unique<TXLSSyntaxItem>(nkNumber);
    node->Number = value;
    return node;
  }
  static std::unique_ptr<TXLSSyntaxItem> Add(std::unique_ptr<TXLSSyntaxItem> left,
                                             std::unique_ptr<TXLSSyntaxItem> right) {
    auto node = std::make_unique<TXLSSyntaxItem>(nkAdd);
    node->AddItem(std::move(left));
    node->AddItem(std::move(right));
    return node;
  }
  std::unique_ptr<TXLSCompiledFormula> MakeLink(int32_t row) const {
    auto ref = std::make_unique<TXLSSyntaxItem>(nkReference);
    ref->Range = std::make_unique<TXLSRangeItem>();
    ref->Range->Row1 = ref->Range->Row2 = row - 1;
    if (function >= 0) {
      auto call = std::make_unique<TXLSSyntaxItem>(nkFunction);
      call->Code = function;
      call->AddItem(std::move(ref));
      return std::make_unique<TXLSCompiledFormula>(Add(std::move(call), Number(1)));
    }
    std::unique_ptr<TXLSSyntaxItem> node =
        ref_on_right ? Add(Number(1), std::move(ref)) : Add(std::move(ref), Number(1));
    for (int32_t i = 0; i < right_adds; ++i) node = Add(Number(0), std::move(node));
    for (int32_t i = 0; i < parens; ++i) {
      auto paren = std::make_unique<TXLSSyntaxItem>(nkParen);
      paren->AddItem(std::move(node));
      node = std::move(paren);
    }
    return std::make_unique<TXLSCompiledFormula>(std::move(node));
  }
};

// Runs `fn` on a thread with exactly `bytes` of stack, the default main
// thread stack of the platform, whatever this process's own limit is.
void RunOnStack(size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

constexpr size_t kEightMegabytes = 8u << 20;

// Unoptimised builds with AddressSanitizer give every parameter and
// local of every frame a guarded stack slot of its own, which makes the
// evaluator's frames several times larger than the limits are set for
// (about 2.4 KB instead of 0.5 KB per =A1+1 link). There a deep chain may
// fail cleanly with csTooDeep before reaching its depth, and that is all the
// tests below ask of it; every other build must evaluate it.
#if defined(__clang__) && !defined(__OPTIMIZE__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XLS_TEST_OVERSIZED_FRAMES 1
#endif
#endif
// g++ does the same at -O0 with AddressSanitizer.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__OPTIMIZE__) && defined(__SANITIZE_ADDRESS__)
#define XLS_TEST_OVERSIZED_FRAMES 1
#endif
#ifdef XLS_TEST_OVERSIZED_FRAMES
constexpr bool kOversizedFrames = true;
#else
constexpr bool kOversizedFrames = false;
#endif

// A deep chain's result: its value, or (only where frames are oversized) a
// clean failure.
void ExpectDeepValue(const Result& r, double value) {
  if (kOversizedFrames && r.status == csTooDeep) {
    EXPECT_TRUE(r.value.IsNull());
    return;
  }
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.value, D(value));
}

TEST(EvaluateDepth, ChainOfTwoThousandEvaluates) {
  Chain chain;
  const Result r = chain.Read(2000);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.value, D(2001));
}

TEST(EvaluateDepth, ChainAtTheLimitFitsTheDefaultStack) {
  Result deepest, beyond;
  RunOnStack(kEightMegabytes, [&] {
    Chain chain;
    // The top formula and kMaxEvaluateDepth - 1 below it; row 0 is a value.
    deepest = chain.Read(kMaxEvaluateDepth);
    Chain fresh;
    beyond = fresh.Read(kMaxEvaluateDepth + 1);
  });
  ExpectDeepValue(deepest, kMaxEvaluateDepth + 1);
  EXPECT_EQ(beyond.status, csTooDeep);
  EXPECT_TRUE(beyond.value.IsNull());
}

// Whatever the callback's frames cost, a thread with less stack than the
// limits assume fails the chain cleanly instead of overflowing.
TEST(EvaluateDepth, SmallStackFailsCleanly) {
  Result r;
  RunOnStack(1u << 20, [&] {
    Chain chain;
    r = chain.Read(kMaxEvaluateDepth);
  });
  EXPECT_EQ(r.status, csTooDeep);
  EXPECT_TRUE(r.value.IsNull());
}

TEST(EvaluateDepth, ChainOfAMillionFailsCleanly) {
  Chain chain;
  const Result r = chain.Read(1000000);
  EXPECT_EQ(r.status, csTooDeep);
  EXPECT_TRUE(r.value.IsNull());
  for (size_t row = 0; row < chain.formulas.size(); ++row) {
    if (!chain.formulas[row]) continue;
    EXPECT_FALSE(chain.formulas[row]->Busy) << row;
    EXPECT_EQ(chain.formulas[row]->CacheStamp, 0) << row;
  }
  // Evaluated from the bottom up, the same chain gets there a step at a time
  // through the caches: the limit bounds nesting, not length.
  Result top;
  RunOnStack(kEightMegabytes, [&] {
    for (int32_t row = 1000; row <= 3 * kMaxEvaluateDepth; row += 1000) {
      ASSERT_EQ(chain.Read(row).status, 1) << row;
    }
    top = chain.Read(3 * kMaxEvaluateDepth);
  });
  EXPECT_EQ(top.value, D(3 * kMaxEvaluateDepth + 1));
}

// Deeply nested formulas in a long chain: the node limit cuts the chain
// before the stack runs out.
TEST(EvaluateDepth, DeepFormulasInAChainFailCleanly) {
  Result shallow, deep;
  RunOnStack(kEightMegabytes, [&] {
    Chain chain;
    chain.parens = kMaxFormulaDepth - 2;
    shallow = chain.Read(10);
    Chain long_chain;
    long_chain.parens = kMaxFormulaDepth - 2;
    deep = long_chain.Read(kMaxEvaluateDepth);
  });
  ASSERT_EQ(shallow.status, 1);
  EXPECT_EQ(shallow.value, D(11));
  EXPECT_EQ(deep.status, csTooDeep);
}

// The heaviest frames on the way down are an operator's whose recursion runs
// through its right operand. Each limit reached that way must still fit: a
// chain of kMaxEvaluateDepth links of 1+ref, and a short chain of formulas
// made of nothing but right-nested additions that runs into the node limit.
TEST(EvaluateDepth, HeaviestPathsFitTheDefaultStack) {
  Result chain_result, nodes_result;
  RunOnStack(kEightMegabytes, [&] {
    Chain chain;
    chain.ref_on_right = true;
    chain_result = chain.Read(kMaxEvaluateDepth);
    Chain nodes;
    nodes.ref_on_right = true;
    nodes.right_adds = kMaxFormulaDepth - 3;
    nodes_result = nodes.Read(3 * kMaxNodeDepth / kMaxFormulaDepth);
  });
  ExpectDeepValue(chain_result, kMaxEvaluateDepth + 1);
  EXPECT_EQ(nodes_result.status, csTooDeep);
}

// The same through a real workbook, whose cell reads lie between the links:
// a running total down a whole sheet. The top 2,000 rows evaluate; the
// bottom of the sheet is deeper than the limits and reads as Null, whatever
// the build's frame sizes.
TEST(EvaluateDepth, WorkbookColumnOfRunningTotals) {
  Variant near, far;
  RunOnStack(kEightMegabytes, [&] {
    XLSRef<TXLSWorkbook> book(new TXLSWorkbook());
    IXLSRange* cells = book->Sheets()->Add()->Cells();
    cells->Item(1, 1)->SetValue(D(1));
    for (int32_t row = 2; row <= 65536; ++row) {
      const std::string text = "=A" + std::to_string(row - 1) + "+1";
      cells->Item(row, 1)->SetValue(Variant::Ansi(text));
    }
    near = cells->Item(2001, 1)->Value();  // 2,000 formulas deep
    far = cells->Item(65536, 1)->Value();
  });
  if (!(kOversizedFrames && near.IsNull())) {
    EXPECT_EQ(near, D(2001));
  }
  EXPECT_TRUE(far.IsNull()) << far.Describe();
}

// A chain through a function handler (each link =SUM(ref)+1 or
// =MAX(ref)+1) nests the handler's frames, its arguments and the area's
// cell read per link: they must stay small enough that such a chain goes
// nearly as deep as one of plain references, and fails cleanly beyond.
TEST(EvaluateDepth, ChainsThroughAggregatesGoDeep) {
  constexpr int32_t kDeepLinks = 8000;
  for (int32_t function : {4 /* SUM */, 7 /* MAX */}) {
    Result deep, beyond;
    RunOnStack(kEightMegabytes, [&] {
      Chain chain;
      chain.function = function;
      deep = chain.Read(kDeepLinks);
      Chain fresh;
      fresh.function = function;
      beyond = fresh.Read(kMaxEvaluateDepth + 1);
    });
    SCOPED_TRACE(function);
    ExpectDeepValue(deep, kDeepLinks + 1);
    EXPECT_EQ(beyond.status, csTooDeep);
    EXPECT_TRUE(beyond.value.IsNull());
  }
}

}  // namespace
}  // namespace xls
