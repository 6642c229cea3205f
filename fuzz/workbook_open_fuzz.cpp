// Opens a workbook from arbitrary bytes (compound file, record stream,
// every handler), then reads each cell's value, formula text and alignment
// so that formula evaluation sees whatever the file built.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "xls/workbook.h"
#include "xls/xlsread.h"

namespace {

// Enough cells per sheet to reach every kind of record a small input can
// hold, without turning one input with a huge used range into seconds.
constexpr int32_t kMaxCellsPerSheet = 4096;

void ReadCells(xls::IXLSWorksheet& sheet) {
  xls::XLSRef<xls::IXLSRange> used_ref = sheet.UsedRange();
  auto* used = dynamic_cast<xls::TXLSRange*>(used_ref.get());
  xls::IXLSRange* cells = sheet.Cells();
  if (used == nullptr || cells == nullptr) return;
  int32_t budget = kMaxCellsPerSheet;
  for (int32_t r = used->FirstRow + 1; r <= used->LastRow + 1 && budget > 0; ++r) {
    for (int32_t c = used->FirstCol + 1; c <= used->LastCol + 1 && budget > 0; ++c, --budget) {
      xls::XLSRef<xls::IXLSRange> cell = cells->Item(r, c);
      if (!cell) continue;
      try { (void)cell->Value(); } catch (const std::exception&) {}
      try { (void)cell->Formula(); } catch (const std::exception&) {}
      try { (void)cell->HorizontalAlignment(); } catch (const std::exception&) {}
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  xls::ReadWorkbookBytes(*book, data, size);
  xls::IXLSWorkSheets* sheets = book->Sheets();
  if (sheets == nullptr) return 0;
  const int32_t count = std::min(sheets->Count(), 64);
  for (int32_t s = 1; s <= count; ++s) {
    if (xls::IXLSWorksheet* sheet = sheets->Item(s)) ReadCells(*sheet);
  }
  book->Close();
  return 0;
}
