// The formula text parser: tokens of the lexer, the trees of the syntax
// builder (shown as compact prefix terms), references and sheet spans, the
// failures, and texts nested far beyond the depth limit.
#include "xls/formula/formula_parse.h"

#include <gtest/gtest.h>

#include "support/sheet_list.h"

#include <string>
#include <utility>
#include <vector>

#include "xls/base/text.h"
#include "xls/formula/formula.h"
#include "xls/formula/xlsextern.h"

namespace xls {
namespace {

// ---- Lexer ----

// Texts are written here in UTF-8 and handed over as the wide text they are.
std::string Lex(const std::string& text) {
  const std::u16string wide = Utf8ToWide(text);
  TXLSLexer lexer(wide);
  if (!lexer.Run()) return "FAIL";
  std::string out;
  const TXLSTokens& tokens = lexer.Tokens();
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    if (!out.empty()) out += ' ';
    out += std::to_string(tokens.At(i).Type) + ":" + WideToUtf8(tokens.At(i).Text);
  }
  return out;
}

TEST(FormulaLexer, CutsTextIntoTokens) {
  const std::pair<const char*, const char*> cases[] = {
      {"A1:B2", "11:A1:B2"},
      {"$A$1", "11:$A$1"},
      {"A$1", "11:A$1"},
      {"'My Sheet'!A1", "21:My Sheet!A1"},
      {"'Jan':'Mar'!B2", "21:Jan:Mar!B2"},
      {"Sheet2!B3:C4", "21:Sheet2!B3:C4"},
      {"SUM(A1;B1)", "1:SUM 4:( 1:A1 6:; 1:B1 5:)"},
      {"1.5+x_1", "2:1.5 7:+ 1:x_1"},
      {"\"a\"\"b\"&\"\"", "3:a\"b 12:& 3:"},
      {"\"a;b, c\"", "3:a;b, c"},
      {"\"П\u00e9\u20ac\U0001F600\"", "3:П\u00e9\u20ac\U0001F600"},  // a string holds any characters
      {"'Лист 2'!A1", "21:Лист 2!A1"},
      {"1<=2<>3>=4<5>6=7", "2:1 18:<= 2:2 14:<> 2:3 17:>= 2:4 16:< 2:5 15:> 2:6 13:= 2:7"},
      {"-2^2%*3/4", "8:- 2:2 19:^ 2:2 20:% 9:* 2:3 10:/ 2:4"},
      {"  1  ", "2:1"},
      {"", ""},
      {"1.2.3", "2:1.2.3"},  // the lexer keeps it; the number conversion rejects it
      {"12AB", "2:12 1:AB"},
      {"1E3+2.5e-7*4E+2", "2:1E3 7:+ 2:2.5E-7 9:* 2:4E+2"},  // exponents as programs write them
      {"1E+A", "2:1 1:E 7:+ 1:A"},                           // no digits after it: no exponent
      {"'It''s'!A1", "21:It's!A1"},                          // a quote inside a sheet name is doubled
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(Lex(text), tokens) << text;
}

TEST(FormulaLexer, RejectsCharactersOutsideTheSyntaxAndUnclosedQuotes) {
  for (const char* text : {"{1;2}", "#REF!", "A1 @ 2", "\"open", "'Sheet!A1", "1\t+2", "\u00e9", "П1"}) {
    EXPECT_EQ(Lex(text), "FAIL") << text;
  }
}

// ---- Syntax ----

// A small workbook of sheets for the sheet-span table: names by position,
// ids that stay with a sheet.
struct Sheets {
  std::vector<std::pair<std::u16string, int32_t>> sheets = {
      {u"Sheet1", 11},   {u"Jan", 12},    {u"Feb", 13},  {u"Mar", 14},
      {u"My Sheet", 15}, {u"Лист 2", 16}, {u"It's!", 17}};
  TXLSExternSheet table;

  Sheets() { testing_sheets::BindSheets(table, sheets); }
};

std::string Term(const TXLSSyntaxItem* node);

std::string Corner(int32_t row, bool row_abs, int32_t col, bool col_abs) {
  return (col_abs ? "$" : "") + ColumnLetters(col) + (row_abs ? "$" : "") + std::to_string(row + 1);
}

std::string RefTerm(const TXLSRangeItem& r) {
  std::string s;
  if (r.RefKind == rkCell3d || r.RefKind == rkArea3d) s = "[" + std::to_string(r.ExternIndex) + "]!";
  s += Corner(r.Row1, r.Row1Absolute, r.Col1, r.Col1Absolute);
  if (r.RefKind == rkArea || r.RefKind == rkArea3d) {
    s += ":" + Corner(r.Row2, r.Row2Absolute, r.Col2, r.Col2Absolute);
  } else if (r.Row1 != r.Row2 || r.Col1 != r.Col2 || r.Row1Absolute != r.Row2Absolute ||
             r.Col1Absolute != r.Col2Absolute) {
    s += "(corners differ)";
  }
  return s;
}

const char* KindName(int32_t kind) {
  switch (kind) {
    case nkParen:
      return "paren";
    case nkMinus:
      return "neg";
    case nkPlus:
      return "pos";
    case nkPercent:
      return "pct";
    case nkMultiply:
      return "mul";
    case nkDivide:
      return "div";
    case nkAdd:
      return "add";
    case nkSubtract:
      return "sub";
    case nkConcat:
      return "cat";
    case nkEqual:
      return "eq";
    case nkNotEqual:
      return "ne";
    case nkGreater:
      return "gt";
    case nkLess:
      return "lt";
    case nkGreaterEqual:
      return "ge";
    case nkLessEqual:
      return "le";
    case nkPower:
      return "pow";
    default:
      return "?";
  }
}

// Prefix form of a tree: add(1,mul(2,3)), SUM#4(A1:A3), "text", [key]!A1.
std::string Term(const TXLSSyntaxItem* node) {
  if (node == nullptr) return "null";
  std::string s;
  switch (node->Kind) {
    case nkReference:
      return node->Range ? RefTerm(*node->Range) : "ref?";
    case nkNumber:
      return FormatGeneral(node->Number, '.');
    case nkString:
      return "\"" + WideToUtf8(node->Text) + "\"";
    case nkFunction:
      s = WideToUtf8(node->Text) + "#" + std::to_string(node->Code);
      break;
    default:
      s = KindName(node->Kind);
      break;
  }
  s += "(";
  for (int32_t i = 1; i <= node->Count(); ++i) {
    if (i > 1) s += ",";
    s += Term(node->Item(i));
    if (node->Item(i)->Parent != node) s += "{bad parent}";
  }
  return s + ")";
}

class FormulaSyntax : public ::testing::Test {
 protected:
  FormulaSyntax() { formula.ExternSheets = &sheets.table; }

  std::unique_ptr<TXLSSyntaxItem> Tree(const std::string& text) {
    return formula.ParseText(Utf8ToWide(text));
  }
  std::string Parse(const std::string& text) {
    std::unique_ptr<TXLSSyntaxItem> root = Tree(text);
    return root ? Term(root.get()) : "FAIL";
  }

  Sheets sheets;
  TXLSFormula formula;
};

TEST_F(FormulaSyntax, Precedence) {
  const std::pair<const char*, const char*> cases[] = {
      {"1+2*3", "add(1,mul(2,3))"}, {"1&2+3", "add(cat(1,2),3)"},
      {"-2^2", "pow(neg(2),2)"},    {"2^3^2", "pow(pow(2,3),2)"},
      {"1-2-3", "sub(sub(1,2),3)"}, {"8/4/2", "div(div(8,4),2)"},
      {"1=2=3", "eq(1,eq(2,3))"},   {"1+2>3*4", "gt(add(1,2),mul(3,4))"},
      {"10%^2", "pow(pct(10),2)"},  {"-10%%", "pct(pct(neg(10)))"},
      {"+-1", "pos(neg(1))"},       {"(1+2)*3", "mul(paren(add(1,2)),3)"},
      {"1<>2", "ne(1,2)"},          {"1<=2", "le(1,2)"},
      {"1>=2", "ge(1,2)"},          {"1<2", "lt(1,2)"},
      {"\"a\"\"b\"", "\"a\"b\""},   {"0.5+.25+3.", "add(add(0.5,0.25),3)"},
  };
  for (const auto& [text, term] : cases) EXPECT_EQ(Parse(text), term) << text;
}

TEST_F(FormulaSyntax, FunctionCalls) {
  const std::pair<const char*, const char*> cases[] = {
      {"SUM(A1;B1)", "SUM#4(A1,B1)"},
      {"sum(A1:A3)", "sum#4(A1:A3)"},  // the name as written, the number from the table
      {"TRUE()", "TRUE#34()"},
      {"PI()+1", "add(PI#19(),1)"},
      {"IF(A1>0;1;2)", "IF#1(gt(A1,0),1,2)"},
      {"MAX()", "MAX#7()"},
      {"ROUND(1;2;3;4)", "ROUND#27(1,2,3,4)"},  // the count is not checked here
      {"SUM((A1);-B2)", "SUM#4(paren(A1),neg(B2))"},
      // "," separates arguments as ";" does; TRUE and FALSE stand alone.
      {"SUM(A1,B1;2)", "SUM#4(A1,B1,2)"},
      {"VLOOKUP(1,A1:B2,2,FALSE)", "VLOOKUP#102(1,A1:B2,2,FALSE#35())"},
      {"IF(true,1,2)", "IF#1(true#34(),1,2)"},
      {"ERROR.TYPE(A1)", "ERROR.TYPE#261(A1)"},
      {"_xlfn.ROUND(A1,0)", "_xlfn.ROUND#27(A1,0)"},
  };
  for (const auto& [text, term] : cases) EXPECT_EQ(Parse(text), term) << text;
}

TEST_F(FormulaSyntax, References) {
  const std::pair<const char*, const char*> cases[] = {
      {"A1", "A1"},         {"b2", "B2"},
      {"$A$1", "$A$1"},     {"A$5:$B10", "A$5:$B10"},
      {"B2:A1", "B2:A1"},  // corners as written
      {"A65535", "A65535"}, {"IU1", "IU1"},
      {"AA100", "AA100"},   {"A65536", "A65536"},
      {"IV1", "IV1"},       {"$IV$65536", "$IV$65536"},
  };
  for (const auto& [text, term] : cases) EXPECT_EQ(Parse(text), term) << text;

  std::unique_ptr<TXLSSyntaxItem> cell = Tree("C7");
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->Range->RefKind, rkCell);
  EXPECT_EQ(cell->Range->Row1, 6);
  EXPECT_EQ(cell->Range->Col1, 2);
  std::unique_ptr<TXLSSyntaxItem> area = Tree("$C$7:D8");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->Range->RefKind, rkArea);
  EXPECT_TRUE(area->Range->Row1Absolute && area->Range->Col1Absolute);
  EXPECT_FALSE(area->Range->Row2Absolute || area->Range->Col2Absolute);
}

