// The number functions beyond the engine's first ones: rounding, CEILING
// and FLOOR, powers and logarithms, products, the criteria functions
// (SUMIF, COUNTIF and their multi-range and averaging forms), counting,
// EVEN, ODD, FACT, angles and RAND.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "xls/base/variant.h"
#include "xls/formula/criteria.h"
#include "xls/formula/functions/fn_area.h"
#include "xls/formula/functions_math.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsvalue.h"

namespace xls {
namespace {

constexpr int32_t kAny = 255;

Variant number_result(int32_t error, double value) {
  return error == fn::kNoError ? Variant::Double(value) : Variant::Error(error);
}

template <fn::RoundMode Mode>
Variant round_to(TXLSCallArgs& a) {
  const double value = a.Number(0);
  const double digits = a.Missing(1) ? 0 : a.Number(1);
  if (a.Failed()) return a.Error();
  return Variant::Double(fn::RoundDecimal(value, digits, Mode));
}

Variant Ceiling(TXLSCallArgs& a) {
  const double number = a.Number(0);
  const double significance = a.Number(1);
  if (a.Failed()) return a.Error();
  double out = 0;
  const auto status = fn::Ceiling(number, significance, out);
  return number_result(status, out);
}

Variant Floor(TXLSCallArgs& a) {
  const double number = a.Number(0);
  const double significance = a.Number(1);
  if (a.Failed()) return a.Error();
  double out = 0;
  const auto status = fn::Floor(number, significance, out);
  return number_result(status, out);
}

Variant Power(TXLSCallArgs& a) {
  const double base = a.Number(0);
  const double exponent = a.Number(1);
  if (a.Failed()) return a.Error();
  double out = 0;
  const auto status = fn::Power(base, exponent, out);
  return number_result(status, out);
}

Variant Log(TXLSCallArgs& a) {
  const double number = a.Number(0);
  const double base = a.Missing(1) ? 10 : a.Number(1);
  if (a.Failed()) return a.Error();
  double out = 0;
  const auto status = fn::Log(number, base, out);
  return number_result(status, out);
}

Variant Even(TXLSCallArgs& a) {
  const double number = a.Number(0);
  if (a.Failed()) return a.Error();
  return Variant::Double(fn::Even(number));
}

Variant Odd(TXLSCallArgs& a) {
  const double number = a.Number(0);
  if (a.Failed()) return a.Error();
  return Variant::Double(fn::Odd(number));
}

Variant Fact(TXLSCallArgs& a) {
  const double number = a.Number(0);
  if (a.Failed()) return a.Error();
  double out = 0;
  const auto status = fn::Fact(number, out);
  return number_result(status, out);
}

template <double (*F)(double)>
Variant math1(TXLSCallArgs& a) {
  const double x = a.Number(0);
  if (a.Failed()) return a.Error();
  const double result = F(x);
  return std::isfinite(result) ? Variant::Double(result) : Variant::Error(ecNum);
}

double radians(double x) { return x * (std::numbers::pi / 180.0); }
double degrees(double x) { return x * (180.0 / std::numbers::pi); }
double asin_of(double x) { return std::asin(x); }
double acos_of(double x) { return std::acos(x); }

// ATAN2(x; y): the angle of the point (x, y), as spreadsheets order the
// arguments (the C library takes y first).
Variant Atan2(TXLSCallArgs& a) {
  const double x = a.Number(0);
  const double y = a.Number(1);
  if (a.Failed()) return a.Error();
  if (x == 0 && y == 0) return Variant::Error(ecDiv0);
  return Variant::Double(std::atan2(y, x));
}

Variant Rand(TXLSCallArgs& a) {
  a.SetVolatile();
  static std::mt19937_64 engine{std::random_device{}()};
  return Variant::Double(std::uniform_real_distribution<double>(0.0, 1.0)(engine));
}

// PRODUCT: the numbers of referenced cells, and arguments given directly
// converted as SUM converts them (a text that reads as a number counts).
Variant Product(TXLSCallArgs& a) {
  double product = 1;
  bool seen = false;
  int32_t error = fn::kNoError;
  TXLSArea area;
  Variant value;
  for (int32_t i = 0; i < a.Count() && error == fn::kNoError; ++i) {
    if (a.AreaOrValue(i, area, value)) {
      UsedPart(a, area).Each([&](const Variant& v) {
        if (IsErrorValue(v)) {
          error = static_cast<int32_t>(v.AsInt64());
        } else if (IsNumberValue(v)) {
          product *= v.AsDouble();
          seen = true;
        }
        return error == fn::kNoError;
      });
    } else if (IsErrorValue(value)) {
      error = static_cast<int32_t>(value.AsInt64());
    } else if (value.Type() == varBoolean) {
      product *= value.AsBool() ? 1 : 0;
      seen = true;
    } else if (value.IsText()) {
      double number = 0;
      if (!TextToNumber(value, number)) {
        error = ecValue;
      } else {
        product *= number;
        seen = true;
      }
    } else if (IsNumberValue(value)) {
      product *= value.AsDouble();
      seen = true;
    }
    if (a.Status() != 1) return Variant();
  }
  if (error != fn::kNoError) return Variant::Error(error);
  return Variant::Double(seen ? product : 0);
}

// SUMPRODUCT: areas of one shape multiplied cell by cell and summed; a cell
// that is not a number counts as 0, an error is the result.
Variant SumProduct(TXLSCallArgs& a) {
  std::vector<TXLSArea> areas;
  std::vector<double> constants;  // arguments that are single values
  TXLSArea area;
  Variant value;
  for (int32_t i = 0; i < a.Count(); ++i) {
    if (a.AreaOrValue(i, area, value)) {
      areas.push_back(area);
    } else {
      if (IsErrorValue(value)) return value;
      double number = 0;
      if (IsNumberValue(value)) {
        number = value.AsDouble();
      } else if (value.IsText() || value.Type() == varBoolean) {
        number = 0;
      } else if (!IsBlankValue(value)) {
        return Variant::Error(ecValue);
      }
      constants.push_back(number);
    }
    if (a.Status() != 1) return Variant();
  }
  if (a.Failed()) return a.Error();
  double factor = 1;
  for (double c : constants) factor *= c;
  if (areas.empty()) return Variant::Double(factor);
  const int32_t rows = areas[0].Rows();
  const int32_t cols = areas[0].Cols();
  for (const TXLSArea& x : areas) {
    if (x.Rows() != rows || x.Cols() != cols || x.Sheets() != 1) return Variant::Error(ecValue);
  }
  // Single values stand for arrays of one element: only areas of one cell
  // go with them.
  if (!constants.empty() && (rows != 1 || cols != 1)) return Variant::Error(ecValue);
  // Past any area's used part its cells are empty and every term is 0.
  int32_t used_rows = rows;
  int32_t used_cols = cols;
  for (const TXLSArea& x : areas) {
    const TXLSArea used = UsedPart(a, x);
    used_rows = std::min(used_rows, used.Rows());
    used_cols = std::min(used_cols, used.Cols());
  }
  double sum = 0;
  for (int32_t r = 0; r < used_rows; ++r) {
    for (int32_t c = 0; c < used_cols; ++c) {
      double term = factor;
      for (const TXLSArea& x : areas) {
        const Variant v = x.Cell(r, c);
        if (a.Status() != 1) return Variant();
        if (IsErrorValue(v)) return v;
        term *= IsNumberValue(v) ? v.AsDouble() : 0;
      }
      sum += term;
    }
  }
  return Variant::Double(sum);
}

// ---- Criteria ----

// The area of `base`'s first cell with the shape of `shape`: a sum or
// average range takes the criteria range's shape whatever its own.
TXLSArea shaped_like(TXLSCallArgs& a, const TXLSArea& base, const TXLSArea& shape) {
  TXLSReference ref = base.Ref();
  ref.sheet2 = ref.sheet1;
  ref.row2 = ref.row1 + shape.Rows() - 1;
  ref.col2 = ref.col1 + shape.Cols() - 1;
  return TXLSArea(&a, ref);
}

// The pairs (range, criterion) of COUNTIFS-style arguments from argument
// `first` on. False with an error latched when they do not pair up or the
// ranges differ in shape.
struct CriteriaSet {
  std::vector<TXLSArea> ranges;
  std::vector<fn::TCriterion> criteria;
};

bool read_criteria(TXLSCallArgs& a, int32_t first, CriteriaSet& set) {
  if ((a.Count() - first) % 2 != 0 || a.Count() - first < 2) {
    a.Fail(ecValue);
    return false;
  }
  for (int32_t i = first; i < a.Count(); i += 2) {
    TXLSArea range = a.Area(i);
    const Variant criterion = a.Value(i + 1);
    if (a.Failed()) return false;
    if (!set.ranges.empty() &&
        (range.Rows() != set.ranges[0].Rows() || range.Cols() != set.ranges[0].Cols())) {
      a.Fail(ecValue);
      return false;
    }
    set.ranges.push_back(range);
    set.criteria.emplace_back(criterion, a.Date1904());
  }
  return true;
}

// Calls f(r, c) for each position of the ranges where every criterion
// holds. False when a cell read failed.
// Only positions before `rows` and `cols` are visited.
template <class F>
bool each_match(TXLSCallArgs& a, const CriteriaSet& set, int32_t rows, int32_t cols, F&& f) {
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      bool all = true;
      for (size_t k = 0; k < set.ranges.size() && all; ++k) {
        all = set.criteria[k].Matches(set.ranges[k].Cell(r, c));
        if (a.Status() != 1) return false;
      }
      if (all && !f(r, c)) return true;
    }
  }
  return true;
}

