// Benchmarks of the workbook model on its own: merging a whole sheet and
// then touching a cell inside it, a long chain of formula references, and a
// sheet of everyday formulas (totals over a column, comparisons, texts).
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

// A price list of n rows (a number, a text and a date per row) with a
// formula column beside it: a running comparison, a label built from texts
// and the upper-cased name, and three totals over the whole columns. Every
// formula cell is read once.
void BM_EverydayFormulas(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto book = NewBook();
  xls::IXLSRange* cells = book->Sheets()->Item(1)->Cells();
  auto wide = [](const std::string& s) { return xls::Variant::Wide(std::u16string(s.begin(), s.end())); };
  for (int r = 1; r <= n; ++r) {
    const std::string row = std::to_string(r);
    cells->Item(r, 1)->SetValue(xls::Variant::Double(r * 1.25));
    cells->Item(r, 2)->SetValue(wide("item " + row));
    cells->Item(r, 3)->SetValue(xls::Variant::Date(45000 + r));
    cells->Item(r, 4)->SetValue(wide("=IF(A" + row + ">100;B" + row + "&\" €\";UPPER(B" + row + "))"));
    cells->Item(r, 5)->SetValue(wide("=MOD(A" + row + ";7)+(B" + row + "=\"ITEM 1\")"));
  }
  const std::string last = std::to_string(n);
  cells->Item(n + 1, 1)->SetValue(wide("=SUM(A1:A" + last + ")+COUNT(C1:C" + last + ")"));
  cells->Item(n + 1, 3)->SetValue(wide("=MAX(C1:C" + last + ")-MIN(C1:C" + last + ")"));
  cells->Item(n + 1, 2)->SetValue(wide("=AVERAGE(A1:A" + last + ")"));
  for (auto _ : state) {
    cells->Item(1, 1)->SetValue(xls::Variant::Double(1.25));  // every result computed afresh
    for (int r = 1; r <= n + 1; ++r) {
      for (int c = 1; c <= 5; ++c) benchmark::DoNotOptimize(cells->Item(r, c)->Value());
    }
  }
}
BENCHMARK(BM_EverydayFormulas)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
