// The formula evaluator's cost per formula: a column of numeric formulas
// (arithmetic, comparisons, IF, the aggregates over a small area, error
// values caught by IFERROR and ISERROR) evaluated afresh, read through the
// workbook's own cell source as a formula referring to them would. Numbers
// must cost no heap allocation: the benchmark counts them and fails when a
// formula's evaluation makes one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "xls/model/workbook.h"

namespace {
std::atomic<size_t> g_allocations{0};
}  // namespace

// The counting allocator hands out malloc's memory and takes it back with
// free, which the compiler cannot see match through the operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr const char* kFormulas[] = {
    "=A{r}*2+1",
    "=IF(A{r}>500;A{r}/2;-A{r})",
    "=SUM(A{r}:A{s})+MAX(A{r}:A{s})-MIN(A{r}:A{s})",
    "=AVERAGE(A{r}:A{s})*COUNT(A{r}:A{s})",
    "=IFERROR(A{r}/0;0)+ISERROR(A{r})+(A{r}>=3)",
    "=MOD(A{r};7)^2+SQRT(ABS(A{r}))",
    "=AND(A{r}>1;A{r}<900)+OR(A{r}=5;TRUE())",
};

std::string fill(std::string text, int row) {
  for (const auto& [key, value] : {std::pair<std::string, int>{"{r}", row}, {"{s}", row + 9}}) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, key.size(), std::to_string(value));
    }
  }
  return text;
}

void BM_NumericFormulas(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  if (book->Sheets()->Count() == 0) book->Sheets()->Add();
  xls::IXLSRange* cells = book->Sheets()->Item(1)->Cells();
  constexpr int kKinds = static_cast<int>(std::size(kFormulas));
  for (int r = 1; r <= n + 10; ++r) cells->Item(r, 1)->SetValue(xls::Variant::Double(r * 0.75));
  for (int r = 1; r <= n; ++r) {
    const std::string f = fill(kFormulas[r % kKinds], r);
    cells->Item(r, 2)->SetValue(xls::Variant::Wide(std::u16string(f.begin(), f.end())));
  }
  size_t allocations = 0;
  for (auto _ : state) {
    cells->Item(n + 20, 1)->SetValue(xls::Variant::Double(1));  // every result computed afresh
    const size_t before = g_allocations.load(std::memory_order_relaxed);
    xls::Variant v;
    for (int r = 0; r < n; ++r) {
      book->GetCellValue(1, r, 1, v);
      benchmark::DoNotOptimize(v);
    }
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["formulas"] = n;
  state.counters["allocs_per_formula"] =
      static_cast<double>(allocations) / (static_cast<double>(n) * static_cast<double>(state.iterations()));
  if (allocations != 0) state.SkipWithError("numeric formulas allocated");
}
BENCHMARK(BM_NumericFormulas)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
