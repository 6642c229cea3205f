// The spreadsheet's rules of calculation, as LibreOffice computed them into
// tests/data/engine-rules.xls (made by tests/data/src/make_engine_fods.py):
// every formula of column D must read as the program showed it. Each case
// is read twice: as the file opens, and after a cell of the workbook has
// been written, when every result is the engine's own.
#include <gtest/gtest.h>

#include <vector>

#include "support/paths.h"
#include "xls/model/workbook.h"

namespace {

using xls::Variant;

struct Shown {
  int row;
  const char* formula;  // for the failure message
  Variant value;        // Empty: an error (#VALUE!, #DIV/0!) the spreadsheet shows
};

Variant N(double v) { return Variant::Double(v); }
Variant B(bool v) { return Variant::Boolean(v); }
Variant T(const char16_t* v) { return Variant::Wide(v); }
Variant I(int32_t v) { return Variant::Integer(v); }
const Variant kError;

bool SameAsShown(const Variant& got, const Variant& shown) {
  if (shown.IsEmpty()) return got.IsNull() || got.Type() == xls::varError;
  if (shown.Type() == xls::varInteger || shown.Type() == xls::varDouble) {
    return (got.IsNumericKind() || got.Type() == xls::varDate) && got.AsDouble() == shown.AsDouble();
  }
  return got == shown;
}

TEST(EngineRules, FormulasReadAsTheSpreadsheetShowsThem) {
  const std::vector<Shown> shown = {
      {1, "=MOD(-7;3)", N(2)},
      {2, "=MOD(A2;2) with A2 7.5", N(1.5)},
      {3, "=MOD(B3-A3;1) from 22:30 to 01:30", N(0.125)},
      {4, "=COUNT(A4:B4) of two dates", I(2)},
      {5, "=MAX(A4:B4)-MIN(A4:B4)", N(5)},
      {6, "=SUM(1;TRUE())", N(2)},
      {7, "=COUNT(1;\"2\";\"x\")", I(2)},
      {8, "=Z1=0", B(true)},
      {9, "=Z1=\"\"", B(true)},
      {10, "=\"abc\"=\"ABC\"", B(true)},
      {11, "=\"1\">9", B(true)},
      {12, "=NOT(\"x\")", kError},
      {13, "=A1:A20*2 in row 13", N(42)},
      {14, "=A1:B3", kError},
      {15, "=B15&\" bodů\"", T(u"V\u00fdsledek bod\u016f")},
      {16, "=\"ПОБЕДА\"", T(u"\u041f\u041e\u0411\u0415\u0414\u0410")},
      {17, "=UPPER(\"Münster\")", T(u"M\u00dcNSTER")},
      {18, "=LOWER(\"ПОБЕДА\")", T(u"\u043f\u043e\u0431\u0435\u0434\u0430")},
      {19, "=Z1", N(0)},
      {20, "=AVERAGE(Z1:Z3)", kError},
      {21, "=IF(A1>9;1)", B(false)},
      {22, "=SIGN(A4) of a date", I(1)},
      {23, "=\"50%\"+0", N(0.5)},
      {24, "=COUNT(A1;B1;1/0)", I(1)},
      {25, "=AND(B1:B2) over a text and a blank", kError},
      {26, "=OR(A1;B1)", B(true)},
      {27, "=Z1<1", B(true)},
      {28, "=\"ż\"=\"Ż\"", B(true)},
      {29, "=B1<\"ABD\"", B(true)},
      {30, "=IF(\"x\";1;2)", kError},
      {31, "=\"Ж\"&1.5", T(u"\u04161.5")},
      {32, "=UPPER(B15)&\"!\"", T(u"V\u00ddSLEDEK!")},
  };
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  ASSERT_EQ(book->Open(testing_paths::TestDataDir() + "/engine-rules.xls"), 1);
  xls::IXLSRange* cells = book->Sheets()->Item(1)->Cells();
  for (int pass = 0; pass < 2; ++pass) {
    for (const Shown& s : shown) {
      const Variant got = cells->Item(s.row, 4)->Value();
      EXPECT_TRUE(SameAsShown(got, s.value))
          << "row " << s.row << " " << s.formula << " gave " << got.Describe() << " pass " << pass;
    }
    cells->Item(100, 26)->SetValue(Variant::Double(1));  // from here on, only computed results
  }
}

}  // namespace
