// The .xlsx fixtures of tests/data/xlsx (made by make_xlsx_books.sh):
// every value reads as openpyxl reads the file's stored values, and a
// workbook saved as .xls and as .xlsx reads the same in both.
//
// Known differences of the files themselves, left out of the comparison
// of the two forms:
//  - LibreOffice writes numbers into .xlsx with 15 significant digits, so
//    a time of day there differs from the .xls in the last bits (compared
//    to 1e-14, relative);
//  - SQRT(-1): the .xls from Gnumeric stores #NUM! (as Excel shows it),
//    the .xlsx LibreOffice saves stores its own error as #VALUE!; each
//    form shows what it stores.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/formula/formula_parse.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using xls::Variant;

std::string XlsxDir() { return testing_paths::TestDataDir() + "/xlsx"; }

xls::XLSRef<xls::TXLSWorkbook> Load(const std::string& path) {
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  EXPECT_EQ(book->Open(path), 1) << path << ": " << book->OpenError;
  return book;
}

Variant ValueAt(xls::TXLSWorkbook& book, int sheet, int row, int col) {
  return book.Sheets()->Item(sheet)->Cells()->Item(row, col)->Value();
}

bool SameNumber(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-14 * std::max(std::fabs(a), std::fabs(b));
}

// Formula cells whose stored value is not what Excel shows: the engine
// computes them, and its value counts before the stored one.
//  - LibreOffice stores the result of a comparison or a logical function as
//    the number 1 or 0 (t="n"), where Excel shows TRUE or FALSE: the engine's
//    boolean is taken for a stored 1 or 0 (IsLibreOfficeBoolean below);
//  - SQRT(-1) is stored as LibreOffice's own error, written as #VALUE!;
//    Excel shows #NUM!, as the engine computes it.
struct TComputed {
  const char* file;
  const char* cell;  // sheet!cell
  const char* error;
} const kComputed[] = {
    {"cells-boolerr-gnumeric8.xlsx", "Values!D7", "#NUM!"},
    {"cells-boolerr-lo.xlsx", "Results!A5", "#NUM!"},
    {"cells-boolerr-gnumeric.xlsx", "Results!A5", "#NUM!"},
};

bool IsLibreOfficeBoolean(const Variant& v, const json& expected) {
  return v.Type() == xls::varBoolean && expected[0] == "n" &&
         expected[1].get<double>() == (v.AsBool() ? 1 : 0);
}

const TComputed* Computed(const std::string& file, const std::string& cell) {
  for (const TComputed& c : kComputed)
    if (file == c.file && cell == c.cell) return &c;
  return nullptr;
}