enum class Gather { kCount, kSum, kAverage };

// The sum, count or mean of `values` (or of the criteria range itself) at
// the matching positions; numbers only, an error among them the result.
Variant gather(TXLSCallArgs& a, const CriteriaSet& set, const TXLSArea* values, Gather what) {
  double sum = 0;
  double count = 0;
  int32_t error = fn::kNoError;
  // Positions past the used part of every range hold empty cells only:
  // they are counted at once, and hold no values to sum.
  const int32_t rows = set.ranges[0].Rows();
  const int32_t cols = set.ranges[0].Cols();
  int32_t used_rows = 0;
  int32_t used_cols = 0;
  for (const TXLSArea& range : set.ranges) {
    const TXLSArea used = UsedPart(a, range);
    used_rows = std::max(used_rows, used.Rows());
    used_cols = std::max(used_cols, used.Cols());
  }
  if (what != Gather::kCount) {
    const TXLSArea used = UsedPart(a, *values);
    used_rows = std::min(rows, used.Rows());
    used_cols = std::min(cols, used.Cols());
  } else {
    bool blanks_match = true;
    for (const fn::TCriterion& criterion : set.criteria)
      blanks_match = blanks_match && criterion.Matches(Variant::Null());
    if (blanks_match) count += double(rows) * cols - double(used_rows) * used_cols;
  }
  const bool ok = each_match(a, set, used_rows, used_cols, [&](int32_t r, int32_t c) {
    if (what == Gather::kCount) {
      ++count;
      return true;
    }
    const Variant v = values->Cell(r, c);
    if (IsErrorValue(v)) {
      error = static_cast<int32_t>(v.AsInt64());
      return false;
    }
    if (IsNumberValue(v)) {
      sum += v.AsDouble();
      ++count;
    }
    return true;
  });
  if (!ok || a.Status() != 1) return Variant();
  if (error != fn::kNoError) return Variant::Error(error);
  switch (what) {
    case Gather::kCount:
      return Variant::Double(count);
    case Gather::kSum:
      return Variant::Double(sum);
    case Gather::kAverage:
      return count == 0 ? Variant::Error(ecDiv0) : Variant::Double(sum / count);
  }
  return Variant();
}

