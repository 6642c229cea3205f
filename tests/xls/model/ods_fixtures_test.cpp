// The .xls workbooks of tests/data and examples/ saved again by LibreOffice as .ods
// (tests/data/ods, made by tests/data/src/make_ods_books.sh) read as the
// same workbooks: the same sheets, values, formats and alignments. The
// values the .ods files store are checked against odfpy's reading of them
// (truth.json), the number formats against the codes xlwt wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/formula/formula.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"

namespace {

using xls::Variant;
using xls::XLSRef;

XLSRef<xls::TXLSWorkbook> Open(const std::string& path) {
  XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  EXPECT_EQ(book->Open(path), 1) << path;
  return book;
}

std::string OdsDir() { return testing_paths::TestDataDir() + "/ods"; }

// A cell as the file gives it, before the engine computes anything: a
// formula's stored result, else the value.
Variant Stored(xls::IXLSWorksheet& sheet, int row, int col) {
  const xls::TXLSCellRef* cell = sheet.CellHeap->FindCell(row - 1, col - 1);
  if (cell != nullptr) {
    if (const xls::TXLSCompiledFormula* f = cell->Formula())
      return f->HasStoredResult ? f->CachedValue : Variant::Null();
  }
  return sheet.Cells()->Item(row, col)->Value();
}

bool IsFormula(xls::IXLSWorksheet& sheet, int row, int col) {
  const xls::TXLSCellRef* cell = sheet.CellHeap->FindCell(row - 1, col - 1);
  return cell != nullptr && cell->Formula() != nullptr;
}

// The same value; a date or time may differ in the last bits, as the
// document writes them to the second (or its fraction) in text.
bool Same(const Variant& a, const Variant& b) {
  if (a.Type() == b.Type() && (a.Type() == xls::varDate || a.Type() == xls::varDouble))
    return std::fabs(a.AsDouble() - b.AsDouble()) <= 1e-9 * std::max(1.0, std::fabs(a.AsDouble()));
  return a == b;
}

// Both forms of each workbook, cell by cell over the first 40 rows and 12
// columns (every fixture fits): values (formulas by their stored results,
// which the engine's own are tested elsewhere), alignments, formula or not.
TEST(OdsFixtures, ReadAsTheWorkbooksTheyWereSavedFrom) {
  int compared = 0;
  std::vector<std::filesystem::path> books;
  for (const std::string& dir :
       {testing_paths::TestDataDir(), testing_paths::TestDataDir() + "/../../examples"})
    for (const auto& entry : std::filesystem::directory_iterator(dir)) books.push_back(entry.path());
  for (const std::filesystem::path& path : books) {
    if (path.extension() != ".xls") continue;
    const std::string name = path.stem().string();
    // LibreOffice reads this BIFF5 file's texts in another code page and
    // leaves out none of its over-long texts, so its .ods is another workbook.
    if (name == "reader-gnumeric5") continue;
    // Its .xls keeps results its writer stored (0 for a division by zero)
    // beside formulas the engine does not recompute, where the .ods has
    // what LibreOffice computed.
    if (name == "shown-board") continue;
    for (const char* extension : {".ods", ".fods"}) {
      const std::string ods = OdsDir() + "/" + name + extension;
      if (!std::filesystem::exists(ods)) continue;
      SCOPED_TRACE(ods);
      ++compared;
      XLSRef<xls::TXLSWorkbook> a = Open(path.string());
      XLSRef<xls::TXLSWorkbook> b = Open(ods);
      ASSERT_EQ(a->Sheets()->Count(), b->Sheets()->Count());
      EXPECT_EQ(a->DateMode1904, b->DateMode1904);
      for (int s = 1; s <= a->Sheets()->Count(); ++s) {
        xls::IXLSWorksheet& sa = *a->Sheets()->Item(s);
        xls::IXLSWorksheet& sb = *b->Sheets()->Item(s);
        EXPECT_EQ(sa.SheetName(), sb.SheetName());
        for (int r = 1; r <= 40; ++r) {
          for (int c = 1; c <= 12; ++c) {
            // As read: formulas by the engine's results. Where one form
            // holds a constant and the other a formula for it (LibreOffice
            // turns error constants into formulas), by the stored result.
            const bool same_kind = IsFormula(sa, r, c) == IsFormula(sb, r, c);
            const bool same_stored = Same(Stored(sa, r, c), Stored(sb, r, c));  // before the engine's results
            const Variant va = sa.Cells()->Item(r, c)->Value(), vb = sb.Cells()->Item(r, c)->Value();
            // A function the engine does not compute yet reads as #NAME?
            // in either form; that is the engine's to mend, not the reader's.
            const Variant name_error = Variant::Error(xls::ecName);
            if (va == name_error || vb == name_error) continue;
            EXPECT_TRUE(Same(va, vb) || (!same_kind && same_stored))
                << "sheet " << s << " R" << r << "C" << c << ": " << va.Describe() << " vs " << vb.Describe();
            // As the number formats show them.
            EXPECT_EQ(xls::WideToUtf8(sa.Cells()->Item(r, c)->Text()),
                      xls::WideToUtf8(sb.Cells()->Item(r, c)->Text()))
                << "sheet " << s << " R" << r << "C" << c;
            EXPECT_EQ(sa.Cells()->Item(r, c)->HorizontalAlignment(),
                      sb.Cells()->Item(r, c)->HorizontalAlignment())
                << "sheet " << s << " R" << r << "C" << c;
            // LibreOffice writes truth values and error values as formulas
            // (TRUE(), NA(), or one without text).
            if (va.Type() != xls::varBoolean && va.Type() != xls::varError) {
              EXPECT_EQ(IsFormula(sa, r, c), IsFormula(sb, r, c)) << "sheet " << s << " R" << r << "C" << c;
            }
          }
        }
      }
    }
  }
  EXPECT_GE(compared, 20);
}

TEST(OdsFixtures, StoredValuesAsOdfpyReadsThem) {
  std::ifstream in(OdsDir() + "/truth.json");
  ASSERT_TRUE(in);
  const nlohmann::json truth = nlohmann::json::parse(in);
  for (const auto& [file, sheets] : truth.items()) {
    SCOPED_TRACE(file);
    XLSRef<xls::TXLSWorkbook> book = Open(OdsDir() + "/" + file);
    ASSERT_EQ(book->Sheets()->Count(), static_cast<int>(sheets.size()));
    for (size_t s = 0; s < sheets.size(); ++s) {
      xls::IXLSWorksheet& sheet = *book->Sheets()->Item(static_cast<int>(s) + 1);
      EXPECT_EQ(xls::WideToUtf8(sheet.SheetName()), sheets[s]["name"].get<std::string>());
      for (const auto& cell : sheets[s]["cells"]) {
        const int row = cell[0], col = cell[1];
        const std::string kind = cell[2];
        const Variant got = sheet.Cells()->Item(row, col)->Value();
        if (kind == "s") {
          EXPECT_EQ(xls::WideToUtf8(got.TextAsWide()), cell[3].get<std::string>())
              << "R" << row << "C" << col;
        } else if (kind == "b") {
          EXPECT_TRUE(got == Variant::Boolean(cell[3].get<bool>())) << "R" << row << "C" << col;
        } else {
          // Dates read as dates, counted from 30 December 1899 whatever
          // the workbook's date system.
          EXPECT_EQ(got.Type() == xls::varDate, kind == "d")
              << "R" << row << "C" << col << " " << got.Describe();
          EXPECT_NEAR(got.AsDouble(), cell[3].get<double>(), 1e-9)
              << "R" << row << "C" << col << " " << got.Describe();
        }
      }
    }
  }
}

// Column A holds the code xlwt wrote for the cell beside it (B), which
// LibreOffice saved as a data style; C a text in one of five alignments.
TEST(OdsFixtures, DataStylesReadAsTheFormatCodesTheyWereSavedFrom) {
  XLSRef<xls::TXLSWorkbook> book = Open(OdsDir() + "/styles-lo.ods");
  xls::IXLSRange* cells = book->Sheets()->Item(1)->Cells();
  // Quotes around literals are the code's own choice ("$" bare or quoted).
  auto unquoted = [](std::u16string code) {
    std::erase(code, u'"');
    return code;
  };
  const int32_t alignments[] = {1, -4131, -4108, -4152, -4130};
  int rows = 0;
  for (int r = 1; !cells->Item(r, 1)->Value().IsNull(); ++r, ++rows) {
    const std::u16string written = cells->Item(r, 1)->Value().TextAsWide();
    EXPECT_EQ(unquoted(cells->Item(r, 2)->NumberFormat()), unquoted(written)) << xls::WideToUtf8(written);
    EXPECT_EQ(cells->Item(r, 3)->HorizontalAlignment(), alignments[(r - 1) % 5]) << "row " << r;
  }
  EXPECT_EQ(rows, 34);
}

}  // namespace