TEST(OoxmlFixtures, ValuesAreTheStoredOnesOpenpyxlReads) {
  std::ifstream in(XlsxDir() + "/truth.json");
  ASSERT_TRUE(in);
  const json truth = json::parse(in);
  int compared = 0;
  for (const auto& [file, sheets] : truth.items()) {
    xls::XLSRef<xls::TXLSWorkbook> book = Load(XlsxDir() + "/" + file);
    ASSERT_EQ(book->Sheets()->Count(), static_cast<int>(sheets.size())) << file;
    for (size_t s = 0; s < sheets.size(); ++s) {
      const int sheet = static_cast<int>(s + 1);
      EXPECT_EQ(xls::WideToUtf8(book->Sheets()->Item(sheet)->SheetName()), sheets[s]["name"]) << file;
      for (const auto& [ref, expected] : sheets[s]["cells"].items()) {
        int32_t row = 0, col = 0;
        bool ra = false, ca = false;
        ASSERT_TRUE(xls::ParseCellText(ref, row, ra, col, ca)) << ref;
        const Variant v = ValueAt(*book, sheet, row + 1, col + 1);
        const std::string cell = std::string(sheets[s]["name"]) + "!" + ref;
        const std::string where = file + " " + cell;
        json wanted = expected;
        if (const TComputed* c = Computed(file, cell)) wanted = json::array({"e", c->error});
        if (IsLibreOfficeBoolean(v, wanted)) wanted = json::array({"b", v.AsBool()});
        const std::string kind = wanted[0];
        if (kind == "n") {
          // Counts and sums the engine computes may be whole-number kinds.
          if (v.Type() != xls::varDouble && v.Type() != xls::varDate && !v.IsIntegerKind()) {
            ADD_FAILURE() << where << ": " << v.Describe();
            continue;
          }
          // A date reads as a Date counted from 1899; the file counts in
          // its own date system.
          const double number = v.Type() == xls::varDate ? book->SerialOfDate(v.AsDouble()) : v.AsDouble();
          EXPECT_TRUE(SameNumber(number, wanted[1].get<double>())) << where << ": " << number;
        } else if (kind == "s") {
          EXPECT_EQ(v.Type(), xls::varOleStr) << where;
          EXPECT_EQ(xls::WideToUtf8(v.WideText()), wanted[1].get<std::string>()) << where;
        } else if (kind == "b") {
          EXPECT_EQ(v.Type(), xls::varBoolean) << where;
          EXPECT_EQ(v.AsBool(), wanted[1].get<bool>()) << where;
        } else {
          EXPECT_EQ(v.Type(), xls::varError) << where;
          EXPECT_EQ(std::string(xls::ErrorValueText(v.AsInt64())), wanted[1].get<std::string>()) << where;
        }
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 300);
}

// Every .xlsx that LibreOffice made from a .xls fixture gives the same
// values and alignments through the model as the .xls itself.
TEST(OoxmlFixtures, BothFormsOfAWorkbookReadTheSame) {
  int pairs = 0;
  for (const auto& entry : fs::directory_iterator(XlsxDir())) {
    if (entry.path().extension() != ".xlsx") continue;
    const fs::path xls_file = fs::path(testing_paths::TestDataDir()) / entry.path().stem().concat(".xls");
    if (!fs::exists(xls_file)) continue;  // made by openpyxl or Gnumeric
    xls::XLSRef<xls::TXLSWorkbook> a = Load(xls_file.string());
    xls::XLSRef<xls::TXLSWorkbook> b = Load(entry.path().string());
    const std::string name = entry.path().filename().string();
    ASSERT_EQ(a->Sheets()->Count(), b->Sheets()->Count()) << name;
    for (int s = 1; s <= a->Sheets()->Count(); ++s) {
      for (int row = 1; row <= 120; ++row) {
        for (int col = 1; col <= 12; ++col) {
          const Variant va = ValueAt(*a, s, row, col);
          const Variant vb = ValueAt(*b, s, row, col);
          const std::string where = name + " sheet " + std::to_string(s) + " R" + std::to_string(row) + "C" +
                                    std::to_string(col) + ": " + va.Describe() + " / " + vb.Describe();
          if (va.Type() == xls::varError && vb.Type() == xls::varError) continue;  // SQRT(-1), above
          ASSERT_EQ(va.Type(), vb.Type()) << where;
          if (va.Type() == xls::varDouble || va.Type() == xls::varDate) {
            EXPECT_TRUE(SameNumber(va.AsDouble(), vb.AsDouble())) << where;
          } else if (va.Type() == xls::varOleStr) {
            EXPECT_EQ(xls::WideToUtf8(va.WideText()), xls::WideToUtf8(vb.WideText())) << where;
          } else if (va.Type() == xls::varBoolean) {
            EXPECT_EQ(va.AsBool(), vb.AsBool()) << where;
          }
          if (va.Type() != xls::varNull) {
            EXPECT_EQ(a->Sheets()->Item(s)->Cells()->Item(row, col)->HorizontalAlignment(),
                      b->Sheets()->Item(s)->Cells()->Item(row, col)->HorizontalAlignment())
                << where;
          }
        }
      }
    }
    ++pairs;
  }
  EXPECT_GE(pairs, 15);
}

}  // namespace
