// Lookups into a table of 10,000 rows (column A: sorted keys, every key
// twice; column B: texts), through the workbook model as a workbook's
// formulas do them: a key is written to C1 and the formula in D1 read, so
// each iteration is one cell write and one lookup. Sorted searches bisect;
// the exact ones walk the column.
#include <benchmark/benchmark.h>

#include <string>

#include "xls/model/workbook.h"

namespace {

constexpr int kRows = 10000;

xls::Variant Wide(const std::string& s) { return xls::Variant::Wide(std::u16string(s.begin(), s.end())); }

struct Table {
  xls::XLSRef<xls::TXLSWorkbook> book{new xls::TXLSWorkbook()};
  xls::IXLSRange* cells = nullptr;

  explicit Table(const std::string& formula) {
    if (book->Sheets()->Count() == 0) book->Sheets()->Add();
    cells = book->Sheets()->Item(1)->Cells();
    for (int r = 1; r <= kRows; ++r) {
      cells->Item(r, 1)->SetValue(xls::Variant::Double((r - 1) / 2));  // 0 0 1 1 2 2 ...
      cells->Item(r, 2)->SetValue(Wide("item" + std::to_string(r)));
      cells->Item(r, 5)->SetValue(Wide("name" + std::to_string(100000 + r)));  // sorted texts
    }
    cells->Item(1, 4)->SetValue(Wide(formula));
  }

  // One lookup of `key`.
  xls::Variant Lookup(xls::Variant key) {
    cells->Item(1, 3)->SetValue(std::move(key));
    return cells->Item(1, 4)->Value();
  }
};

// The keys spread over the whole table, so every search goes its full way.
double KeyAt(int64_t i) { return static_cast<double>((i * 7919) % (kRows / 2)); }

void BM_VLookupSorted(benchmark::State& state) {
  Table t("=VLOOKUP(C1,A1:B10000,2)");
  // Key 10 stands in rows 21 and 22: a sorted search finds the last.
  if (t.Lookup(xls::Variant::Double(10.5)).TextAsWide() != u"item22")
    state.SkipWithError("wrong lookup result");
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.Lookup(xls::Variant::Double(KeyAt(i++) + 0.5)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VLookupSorted)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void BM_MatchSorted(benchmark::State& state) {
  Table t("=MATCH(C1,A1:A10000,1)");
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.Lookup(xls::Variant::Double(KeyAt(i++))));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchSorted)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void BM_MatchSortedText(benchmark::State& state) {
  Table t("=MATCH(C1,E1:E10000)");
  int64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.Lookup(Wide("name" + std::to_string(100001 + (i++ * 7919) % kRows))));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchSortedText)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// The table's columns given whole (A1:B65536): the search stops at the
// sheet's last used row, so it costs what the 10,000 rows cost.
void BM_VLookupSortedWholeColumn(benchmark::State& state) {
  Table t("=VLOOKUP(C1,A1:B65536,2)");
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.Lookup(xls::Variant::Double(KeyAt(i++) + 0.5)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VLookupSortedWholeColumn)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// An exact search walks the column: on average half of it.
void BM_VLookupExact(benchmark::State& state) {
  Table t("=VLOOKUP(C1,A1:B10000,2,FALSE)");
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.Lookup(xls::Variant::Double(KeyAt(i++))));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VLookupExact)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The write and the read around each lookup, without the lookup.
void BM_WriteAndReadOnly(benchmark::State& state) {
  Table t("=C1");
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.Lookup(xls::Variant::Double(KeyAt(i++))));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteAndReadOnly)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
