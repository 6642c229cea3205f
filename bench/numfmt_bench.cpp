// The number-format engine's throughput: a million values over the twenty
// codes of numfmt_codes.txt (50,000 values each), each code compiled once,
// every value formatted into its own string. bench/numfmt_vs_ssf.sh runs
// the same work through npm ssf (numfmt_ssf.js) side by side; both make the
// values with the same generator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "xls/base/text.h"
#include "xls/numfmt/numfmt.h"

namespace {

using xls::numfmt::TFormatValue;
using xls::numfmt::TNumberFormat;

constexpr int kValuesPerCode = 50000;

std::vector<std::u16string> Codes() {
  std::vector<std::u16string> codes;
  std::ifstream in(HOLLMERE_BENCH_DIR "/numfmt_codes.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) codes.push_back(xls::Utf8ToWide(line));
  return codes;
}

// Half the values small numbers with decimals (-20 to 80), half up to
// 45,000 (dates of this century, with a time of day); the same generator
// as numfmt_ssf.js.
std::vector<double> Values() {
  std::vector<double> values(kValuesPerCode);
  uint32_t state = 12345;
  for (int i = 0; i < kValuesPerCode; ++i) {
    state = state * 1103515245u + 12345u;
    const double u = double(state >> 8) / double(1 << 24);
    values[size_t(i)] = i % 2 == 0 ? u * 100 - 20 : u * 45000;
  }
  return values;
}

void BM_FormatMillionValuesOverTwentyCodes(benchmark::State& state) {
  const std::vector<std::u16string> codes = Codes();
  if (codes.size() != 20) {
    state.SkipWithError("numfmt_codes.txt does not hold twenty codes");
    return;
  }
  const std::vector<double> values = Values();
  std::vector<std::shared_ptr<const TNumberFormat>> formats;
  for (const auto& code : codes) formats.push_back(TNumberFormat::Compile(code));
  size_t chars = 0;
  for (auto _ : state) {
    chars = 0;
    for (const auto& format : formats)
      for (double v : values) chars += format->Format(TFormatValue::Number(v), {}).size();
    benchmark::DoNotOptimize(chars);
  }
  state.counters["values"] = double(formats.size() * values.size());
  state.counters["chars"] = double(chars);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(formats.size() * values.size()));
}
BENCHMARK(BM_FormatMillionValuesOverTwentyCodes)->Unit(benchmark::kMillisecond);

// Compiling, for comparison: what a cache saves per cell.
void BM_CompileTwentyCodes(benchmark::State& state) {
  const std::vector<std::u16string> codes = Codes();
  for (auto _ : state)
    for (const auto& code : codes) benchmark::DoNotOptimize(TNumberFormat::Compile(code));
}
BENCHMARK(BM_CompileTwentyCodes)->Unit(benchmark::kMicrosecond);

}  // namespace