TEST_F(FormulaSyntax, SheetReferencesRegisterTheirSpan) {
  std::unique_ptr<TXLSSyntaxItem> span = Tree("'Jan':'Mar'!A1");
  ASSERT_TRUE(span);
  EXPECT_EQ(span->Range->RefKind, rkCell3d);
  int32_t first = 0, last = 0;
  ASSERT_EQ(sheets.table.Resolve(span->Range->ExternIndex, first, last), 1);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 4);

  // The same span again shares the key; a single sheet gets a key of its own.
  std::unique_ptr<TXLSSyntaxItem> again = Tree("SUM('Jan':'Mar'!B2:C4)");
  ASSERT_TRUE(again);
  const TXLSRangeItem& area = *again->Item(1)->Range;
  EXPECT_EQ(area.RefKind, rkArea3d);
  EXPECT_EQ(area.ExternIndex, span->Range->ExternIndex);

  std::unique_ptr<TXLSSyntaxItem> one = Tree("'My Sheet'!B2+Sheet1!C3");
  ASSERT_TRUE(one);
  ASSERT_EQ(sheets.table.Resolve(one->Item(1)->Range->ExternIndex, first, last), 1);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 5);
  ASSERT_EQ(sheets.table.Resolve(one->Item(2)->Range->ExternIndex, first, last), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 1);

  // A name with a doubled quote and a "!" of its own.
  std::unique_ptr<TXLSSyntaxItem> quoted = Tree("'It''s!'!B2");
  ASSERT_TRUE(quoted);
  ASSERT_EQ(sheets.table.Resolve(quoted->Range->ExternIndex, first, last), 1);
  EXPECT_EQ(first, 7);

  EXPECT_EQ(Parse("'Nosuch'!A1"), "FAIL");
  EXPECT_EQ(Parse("'Jan':'Nosuch'!A1"), "FAIL");
  EXPECT_EQ(Parse("'jan'!A1"), "FAIL");  // sheet names match exactly
  EXPECT_EQ(Parse("'Jan'!A0"), "FAIL");

  TXLSFormula without_table;
  EXPECT_EQ(without_table.ParseText(u"'Jan'!A1"), nullptr);
}

