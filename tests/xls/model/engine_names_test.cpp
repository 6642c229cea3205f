// Sums inside expressions, defined names and the functions called through
// a name, as LibreOffice computed them into tests/data/engine-names.xls
// (made by tests/data/src/make_names_fods.py), and as Gnumeric wrote that
// file again as BIFF7 and BIFF8 (its names before its sheets, an add-in's
// SUPBOOK before the workbook's own). Each case is read twice: as
// the file opens, and after a cell of the workbook has been written, when
// every result is the engine's own. A case the engine cannot compute yet
// (a function it lacks) is checked only as the file opens, where the
// stored result stands in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/model/workbook.h"

namespace {

using xls::Variant;

struct Shown {
  const char* sheet;
  int row, col;
  const char* formula;  // the text form the engine gives the decoded formula
  Variant value;
  bool computed;  // the engine computes it (else only the stored result is checked)
};

Variant N(double v) { return Variant::Double(v); }
Variant T(const char16_t* v) { return Variant::Wide(v); }

bool SameAsShown(const Variant& got, const Variant& shown) {
  if (shown.Type() == xls::varDouble) {
    return (got.IsNumericKind() || got.Type() == xls::varDate) &&
           std::abs(got.AsDouble() - shown.AsDouble()) <= 1e-12 * std::max(1.0, std::abs(shown.AsDouble()));
  }
  return got == shown;
}

class EngineNames : public testing::TestWithParam<const char*> {};

TEST_P(EngineNames, FormulasReadAsTheSpreadsheetShowsThem) {
  const std::string file = GetParam();
  // Gnumeric writes the criteria functions without their arguments (its
  // own stored results stand in) and formula texts of its own: only the
  // values are compared there.
  const bool libreoffice = file == "engine-names.xls";
  std::vector<Shown> shown = {
      // =C5/SUM(C$5:C$12) filled down: each row's share of the total 30.
      {"Shares", 13, 3, "=SUM(C5:C12)", N(30), true},
      {"Shares", 13, 4, "=SUM(D5:D12)", N(1), true},
      {"Shares", 13, 5, "=1+SUM(C5:C6)*2", N(17), true},
      {"Shares", 13, 6, "=SUM(C5:INDEX(C5:C12;3))", N(10), true},  // a range to where INDEX says
      {"Shares", 8, 5, "=ROUND(100*C8/SUM(C$5:C$12);1)&\"%\"", T(u"33.3%"), false},
      // Defined names: a constant, an area, a cell, a formula, a text, the
      // sheet's own Level before the workbook's, a name of a name.
      {"Names", 1, 2, "=Rate*4", N(1), true},
      {"Names", 2, 2, "=SUM(Prices)", N(30), true},
      {"Names", 3, 2, "=TopCell+1", N(4), true},
      {"Names", 4, 2, "=Total", N(30), true},
      {"Names", 5, 2, "=Greeting&\"!\"", T(u"hi!"), true},
      {"Names", 6, 2, "=Level", N(7), true},
      {"Names", 7, 2, "=AVERAGE(Prices)", N(3.75), true},
      {"Names", 8, 2, "=MAX(Prices)-MIN(Prices)", N(10), true},
      {"Names", 9, 2, "=Twice", N(60), true},
      {"Names", 10, 2, "=Rate*Total", N(7.5), true},
      {"Calls", 11, 2, "=Level", N(100), true},
      // Calls through a name: IFERROR and the criteria functions as LibreOffice
      // writes them (a defined name "_xlfn.IFERROR"), the date functions
      // through an add-in's external names.
      {"Calls", 1, 2, "=IFERROR(1/0;\"none\")", T(u"none"), true},
      {"Calls", 2, 2, "=IFERROR(5;0)", N(5), true},
      {"Calls", 3, 2, "=IFERROR(A1;-1)", N(-1), true},
      {"Calls", 4, 2, "=EDATE(DATE(2024;1;31);1)", N(45351), false},
      {"Calls", 5, 2, "=EOMONTH(DATE(2024;1;15);1)", N(45351), false},
      {"Calls", 6, 2, "=NETWORKDAYS(DATE(2024;1;1);DATE(2024;1;31))", N(23), false},
      {"Calls", 7, 2, "=WORKDAY(DATE(2024;1;5);3)", N(45301), false},
      {"Calls", 8, 2, "=COUNTIFS('Shares'!C5:C12;\">2\")", N(5), false},
      {"Calls", 9, 2, "=SUMIFS('Shares'!C5:C12;'Shares'!C5:C12;\">2\")", N(27), false},
      {"Calls", 10, 2, "=AVERAGEIF('Shares'!C5:C12;\">2\")", N(5.4), false},
  };
  const double shares[] = {3, 5, 2, 10, 0, 4, 1, 5};
  for (int i = 0; i < 8; ++i) shown.push_back({"Shares", 5 + i, 4, nullptr, N(shares[i] / 30), true});
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  ASSERT_EQ(book->Open(testing_paths::TestDataDir() + "/" + file), 1);
  auto sheet = [&](const std::string& name) {
    return book->Sheets()->Item(name == "Shares" ? 1 : name == "Names" ? 2 : 3);
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Shown& s : shown) {
      if (pass == 1 && !s.computed) continue;
      xls::IXLSWorksheet* ws = sheet(s.sheet);
      ASSERT_NE(ws, nullptr) << s.sheet;
      xls::XLSRef<xls::IXLSRange> cell = ws->Cells()->Item(s.row, s.col);
      const Variant got = cell->Value();
      EXPECT_TRUE(SameAsShown(got, s.value)) << file << " " << s.sheet << " R" << s.row << "C" << s.col
                                             << " gave " << got.Describe() << " pass " << pass;
      if (s.formula != nullptr && pass == 0 && libreoffice) {
        EXPECT_EQ(xls::WideToUtf8(cell->Formula().TextAsWide()), s.formula) << s.sheet << " R" << s.row;
      }
    }
    sheet("Shares")->Cells()->Item(100, 26)->SetValue(Variant::Double(1));  // only computed results now
  }
  // The filled-down share shows its own row.
  EXPECT_EQ(xls::WideToUtf8(sheet("Shares")->Cells()->Item(9, 4)->Formula().TextAsWide()),
            "=C9/SUM(C$5:C$12)");
}

INSTANTIATE_TEST_SUITE_P(Files, EngineNames,
                         testing::Values("engine-names.xls", "engine-names-gnumeric7.xls",
                                         "engine-names-gnumeric8.xls"));

}  // namespace
