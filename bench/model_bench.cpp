// Benchmarks of the workbook model on its own: merging a whole sheet and
// then touching a cell inside it, and a long chain of formula references.
#include <benchmark/benchmark.h>

#include <string>

#include "xls/model/workbook.h"

namespace {

xls::XLSRef<xls::TXLSWorkbook> NewBook() {
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  if (book->Sheets()->Count() == 0) book->Sheets()->Add();
  return book;
}

// A MERGEDCELLS record of ten bytes can name A1:IV65536; the cost must
// follow the records that exist, not the area's 16.7 million positions.
void BM_MergeWholeSheetThenTouchB2(benchmark::State& state) {
  for (auto _ : state) {
    auto book = NewBook();
    xls::IXLSWorksheet* sheet = book->Sheets()->Item(1);
    sheet->Range(0, 0, xls::MaxRow, xls::MaxCol)->Merge(xls::Variant());
    auto b2 = sheet->Cells()->Item(2, 2);
    benchmark::DoNotOptimize(b2->Value());
    b2->SetValue(xls::Variant::Double(1));
    benchmark::DoNotOptimize(b2->Value());
  }
}
BENCHMARK(BM_MergeWholeSheetThenTouchB2)->Unit(benchmark::kMicrosecond);

// A running balance down a long ledger: =A1+1, =A2+1, ... read from the end.
void BM_FormulaChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto book = NewBook();
    xls::IXLSRange* cells = book->Sheets()->Item(1)->Cells();
    cells->Item(1, 1)->SetValue(xls::Variant::Double(0));
    for (int r = 2; r <= n; ++r) {
      const std::string f = "=A" + std::to_string(r - 1) + "+1";
      cells->Item(r, 1)->SetValue(xls::Variant::Wide(std::u16string(f.begin(), f.end())));
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(cells->Item(n, 1)->Value());
  }
}
BENCHMARK(BM_FormulaChain)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