TEST_F(FormulaSyntax, Failures) {
  for (const char* text : {
           "",         // nothing to parse
           "TRUES",    // read as a reference, which it is not
           "SUM(1;2",  // no closing parenthesis
           "1 2",      // a token left over
           "(1))",     // likewise
           "1+",       // an operand missing
           "*2",        "()",
           "SUM(1;;2)",  // omitted arguments are not supported
           "NOSUCH(1)",  // not in the function table
           "A65537",     // beyond the last row
           "IW1",        // beyond the last column
           "A0",
           "ABC1",  // three letters
           "A1B",   // a row that is not a number
           "$1",        "A1:B2:C3", "A99999999999", "1.2.3", ".", "A1!",
       }) {
    EXPECT_EQ(Parse(text), "FAIL") << text;
  }
}

TEST_F(FormulaSyntax, NumbersUseThePointWhateverTheLocale) {
  LocaleSettings comma;
  comma.decimal_separator = ',';
  SetLocale(comma);
  const std::string term = Parse("1.5+2");
  SetLocale(LocaleSettings());
  EXPECT_EQ(term, "add(1.5,2)");
  EXPECT_EQ(Parse("2.5E-3+1E3"), "add(0.0025,1000)");
}

TEST_F(FormulaSyntax, TextFormRoundTrip) {
  for (const char* text : {"SUM(A1:B2;$C$3)*2", "IF(A1>=0;\"a\"\"b\";-B2%)", "'Jan':'Mar'!B2:C4",
                           "(1+2)^3&\"x\"", "\"ПОБЕДА \u20ac\"&'Лист 2'!A1&\" bodů\""}) {
    std::unique_ptr<TXLSSyntaxItem> root = Tree(text);
    ASSERT_TRUE(root) << text;
    EXPECT_EQ(WideToUtf8(formula.TreeText(root.get())), text);
  }
}

