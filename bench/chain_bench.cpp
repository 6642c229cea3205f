// A chain of formula cells far deeper than the evaluator nests: each link
// is =<next link>+1 with the result a spreadsheet program stores, the last
// link a number. Reading every cell top to bottom must give every link's
// true value, and take time in proportion to the links (a link deeper than
// the evaluator goes gives its stored result, and every value computed is
// kept until the workbook changes, so no link is computed twice).
//
//   bin/bench/chain_bench [--benchmark_filter=...]
//   bin/bench/chain_bench --write FILE [LINKS]   writes the workbook only
//
// Counters: links, peak_rss_mb (the process's peak resident memory so far).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "support/biff_builder.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread.h"

namespace {

using namespace biff_test;

constexpr int kRows = 65536;

// Link i sits at row i mod 65536 of column i div 65536; its next link is
// the cell below, or the first cell of the next column.
Bytes ChainBook(int links) {
  Stream cells;
  for (int i = 0; i < links; ++i) {
    const uint16_t row = static_cast<uint16_t>(i % kRows), col = static_cast<uint16_t>(i / kRows);
    const double value = links - i;
    if (i == links - 1) {
      cells.Number(row, col, 15, value);
      break;
    }
    const int next = i + 1;
    Body f;
    f.U16(row).U16(col).U16(15).F64(value).U16(0).U32(0).U16(9);
    // ptgRefV to the next link (row and column relative), ptgInt 1, ptgAdd.
    f.U8(0x44).U16(static_cast<uint32_t>(next % kRows)).U16(0xC000u | static_cast<uint32_t>(next / kRows));
    f.U8(0x1E).U16(1).U8(0x03);
    cells.Record(0x0006, f);
  }
  return Compound(OneSheetBook(cells, u"Chain"));
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ReadChain(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0));
  const Bytes file = ChainBook(links);
  for (auto _ : state) {
    xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
    if (xls::ReadWorkbookBytes(*book, file.data(), file.size(), nullptr) != 1) {
      state.SkipWithError("the workbook does not open");
      return;
    }
    xls::IXLSRange* cells = book->Sheets()->Item(1)->Cells();
    const int cols = (links + kRows - 1) / kRows;
    int wrong = 0;
    for (int row = 0; row < kRows && row < links; ++row) {
      for (int col = 0; col < cols; ++col) {
        const int i = col * kRows + row;
        if (i >= links) continue;
        const xls::Variant v = cells->Item(row + 1, col + 1)->Value();
        if (v.IsNull() || v.AsDouble() != links - i) ++wrong;
      }
    }
    if (wrong != 0) {
      state.SkipWithError(("links read wrong: " + std::to_string(wrong)).c_str());
      return;
    }
  }
  state.counters["links"] = links;
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ReadChain)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--write") == 0) {
    const int links = argc >= 4 ? std::stoi(argv[3]) : 1000000;
    const Bytes file = ChainBook(links);
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
