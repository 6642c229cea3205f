// The statistics: MEDIAN, LARGE, SMALL, RANK, the variances and standard
// deviations, MODE, and the "A" forms of AVERAGE, MAX and MIN that count
// texts and truth values in references.
#include <vector>

#include "xls/base/variant.h"
#include "xls/formula/functions/fn_area.h"
#include "xls/formula/functions_stats.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsvalue.h"

namespace xls {
namespace {

constexpr int32_t kAny = 255;

enum class Collect {
  kNumbers,     // referenced cells: numbers only
  kEverything,  // referenced cells: texts count 0, truth values 1 or 0
};

// One referenced cell.
bool collect_cell(const Variant& v, Collect how, std::vector<double>& out, int32_t& error) {
  if (IsErrorValue(v)) {
    error = static_cast<int32_t>(v.AsInt64());
    return false;
  }
  if (IsNumberValue(v)) {
    out.push_back(v.AsDouble());
  } else if (how == Collect::kEverything) {
    if (v.Type() == varBoolean) {
      out.push_back(v.AsBool() ? 1 : 0);
    } else if (v.IsText()) {
      out.push_back(0);
    }
  }
  return true;
}

// One argument given directly: converted as SUM converts it (a truth value
// 1 or 0, a text that reads as a number that number, another text
// #VALUE!).
void collect_direct(const Variant& v, std::vector<double>& out, int32_t& error) {
  if (IsErrorValue(v)) {
    error = static_cast<int32_t>(v.AsInt64());
  } else if (IsNumberValue(v)) {
    out.push_back(v.AsDouble());
  } else if (v.Type() == varBoolean) {
    out.push_back(v.AsBool() ? 1 : 0);
  } else if (v.IsText()) {
    double number = 0;
    if (TextToNumber(v, number)) {
      out.push_back(number);
    } else {
      error = ecValue;
    }
  }
}

// The numbers of arguments [first, last). False with the error set when an
// error value was met (or a read failed: `error` stays none then).
bool collect(TXLSCallArgs& a, int32_t first, int32_t last, Collect how, std::vector<double>& out,
             int32_t& error) {
  error = fn::kNoError;
  TXLSArea area;
  Variant value;
  for (int32_t i = first; i < last && error == fn::kNoError; ++i) {
    if (a.AreaOrValue(i, area, value)) {
      UsedPart(a, area).Each([&](const Variant& v) { return collect_cell(v, how, out, error); });
    } else if (!a.Missing(i)) {
      collect_direct(value, out, error);
    }
    if (a.Status() != 1) return false;
  }
  return error == fn::kNoError;
}

Variant result(int32_t error, double value) {
  return error == fn::kNoError ? Variant::Double(value) : Variant::Error(error);
}

Variant Median(TXLSCallArgs& a) {
  std::vector<double> values;
  int32_t error = 0;
  if (!collect(a, 0, a.Count(), Collect::kNumbers, values, error))
    return a.Status() != 1 ? Variant() : result(error, 0);
  double out = 0;
  const auto status = fn::Median(values, out);
  return result(status, out);
}

template <bool Smallest>
Variant kth(TXLSCallArgs& a) {
  std::vector<double> values;
  int32_t error = 0;
  if (!collect(a, 0, 1, Collect::kNumbers, values, error))
    return a.Status() != 1 ? Variant() : result(error, 0);
  const double k = a.Number(1);
  if (a.Failed()) return a.Error();
  double out = 0;
  const auto status = fn::KthLargest(values, k, Smallest, out);
  return result(status, out);
}

// RANK(number; reference[; order]): the reference's numbers only.
Variant Rank(TXLSCallArgs& a) {
  const double number = a.Number(0);
  const TXLSArea area = a.Area(1);
  const bool ascending = !a.Missing(2) && a.Number(2) != 0;
  if (a.Failed()) return a.Error();
  std::vector<double> values;
  int32_t error = fn::kNoError;
  UsedPart(a, area).Each([&](const Variant& v) {
    if (IsNumberValue(v)) values.push_back(v.AsDouble());
    return true;
  });
  if (a.Status() != 1) return Variant();
  double out = 0;
  error = fn::Rank(values, number, ascending, out);
  return result(error, out);
}

template <bool Sample, bool Root>
Variant variance(TXLSCallArgs& a) {
  std::vector<double> values;
  int32_t error = 0;
  if (!collect(a, 0, a.Count(), Collect::kNumbers, values, error))
    return a.Status() != 1 ? Variant() : result(error, 0);
  double out = 0;
  const auto status = fn::Variance(values, Sample, Root, out);
  return result(status, out);
}

Variant Mode(TXLSCallArgs& a) {
  std::vector<double> values;
  int32_t error = 0;
  if (!collect(a, 0, a.Count(), Collect::kNumbers, values, error))
    return a.Status() != 1 ? Variant() : result(error, 0);
  double out = 0;
  const auto status = fn::Mode(values, out);
  return result(status, out);
}

enum class Summary { kAverage, kMax, kMin };

// AVERAGEA, MAXA, MINA.
template <Summary What>
Variant summary_a(TXLSCallArgs& a) {
  std::vector<double> values;
  int32_t error = 0;
  if (!collect(a, 0, a.Count(), Collect::kEverything, values, error)) {
    return a.Status() != 1 ? Variant() : result(error, 0);
  }
  if (values.empty()) return What == Summary::kAverage ? Variant::Error(ecDiv0) : Variant::Double(0);
  double out = values[0];
  double sum = 0;
  for (double v : values) {
    sum += v;
    if (What == Summary::kMax && v > out) out = v;
    if (What == Summary::kMin && v < out) out = v;
  }
  if (What == Summary::kAverage) out = sum / static_cast<double>(values.size());
  return Variant::Double(out);
}

// clang-format off
constexpr TXLSFunctionDef kStat[] = {
    {  12, variance<true, true>,        1, kAny, ffNone},
    {  46, variance<true, false>,       1, kAny, ffNone},
    { 193, variance<false, true>,       1, kAny, ffNone},
    { 194, variance<false, false>,      1, kAny, ffNone},
    { 216, Rank,                        2, 3,    ffNone},
    { 227, Median,                      1, kAny, ffNone},
    { 325, kth<false>,                  2, 2,    ffNone},
    { 326, kth<true>,                   2, 2,    ffNone},
    { 330, Mode,                        1, kAny, ffNone},
    { 361, summary_a<Summary::kAverage>, 1, kAny, ffNone},
    { 362, summary_a<Summary::kMax>,    1, kAny, ffNone},
    { 363, summary_a<Summary::kMin>,    1, kAny, ffNone},
};
// clang-format on

}  // namespace

void RegisterStatFunctions(TXLSFunctionTable& table) { table.Add(kStat, std::size(kStat)); }

}  // namespace xls
