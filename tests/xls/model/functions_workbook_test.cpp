// The function library against a workbook of formulas written by xlwt,
// which stores no results: every value read is the engine's own. The
// truth is what LibreOffice and Gnumeric compute for the same cells
// (tests/data/functions-truth.tsv, made by tests/data/src/
// make_functions_book.sh; where the two differ the table notes the case
// and follows the spreadsheet's documented behaviour). One table per
// family (a sheet of the workbook); each formula is checked as the file
// holds it and again as formula text, with "," and with ";" between the
// arguments; and as LibreOffice writes them when it saves the workbook again.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/model/workbook.h"

namespace {

using xls::Variant;

struct Case {
  std::string sheet;
  int row = 0;  // 1-based; the formulas stand in column A
  std::string formula;
  std::string expected;  // n:<number>, s:<text>, b:TRUE|FALSE, e:<error>
  std::string note;
};

std::vector<Case> ReadTruth() {
  std::vector<Case> cases;
  std::ifstream in(testing_paths::TestDataDir() + "/functions-truth.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) fields.push_back(field);
    if (fields.size() < 4) continue;
    Case c;
    c.sheet = fields[0];
    c.row = std::stoi(fields[1].substr(1));
    c.formula = fields[2];
    c.expected = fields[3];
    c.note = fields.size() > 4 ? fields[4] : "";
    cases.push_back(c);
  }
  return cases;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') {
      out += '\t';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Whether `v` is the expected value; the description of `v` when not.
bool Matches(const Variant& v, const std::string& expected, std::string& got) {
  const char kind = expected[0];
  const std::string want = Unescape(expected.substr(2));
  got = v.Describe();
  switch (kind) {
    case 'n': {
      if (!(v.IsNumericKind() || v.Type() == xls::varDate)) return false;
      const double x = std::stod(want);
      return std::fabs(v.AsDouble() - x) <= 1e-9 * std::max(1.0, std::fabs(x));
    }
    case 's':
      return v.IsText() && xls::WideToUtf8(v.TextAsWide()) == want;
    case 'b':
      return v.Type() == xls::varBoolean && v.AsBool() == (want == "TRUE");
    case 'e':
      return v.Type() == xls::varError && xls::ErrorValueText(v.AsInt64()) == want;
    default:
      return false;
  }
}

// "," between arguments turned into ";", texts left alone.
std::string Semicolons(const std::string& formula) {
  std::string out = formula;
  bool in_text = false;
  for (char& c : out) {
    if (c == '"') in_text = !in_text;
    if (c == ',' && !in_text) c = ';';
  }
  return out;
}

// The workbook that holds a family's sheet: the dates of the 1904 system
// have one of their own.
struct Family {
  const char* sheet;
  const char* file;
};

class FunctionFamily : public testing::TestWithParam<Family> {};

TEST_P(FunctionFamily, GivesTheRecalculatedTruth) {
  const std::string family = GetParam().sheet;
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  ASSERT_EQ(book->Open(testing_paths::TestDataDir() + "/" + GetParam().file), 1);
  xls::IXLSWorkSheets* sheets = book->Sheets();
  const int32_t index = sheets->IndexOfName(xls::Utf8ToWide(family));
  ASSERT_GE(index, 1) << family;
  xls::IXLSWorksheet* sheet = sheets->Item(index);
  std::vector<Case> cases;
  for (const Case& c : ReadTruth()) {
    if (c.sheet == family && c.expected != "?") cases.push_back(c);
  }
  ASSERT_FALSE(cases.empty()) << family;
  // As the file holds them.
  for (const Case& c : cases) {
    std::string got;
    EXPECT_TRUE(Matches(sheet->Cells()->Item(c.row, 1)->Value(), c.expected, got))
        << family << "!A" << c.row << " " << c.formula << ": expected " << c.expected << ", got " << got
        << (c.note.empty() ? "" : " (" + c.note + ")");
  }
  // As formula text written over the cell, with either separator.
  for (const bool semicolons : {false, true}) {
    for (const Case& c : cases) {
      const std::string text = semicolons ? Semicolons(c.formula) : c.formula;
      xls::XLSRef<xls::IXLSRange> cell = sheet->Cells()->Item(c.row, 1);
      cell->SetValue(Variant::Wide(xls::Utf8ToWide(text)));
      std::string got;
      EXPECT_TRUE(Matches(cell->Value(), c.expected, got))
          << family << "!A" << c.row << " " << text << " (text): expected " << c.expected << ", got " << got;
    }
  }
}

// The same workbook saved again by LibreOffice, which writes the formulas
// its own way (CHOOSE with its jump table, truth constants, newer
// functions through defined names with the "_xlfn." prefix) and stores its
// results with them. A cell written first makes the stored results stale,
// so the values are the engine's own.
class LibreOfficeSaved : public testing::TestWithParam<const char*> {};

TEST_P(LibreOfficeSaved, FormsGiveTheSame) {
  const std::string family = GetParam();
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  ASSERT_EQ(book->Open(testing_paths::TestDataDir() + "/functions-lo.xls"), 1);
  xls::IXLSWorkSheets* sheets = book->Sheets();
  const int32_t index = sheets->IndexOfName(xls::Utf8ToWide(family));
  ASSERT_GE(index, 1) << family;
  xls::IXLSWorksheet* sheet = sheets->Item(index);
  sheet->Cells()->Item(1000, 20)->SetValue(Variant::Double(0));
  for (const Case& c : ReadTruth()) {
    if (c.sheet != family || c.expected == "?") continue;
    std::string got;
    EXPECT_TRUE(Matches(sheet->Cells()->Item(c.row, 1)->Value(), c.expected, got))
        << family << "!A" << c.row << " " << c.formula << " (saved by LibreOffice): expected " << c.expected
        << ", got " << got;
  }
}

constexpr const char* kBook = "functions-xlwt.xls";
INSTANTIATE_TEST_SUITE_P(Workbook, FunctionFamily,
                         testing::Values(Family{"Text", kBook}, Family{"Math", kBook}, Family{"Stats", kBook},
                                         Family{"Lookup", kBook}, Family{"Info", kBook},
                                         Family{"Date", kBook}, Family{"AddIn", kBook},
                                         Family{"Date1904", "functions-1904-xlwt.xls"}),
                         [](const testing::TestParamInfo<Family>& info) {
                           return std::string(info.param.sheet);
                         });
INSTANTIATE_TEST_SUITE_P(Workbook, LibreOfficeSaved,
                         testing::Values("Text", "Math", "Stats", "Lookup", "Info", "Date", "AddIn"));

}  // namespace