// SUMIF(range; criterion[; sum_range]) and AVERAGEIF, same arguments.
Variant one_criterion(TXLSCallArgs& a, Gather what) {
  const TXLSArea range = a.Area(0);
  const Variant criterion = a.Value(1);
  if (a.Failed()) return a.Error();
  CriteriaSet set;
  set.ranges.push_back(range);
  set.criteria.emplace_back(criterion, a.Date1904());
  TXLSArea values = range;
  if (a.Count() >= 3 && !a.Missing(2)) {
    const TXLSArea given = a.Area(2);
    if (a.Failed()) return a.Error();
    values = shaped_like(a, given, range);
  }
  return gather(a, set, &values, what);
}

Variant SumIf(TXLSCallArgs& a) { return one_criterion(a, Gather::kSum); }
Variant AverageIf(TXLSCallArgs& a) { return one_criterion(a, Gather::kAverage); }

Variant CountIfs(TXLSCallArgs& a) {
  CriteriaSet set;
  if (!read_criteria(a, 0, set)) return a.Error();
  return gather(a, set, nullptr, Gather::kCount);
}

// SUMIFS(sum_range; range1; criterion1; ...) and AVERAGEIFS: the value
// range must have the criteria ranges' shape.
Variant values_ifs(TXLSCallArgs& a, Gather what) {
  TXLSArea values = a.Area(0);
  if (a.Failed()) return a.Error();
  CriteriaSet set;
  if (!read_criteria(a, 1, set)) return a.Error();
  if (values.Rows() != set.ranges[0].Rows() || values.Cols() != set.ranges[0].Cols()) {
    return Variant::Error(ecValue);
  }
  return gather(a, set, &values, what);
}

