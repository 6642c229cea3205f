// xlsbench FILE: opens FILE with the workbook model, reads the Value of
// every position of every sheet's used range once, and prints the number of
// non-Null values and a checksum (the sum of the numbers and of the text
// lengths), so that the whole process can be timed against another reader.
//
//   xlsbench [--times] FILE
//
// --times adds the open, read and close times on stderr. A file that does
// not open exits with 1 (--help gives the whole manual).
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/tool_args.h"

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

constexpr char kProgram[] = "xlsbench";

// The whole manual: --help prints it.
constexpr char kHelp[] =
    "Usage: xlsbench [--times] FILE\n"
    "  or:  xlsbench --help | --version\n"
    "\n"
    "Opens FILE (a workbook: .xls, .xlsx, .xlsm, .ods or .fods) with the workbook model, reads\n"
    "the value of every position of every sheet's used range once, and prints\n"
    "  open RESULT values COUNT checksum SUM\n"
    "RESULT is the result of opening (1 read, 100 the stream ended inside a sheet, below 0 not\n"
    "read: see xlsdump --help), COUNT the\n"
    "number of non-empty values and SUM the sum of the numbers and of the text lengths, so that\n"
    "the whole process can be timed against another reader.\n"
    "\n"
    "Options:\n"
    "  --times       also print the open, read and close times on standard error\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "  --            end of options: a FILE after it may start with '-'\n"
    "\n"
    "Exit status:\n"
    "  0  FILE was read\n"
    "  1  FILE does not open (missing, not a compound document, no workbook stream, malformed)\n"
    "  2  usage error: unknown option, missing or extra argument\n";

int UsageError(const std::string& what) { return hollmere::ToolUsageError(kProgram, what); }

const char* OpenFailure(int result) {
  switch (result) {
    case -1:
      return "malformed workbook";
    case -2:
      return "missing, unreadable or not a compound document";
    case -3:
      return "no workbook stream";
    default:
      return "cannot be read";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const hollmere::ToolArgs args = hollmere::ParseToolArgs(argc, argv, {"--times"});
  if (const int done = hollmere::FinishToolArgs(args, kProgram, kHelp); done >= 0) return done;
  const std::vector<std::string>& files = args.operands;
  const bool times = args.Has("--times");
  if (files.empty()) return UsageError("no FILE given");
  if (files.size() > 1) return UsageError("unexpected argument '" + files[1] + "'");

  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  const int result = book->Open(files[0]);
  if (result != 1 && result != 100) {
    std::fprintf(stderr, "%s: %s: %s (open %d)\n", kProgram, files[0].c_str(), OpenFailure(result), result);
    return 1;
  }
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
