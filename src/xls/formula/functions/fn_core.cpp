// The functions the engine has always computed: the aggregates COUNT, SUM,
// AVERAGE, MIN and MAX, the logic of IF, AND, OR and NOT, the constants,
// NOW and TODAY, the one-argument math, LOWER and UPPER, and the error tests
// ISERROR, ISNA and ISBLANK.
#include <cmath>
#include <numbers>

#include "xls/base/text.h"
#include "xls/base/variant.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsvalue.h"

namespace xls {
namespace {

// ---- Aggregates ----

enum class Fold { Count, Sum, Average, Min, Max };

// The running state of an aggregate: `acc` starts Empty, "nothing seen".
struct FoldState {
  Fold kind;
  Variant acc;
  int64_t n = 0;  // AVERAGE: the count so far; COUNT: the count
  int32_t error = -1;
};

// One number into the running value. Integers stay integers while they
// fit; a date counts as its serial number (totals of dates are numbers,
// which the cell's own format may show as a date again).
[[gnu::always_inline]] inline void fold_number_of(FoldState& st, const Variant& x) {
  const bool seen = st.acc.IsNumericKind();
  switch (st.kind) {
    case Fold::Count:
      // Counted as a plain number; fold_result makes the value of it.
      ++st.n;
      break;
    case Fold::Sum:
      if (!seen) {
        st.acc = x;
      } else if (!Arithmetic(ArithOp::Add, st.acc, x)) {
        st.error = ecNum;
      }
      break;
    case Fold::Average:
      if (seen) {
        // A running mean: acc * n / (n + 1) + x / (n + 1).
        const Variant next = IntegerValue(st.n + 1);
        Arithmetic(ArithOp::Multiply, st.acc, IntegerValue(st.n));
        st.acc = Variant::Double(st.acc.AsDouble() / next.AsDouble());
        Arithmetic(ArithOp::Add, st.acc, Variant::Double(x.AsDouble() / next.AsDouble()));
        ++st.n;
      } else {
        st.acc = x;
        st.n = 1;
      }
      break;
    // The order of two numbers alone decides: no need for the comparison
    // of every kind of value here.
    case Fold::Min:
      if (!seen || st.acc.AsDouble() > x.AsDouble()) st.acc = x;
      break;
    case Fold::Max:
      if (!seen || st.acc.AsDouble() < x.AsDouble()) st.acc = x;
      break;
  }
}

[[gnu::always_inline]] inline void fold_number(FoldState& st, const Variant& value) {
  if (value.Type() == varDate) {
    fold_number_of(st, Variant::Double(value.AsDouble()));
  } else {
    fold_number_of(st, value);
  }
}

// A cell of a referenced area: numbers count; texts, truth values and
// blanks are passed over; an error value is the result, except for COUNT,
// which passes over it too. Out of line, as is fold_direct: their
// temporaries stay off aggregate's frame, which lies under every cell read
// (a chain of =SUM(A1)+1 cells nests one per link).
[[gnu::noinline]] bool fold_cell(FoldState& st, const Variant& value) {
  if (IsNumberValue(value)) {
    fold_number(st, value);
  } else if (IsErrorValue(value) && st.kind != Fold::Count) {
    st.error = static_cast<int32_t>(value.AsInt64());
  }
  return st.error < 0;
}

// A value given directly rather than read from a referenced cell is
// converted as spreadsheets do: a truth value is 1 or 0 and a text that
// reads as a number is that number (SUM(1;"2") is 3); any other text is
// #VALUE!. COUNT counts only what is a number that way and passes over
// errors and other texts.
[[gnu::noinline]] void fold_direct(FoldState& st, const Variant& value) {
  if (IsErrorValue(value)) {
    if (st.kind != Fold::Count) st.error = static_cast<int32_t>(value.AsInt64());
    return;
  }
  if (value.Type() == varBoolean) {
    fold_number(st, Variant::Integer(value.AsBool() ? 1 : 0));
    return;
  }
  if (value.IsText()) {
    double number = 0;
    if (TextToNumber(value, number)) {
      fold_number(st, Variant::Double(number));
    } else if (st.kind != Fold::Count) {
      st.error = ecValue;
    }
    return;
  }
  if (IsNumberValue(value)) fold_number(st, value);
}

[[gnu::noinline]] Variant fold_result(const FoldState& st) {
  if (st.error >= 0) return Variant::Error(st.error);
  if (st.kind == Fold::Count) return IntegerValue(st.n);
  // The mean of no numbers is a division by zero.
  if (!st.acc.IsNumericKind()) return st.kind == Fold::Average ? Variant::Error(ecDiv0) : Variant::Integer(0);
  return st.acc;
}

// The cells of an area are read into the one Variant that also holds a
// directly given argument, so that the frame under each read is small.
Variant aggregate(TXLSCallArgs& args, Fold kind) {
  FoldState st{kind, Variant()};
  TXLSArea area;
  Variant value;
  for (int32_t i = 0; i < args.Count() && st.error < 0; ++i) {
    if (args.AreaOrValue(i, area, value)) {
      for (int32_t s = 0; s < area.Sheets() && st.error < 0; ++s) {
        for (int32_t r = 0; r < area.Rows() && st.error < 0; ++r) {
          for (int32_t c = 0; c < area.Cols(); ++c) {
            area.Read(r, c, s, value);
            if (args.Status() != 1) return Variant();
            if (!fold_cell(st, value)) break;
          }
        }
      }
    } else if (!args.Missing(i)) {
      fold_direct(st, value);
    }
    if (args.Status() != 1) return Variant();
  }
  return fold_result(st);
}

Variant Count(TXLSCallArgs& a) { return aggregate(a, Fold::Count); }
Variant Sum(TXLSCallArgs& a) { return aggregate(a, Fold::Sum); }
Variant Average(TXLSCallArgs& a) { return aggregate(a, Fold::Average); }
Variant Min(TXLSCallArgs& a) { return aggregate(a, Fold::Min); }
Variant Max(TXLSCallArgs& a) { return aggregate(a, Fold::Max); }

// ---- Logic ----

// IF(condition;then[;else]): without an else, a false condition gives
// FALSE, as in spreadsheets; only the branch taken is evaluated.
Variant If(TXLSCallArgs& a) {
  const bool condition = a.Boolean(0);
  if (a.Failed()) return a.Error();
  if (condition) return a.Missing(1) ? Variant::Integer(0) : a.Value(1);
  if (a.Count() < 3) return Variant::Boolean(false);
  return a.Missing(2) ? Variant::Integer(0) : a.Value(2);
}

// AND and OR: blanks and texts in referenced cells are passed over, a text
// given directly is #VALUE!, anything else counts as a truth value. Without
// any truth value at all the result is #VALUE! (AND over blank cells).
Variant logical(TXLSCallArgs& args, bool is_and) {
  int32_t seen = 0;
  bool acc = is_and;
  int32_t error = -1;
  auto step = [&](const Variant& v, bool direct) {
    if (IsErrorValue(v)) {
      error = static_cast<int32_t>(v.AsInt64());
      return false;
    }
    if (IsBlankValue(v)) return true;
    if (v.IsText()) {
      if (direct) error = ecValue;
      return !direct;
    }
    const bool b = v.Type() == varBoolean ? v.AsBool() : v.AsDouble() != 0;
    acc = is_and ? (acc && b) : (acc || b);
    ++seen;
    return true;
  };
  TXLSArea area;
  Variant value;
  for (int32_t i = 0; i < args.Count() && error < 0; ++i) {
    if (args.AreaOrValue(i, area, value)) {
      area.Each([&](const Variant& v) { return step(v, false); });
    } else if (!args.Missing(i)) {
      step(value, true);
    }
    if (args.Status() != 1) return Variant();
  }
  if (error >= 0) return Variant::Error(error);
  if (seen == 0) return Variant::Error(ecValue);
  return Variant::Boolean(acc);
}

Variant And(TXLSCallArgs& a) { return logical(a, true); }
Variant Or(TXLSCallArgs& a) { return logical(a, false); }

Variant Not(TXLSCallArgs& a) {
  const bool b = a.Boolean(0);
  if (a.Failed()) return a.Error();
  return Variant::Boolean(!b);
}

Variant True(TXLSCallArgs&) { return Variant::Boolean(true); }
Variant False(TXLSCallArgs&) { return Variant::Boolean(false); }
Variant Pi(TXLSCallArgs&) { return Variant::Double(std::numbers::pi); }

// NOW and TODAY in the workbook's date system.
Variant now_or_today(TXLSCallArgs& a, bool date_only) {
  const double serial = LocalNowSerial(date_only);
  return Variant::Date(a.Date1904() ? serial - kDate1904Offset : serial);
}
Variant Now(TXLSCallArgs& a) { return now_or_today(a, false); }
Variant Today(TXLSCallArgs& a) { return now_or_today(a, true); }

// ---- One-argument math ----

// A function of one number; a result that is no finite number (SQRT(-1),
// LN(0)) is #NUM! through the evaluator.
template <double (*F)(double)>
Variant math1(TXLSCallArgs& a) {
  const double x = a.Number(0);
  if (a.Failed()) return a.Error();
  return Variant::Double(F(x));
}

double sin_of(double x) { return std::sin(x); }
double cos_of(double x) { return std::cos(x); }
double tan_of(double x) { return std::tan(x); }
double atan_of(double x) { return std::atan(x); }
double sqrt_of(double x) { return std::sqrt(x); }
double exp_of(double x) { return std::exp(x); }
double abs_of(double x) { return std::fabs(x); }
double int_of(double x) { return std::floor(x); }
// A logarithm of 0 or of a negative number is #NUM!, not -infinity.
double ln_of(double x) { return x > 0 ? std::log(x) : NAN; }
double log10_of(double x) { return x > 0 ? std::log10(x) : NAN; }

Variant Sign(TXLSCallArgs& a) {
  const double x = a.Number(0);
  if (a.Failed()) return a.Error();
  return Variant::Integer(x > 0 ? 1 : (x < 0 ? -1 : 0));
}

// The remainder of a division that takes the divisor's sign, as the
// spreadsheet's MOD does: MOD(-7;3) is 2, MOD(7.5;2) is 1.5 and
// MOD(end-start;1) of two times across midnight is the time between them.
// A zero divisor is #DIV/0!.
Variant Mod(TXLSCallArgs& a) {
  const double dividend = a.Number(0);
  const double divisor = a.Number(1);
  if (a.Failed()) return a.Error();
  if (divisor == 0) return Variant::Error(ecDiv0);
  if (!std::isfinite(dividend) || !std::isfinite(divisor)) return Variant::Error(ecNum);
  double r = std::fmod(dividend, divisor);  // exact, with the dividend's sign
  if (r != 0 && (r < 0) != (divisor < 0)) {
    r += divisor;
    // A remainder a hair below zero would come out as the divisor itself.
    if (r == divisor) r = 0;
  }
  return Variant::Double(r);
}

// ---- Texts ----

Variant Lower(TXLSCallArgs& a) {
  Variant holder;
  const std::u16string_view text = a.TextView(0, holder);
  if (a.Failed()) return a.Error();
  return Variant::Wide(TextLower(text));
}

Variant Upper(TXLSCallArgs& a) {
  Variant holder;
  const std::u16string_view text = a.TextView(0, holder);
  if (a.Failed()) return a.Error();
  return Variant::Wide(TextUpper(text));
}

// ---- Error tests ----

Variant IsError(TXLSCallArgs& a) {
  const Variant v = a.Value(0);
  return Variant::Boolean(IsErrorValue(v));
}

Variant IsNA(TXLSCallArgs& a) {
  const Variant v = a.Value(0);
  return Variant::Boolean(IsErrorValue(v) && v.AsInt64() == ecNA);
}

Variant IsBlank(TXLSCallArgs& a) {
  const Variant v = a.Value(0);
  return Variant::Boolean(IsBlankValue(v));
}

constexpr int32_t kAny = 255;

// clang-format off
constexpr TXLSFunctionDef kCore[] = {
    {  0, Count,            0, kAny, ffNone},
    {  1, If,               2, 3,    ffNone},
    {  2, IsNA,             1, 1,    ffNone},
    {  3, IsError,          1, 1,    ffNone},
    {  4, Sum,              0, kAny, ffNone},
    {  5, Average,          0, kAny, ffNone},
    {  6, Min,              0, kAny, ffNone},
    {  7, Max,              0, kAny, ffNone},
    { 15, math1<sin_of>,    1, 1,    ffNone},
    { 16, math1<cos_of>,    1, 1,    ffNone},
    { 17, math1<tan_of>,    1, 1,    ffNone},
    { 18, math1<atan_of>,   1, 1,    ffNone},
    { 19, Pi,               0, 0,    ffNone},
    { 20, math1<sqrt_of>,   1, 1,    ffNone},
    { 21, math1<exp_of>,    1, 1,    ffNone},
    { 22, math1<ln_of>,     1, 1,    ffNone},
    { 23, math1<log10_of>,  1, 1,    ffNone},
    { 24, math1<abs_of>,    1, 1,    ffNone},
    { 25, math1<int_of>,    1, 1,    ffNone},
    { 26, Sign,             1, 1,    ffNone},
    { 34, True,             0, kAny, ffNone},
    { 35, False,            0, kAny, ffNone},
    { 36, And,              1, kAny, ffNone},
    { 37, Or,               1, kAny, ffNone},
    { 38, Not,              1, 1,    ffNone},
    { 39, Mod,              2, 2,    ffNone},
    { 74, Now,              0, kAny, ffVolatile},
    {112, Lower,            1, 1,    ffNone},
    {113, Upper,            1, 1,    ffNone},
    {129, IsBlank,          1, 1,    ffNone},
    {221, Today,            0, kAny, ffVolatile},
};
// clang-format on

}  // namespace

void RegisterCoreFunctions(TXLSFunctionTable& table) { table.Add(kCore, std::size(kCore)); }

}  // namespace xls
