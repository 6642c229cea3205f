// Real workbooks written by spreadsheet applications: every number and text
// cell that an independent reader sees must read back the same through the
// model's ranges.
//
// Deliberate differences, which the comparison leaves out: a value in a cell
// covered by a merged area is discarded; 8-bit texts with non-ASCII
// characters of a file whose code page is not the system's are converted
// with the system's code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool IsAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool InMergedArea(const json& merged, int row, int col) {
  for (const json& m : merged) {
    const int r1 = m[0], c1 = m[1], r2 = m[2], c2 = m[3];
    if (row >= r1 && row <= r2 && col >= c1 && col <= c2 && !(row == r1 && col == c1)) return true;
  }
  return false;
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  const std::string dir = testing_paths::RealCorpusDir();
  if (dir.empty()) return files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".xls") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RealCorpus, EveryReferenceValueReadsTheSame) {
  const std::vector<fs::path> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "the real-workbook corpus is not on this machine";
  int compared = 0;
  for (const fs::path& file : files) {
    fs::path ref = file;
    ref.replace_extension(".values.json");
    std::ifstream in(ref);
    ASSERT_TRUE(in) << ref;
    const json expected = json::parse(in);
    const int code_page = expected.value("codepage", 1252);
    // 8-bit texts of BIFF5 files are decoded through their code page; the
    // reader keeps BIFF8 ones as Windows-1252.
    const bool foreign_code_page = expected["biff"] == 8 && code_page != 1252 && code_page != 1200;
    // The values listed are the stored serials; a date of a 1904-based
    // workbook reads as the same day counted from 1899.
    const double date_shift = expected.value("datemode", 0) == 1 ? 1462 : 0;

    xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
    int format = 0;
    const int result = xls::ReadWorkbookFile(*book, file.string(), &format);
    EXPECT_EQ(result, 1) << file.filename();
    EXPECT_EQ(format, expected["biff"] == 5 ? 1 : 2) << file.filename();
    xls::IXLSWorkSheets* sheets = book->Sheets();
    ASSERT_EQ(sheets->Count(), static_cast<int>(expected["sheets"].size())) << file.filename();

    for (size_t i = 0; i < expected["sheets"].size(); ++i) {
      const json& sheet = expected["sheets"][i];
      xls::IXLSWorksheet* ws = sheets->Item(static_cast<int>(i) + 1);
      const std::string where = file.filename().string() + " sheet " + std::to_string(i + 1);
      EXPECT_EQ(xls::WideToUtf8(ws->SheetName()), sheet["name"].get<std::string>()) << where;
      for (const json& cell : sheet["cells"]) {
        const int row = cell[0], col = cell[1];
        const std::string at = where + " R" + std::to_string(row) + "C" + std::to_string(col);
        if (InMergedArea(sheet["merged"], row, col)) continue;
        xls::XLSRef<xls::IXLSRange> range = ws->Cells()->Item(row, col);
        ASSERT_TRUE(range) << at;
        const xls::Variant v = range->Value();
        if (cell[2] == "n") {
          ASSERT_TRUE(v.Type() == xls::varDouble || v.Type() == xls::varDate) << at << " " << v.Describe();
          EXPECT_EQ(v.AsDouble(), cell[3].get<double>() + (v.Type() == xls::varDate ? date_shift : 0)) << at;
        } else {
          const std::string text = cell[3].get<std::string>();
          if (foreign_code_page && !IsAscii(text)) continue;
          ASSERT_EQ(v.Type(), xls::varOleStr) << at << " " << v.Describe();
          EXPECT_EQ(xls::WideToUtf8(v.WideText()), text) << at;
        }
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 3000);
}

}  // namespace
