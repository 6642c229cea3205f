// xlsbench FILE: opens FILE with the workbook model, reads the Value of
// every position of every sheet's used range once, and prints the number of
// non-Null values and a checksum (the sum of the numbers and of the text
// lengths), so that the whole process can be timed against another reader.
//
//   xlsbench [--times] FILE
//
// --times adds the open, read and close times on stderr.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "xls/base/variant.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"

namespace {

struct TTotals {
  long long values = 0;
  double checksum = 0;
};

// The value of one cell, Null when reading it fails.
xls::Variant ValueOf(xls::IXLSRange& cell) {
  try {
    return cell.Value();
  } catch (const std::exception&) {
    return xls::Variant::Null();  // a value that cannot be read counts as none
  }
}

void ReadSheet(xls::IXLSWorksheet& sheet, TTotals& totals) {
  const xls::TXLSCellHeap& heap = *sheet.CellHeap;
  if (heap.RowCount() <= 0 || heap.ColCount() <= 0) return;
  // Every position through one range moved with Offset: the range's own
  // offset range is reused, so no range is made per cell.
  xls::XLSRef<xls::IXLSRange> origin = sheet.Cells()->Item(1, 1);
  for (int32_t r = heap.FirstRow(); r <= heap.LastRow(); ++r) {
    for (int32_t c = heap.FirstCol(); c <= heap.LastCol(); ++c) {
      xls::XLSRef<xls::IXLSRange> cell = origin->Offset(r, c);
      if (!cell) continue;
      const xls::Variant v = ValueOf(*cell);
      if (v.IsNull()) continue;
      ++totals.values;
      if (v.Type() == xls::varOleStr) {
        totals.checksum += static_cast<double>(v.WideText().size());
      } else if (v.Type() == xls::varString) {
        totals.checksum += static_cast<double>(v.AnsiText().size());
      } else if (v.IsNumericKind() || v.Type() == xls::varDate) {
        totals.checksum += v.AsDouble();
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool times = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--times") == 0) {
    times = true;
    ++arg;
  }
  if (arg + 1 != argc) {
    std::fputs("usage: xlsbench [--times] FILE\n", stderr);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  const int result = book->Open(argv[arg]);
  const auto t1 = Clock::now();
  TTotals totals;
  xls::IXLSWorkSheets* sheets = book->Sheets();
  for (int32_t i = 1; i <= sheets->Count(); ++i) ReadSheet(*sheets->Item(i), totals);
  const auto t2 = Clock::now();
  book = nullptr;
  const auto t3 = Clock::now();
  std::printf("open %d values %lld checksum %.6f\n", result, totals.values, totals.checksum);
  if (times) {
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::fprintf(stderr, "open %.2f ms, read %.2f ms, close %.2f ms\n", ms(t1 - t0), ms(t2 - t1),
                 ms(t3 - t2));
  }
  return 0;
}