Variant SumIfs(TXLSCallArgs& a) { return values_ifs(a, Gather::kSum); }
Variant AverageIfs(TXLSCallArgs& a) { return values_ifs(a, Gather::kAverage); }

// COUNTA: cells that are not empty (errors and empty texts count), and
// every argument given directly.
Variant CountA(TXLSCallArgs& a) {
  double count = 0;
  TXLSArea area;
  Variant value;
  for (int32_t i = 0; i < a.Count(); ++i) {
    if (a.AreaOrValue(i, area, value)) {
      UsedPart(a, area).Each([&](const Variant& v) {
        if (!IsBlankValue(v)) ++count;
        return true;
      });
    } else if (!a.Missing(i)) {
      ++count;
    }
    if (a.Status() != 1) return Variant();
  }
  return Variant::Double(count);
}

// COUNTBLANK: empty cells and cells holding the empty text.
Variant CountBlank(TXLSCallArgs& a) {
  const TXLSArea area = a.Area(0);
  if (a.Failed()) return a.Error();
  // Past the used part every cell is empty.
  const TXLSArea used = UsedPart(a, area);
  double count =
      double(area.Rows()) * area.Cols() * area.Sheets() - double(used.Rows()) * used.Cols() * used.Sheets();
  used.Each([&](const Variant& v) {
    std::u16string buffer;
    if (IsBlankValue(v) || (v.IsText() && TextOf(v, buffer).empty())) ++count;
    return true;
  });
  if (a.Status() != 1) return Variant();
  return Variant::Double(count);
}

// clang-format off
constexpr TXLSFunctionDef kMath[] = {
    {  27, round_to<fn::RoundMode::kNearest>,  2, 2,    ffNone},
    {  63, Rand,                               0, 0,    ffVolatile},
    {  97, Atan2,                              2, 2,    ffNone},
    {  98, math1<asin_of>,                     1, 1,    ffNone},
    {  99, math1<acos_of>,                     1, 1,    ffNone},
    { 109, Log,                                1, 2,    ffNone},
    { 169, CountA,                             1, kAny, ffNone},
    { 183, Product,                            1, kAny, ffNone},
    { 184, Fact,                               1, 1,    ffNone},
    { 197, round_to<fn::RoundMode::kDown>,     1, 2,    ffNone},
    { 212, round_to<fn::RoundMode::kUp>,       2, 2,    ffNone},
    { 213, round_to<fn::RoundMode::kDown>,     2, 2,    ffNone},
    { 228, SumProduct,                         1, kAny, ffNone},
    { 279, Even,                               1, 1,    ffNone},
    { 285, Floor,                              2, 2,    ffNone},
    { 288, Ceiling,                            2, 2,    ffNone},
    { 298, Odd,                                1, 1,    ffNone},
    { 337, Power,                              2, 2,    ffNone},
    { 342, math1<radians>,                     1, 1,    ffNone},
    { 343, math1<degrees>,                     1, 1,    ffNone},
    { 345, SumIf,                              2, 3,    ffNone},
    { 346, CountIfs,                            2, 2,    ffNone},
    { 347, CountBlank,                         1, 1,    ffNone},
    {afCountIfs,   CountIfs,                   2, kAny, ffNone},
    {afSumIfs,     SumIfs,                     3, kAny, ffNone},
    {afAverageIf,  AverageIf,                  2, 3,    ffNone},
    {afAverageIfs, AverageIfs,                 3, kAny, ffNone},
};
// clang-format on

}  // namespace

void RegisterMathFunctions(TXLSFunctionTable& table) { table.Add(kMath, std::size(kMath)); }

}  // namespace xls