// Texts far deeper than any real formula: refused, without a crash, however
// the depth is built.
TEST_F(FormulaSyntax, DeepTextIsRefusedWithoutCrashing) {
  const int n = 60000;
  auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
  EXPECT_EQ(Tree(nested(n)), nullptr);
  EXPECT_EQ(Tree(std::string(n, '-') + "1"), nullptr);
  EXPECT_EQ(Tree(std::string(n, '(')), nullptr);

  std::string sum = "1";
  std::string compare = "1";
  std::string percent = "1" + std::string(n, '%');
  std::string args;
  for (int i = 0; i < n; ++i) {
    sum += "+1";
    compare += "=1";
    args += "SUM(";
  }
  EXPECT_EQ(Tree(sum), nullptr);
  EXPECT_EQ(Tree(compare), nullptr);
  EXPECT_EQ(Tree(percent), nullptr);
  EXPECT_EQ(Tree(args + "1" + std::string(n, ')')), nullptr);

  // Right at the limit: kMaxFormulaDepth nodes from the root to the leaf.
  std::unique_ptr<TXLSSyntaxItem> deepest = Tree(nested(kMaxFormulaDepth - 1));
  ASSERT_TRUE(deepest);
  EXPECT_EQ(TreeDepth(deepest.get()), kMaxFormulaDepth);
  EXPECT_EQ(Tree(nested(kMaxFormulaDepth)), nullptr);

  // Long but shallow: many arguments are fine.
  std::string wide = "SUM(1";
  for (int i = 0; i < n; ++i) wide += ";1";
  std::unique_ptr<TXLSSyntaxItem> flat = Tree(wide + ")");
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->Count(), n + 1);
}

}  // namespace
}  // namespace xls
