#include "xls/formula/xlscalc.h"

#include <pthread.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <deque>
#include <limits>
#include <numbers>
#include <utility>

#include "xls/base/text.h"
#include "xls/base/xlserror.h"
#include "xls/formula/xlsextern.h"

namespace xls {

namespace {

// Built-in function numbers that the evaluator computes.
enum FunctionNumber : int32_t {
  fnCount = 0,
  fnIf = 1,
  fnSum = 4,
  fnAverage = 5,
  fnMin = 6,
  fnMax = 7,
  fnSin = 15,
  fnCos = 16,
  fnTan = 17,
  fnAtan = 18,
  fnPi = 19,
  fnSqrt = 20,
  fnExp = 21,
  fnLn = 22,
  fnLog10 = 23,
  fnAbs = 24,
  fnInt = 25,
  fnSign = 26,
  fnTrue = 34,
  fnFalse = 35,
  fnAnd = 36,
  fnOr = 37,
  fnNot = 38,
  fnMod = 39,
  fnNow = 74,
  fnLower = 112,
  fnUpper = 113,
  fnIsBlank = 129,
  fnToday = 221,
};

constexpr const char* kInvalidOperation = "Invalid floating point operation";
constexpr const char* kOverflow = "Floating point overflow";
constexpr const char* kZeroDivide = "Floating point division by zero";

// The serial number of 1970-01-01 in the date system (days since
// 1899-12-30).
constexpr int64_t kUnixEpochSerial = 25569;

bool is_blank(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
bool is_date(const Variant& v) { return v.Type() == varDate; }

// A whole-number result: a 32-bit integer when it fits, else a double.
Variant integer_result(int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    return Variant::Integer(static_cast<int32_t>(value));
  }
  return Variant::Double(static_cast<double>(value));
}

// Floating-point arithmetic does not trap here; where the operation would
// have raised (an overflow, or a NaN out of ordinary operands) the result is
// checked and the failure raised as an XLSError.
double checked_result(double result, double a, double b) {
  if (!std::isfinite(result) && std::isfinite(a) && std::isfinite(b)) {
    throw XLSError(std::isnan(result) ? kInvalidOperation : kOverflow);
  }
  return result;
}

// One-argument math: a NaN out of a number is a domain error, an infinity
// out of a finite number a pole (LOG10 of 0) or an overflow.
double checked_math(double result, double arg, const char* pole_message) {
  if (std::isnan(result) && !std::isnan(arg)) throw XLSError(kInvalidOperation);
  if (std::isinf(result) && std::isfinite(arg)) throw XLSError(pole_message);
  return result;
}

enum class ArithOp { Add, Subtract, Multiply };

// left := left op right for two numbers (integers, doubles, currencies,
// dates). Integers stay integers while the result fits 32 bits; a date plus
// or minus a number stays a date, a date minus a date is a double.
void arithmetic(ArithOp op, Variant& left, const Variant& right) {
  const bool left_date = is_date(left);
  const bool right_date = is_date(right);
  if (left.IsIntegerKind() && right.IsIntegerKind()) {
    const int64_t a = left.AsInt64();
    const int64_t b = right.AsInt64();
    int64_t r = 0;
    bool overflow = false;
    switch (op) {
      case ArithOp::Add:
        overflow = __builtin_add_overflow(a, b, &r);
        break;
      case ArithOp::Subtract:
        overflow = __builtin_sub_overflow(a, b, &r);
        break;
      case ArithOp::Multiply:
        overflow = __builtin_mul_overflow(a, b, &r);
        break;
    }
    if (!overflow) {
      left = integer_result(r);
      return;
    }
  }
  const double a = left.AsDouble();
  const double b = right.AsDouble();
  double r = 0;
  switch (op) {
    case ArithOp::Add:
      r = a + b;
      break;
    case ArithOp::Subtract:
      r = a - b;
      break;
    case ArithOp::Multiply:
      r = a * b;
      break;
  }
  checked_result(r, a, b);
  bool date = false;
  if (op == ArithOp::Add) date = left_date || right_date;
  if (op == ArithOp::Subtract) date = left_date != right_date;
  left = date ? Variant::Date(r) : Variant::Double(r);
}

// The guarded division: any failure is status 7. Always a double.
int32_t divide(Variant& left, const Variant& right) {
  const double a = left.AsDouble();
  const double b = right.AsDouble();
  if (b == 0) return csDivision;
  const double r = a / b;
  if (!std::isfinite(r) && std::isfinite(a)) return csDivision;
  left = Variant::Double(r);
  return csOk;
}

void power(Variant& left, const Variant& right) {
  const double a = left.AsDouble();
  const double b = right.AsDouble();
  if (a == 0 && b < 0) throw XLSError(kZeroDivide);
  left = Variant::Double(checked_result(std::pow(a, b), a, b));
}

void negate(Variant& v) {
  if (v.IsIntegerKind()) {
    const int64_t x = v.AsInt64();
    v = x == std::numeric_limits<int64_t>::min() ? Variant::Double(-static_cast<double>(x))
                                                 : integer_result(-x);
  } else if (v.Type() == varCurrency && v.AsInt64() != std::numeric_limits<int64_t>::min()) {
    v = Variant::Currency(-v.AsInt64());
  } else if (is_date(v)) {
    v = Variant::Date(-v.AsDouble());
  } else {
    v = Variant::Double(-v.AsDouble());
  }
}

// -1, 0 or 1 for two numbers (integers exactly, anything else as doubles).
int compare_numbers(const Variant& a, const Variant& b) {
  if (a.IsIntegerKind() && b.IsIntegerKind()) {
    const int64_t x = a.AsInt64();
    const int64_t y = b.AsInt64();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const double x = a.AsDouble();
  const double y = b.AsDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The 8-bit form of a text value, for reading numbers and the words TRUE
// and FALSE out of it (a character the code page lacks becomes "?", which
// no number or word holds).
std::string ansi_text(const Variant& v) {
  return v.Type() == varOleStr ? WideToAnsi(v.WideText()) : v.AnsiText();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as text: optional sign, digits with `separator` as the
// decimal point, optional exponent, an optional percent sign, blanks around
// it; no thousands separators.
bool parse_decimal(std::string_view s, char separator, double& out) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  std::string plain;  // the number in the form from_chars reads
  size_t i = b;
  if (i < e && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') plain += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < e && is_digit(s[i])) plain += s[i++], ++digits;
  if (i < e && s[i] == separator) {
    plain += '.';
    ++i;
    while (i < e && is_digit(s[i])) plain += s[i++], ++digits;
  }
  if (digits == 0) return false;
  if (i < e && (s[i] == 'e' || s[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < e && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    size_t exponent_digits = 0;
    while (i < e && is_digit(s[i])) plain += s[i++], ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // A percent sign makes a hundredth of the number ("50%" is 0.5), as
  // spreadsheets read it.
  const bool percent = i < e && s[i] == '%';
  if (percent) ++i;
  if (i != e) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size()) return false;
  out = percent ? value / 100 : value;
  return true;
}

// The current local date and time as a date serial; `date_only` drops the
// time of day.
double local_now_serial(bool date_only) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const sys_days day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  const double serial = static_cast<double>(day.time_since_epoch().count() + kUnixEpochSerial);
  if (date_only) return serial;
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                         static_cast<double>(ms < 0 ? ms + 1000 : ms) / 1000.0;
  return serial + seconds / 86400.0;
}

// Parentheses around a fold's argument are looked through.
const TXLSSyntaxItem* strip_parens(const TXLSSyntaxItem* node) {
  while (node != nullptr && node->Kind == nkParen) node = node->Item(1);
  return node;
}

// One step of COUNT, SUM, AVERAGE, MIN or MAX: a number or a date (the
// number it is) moves the running value `acc` (and, for AVERAGE, the count
// `n`); texts, truth values and blanks are passed over, and an error value
// fails the function. Both start Empty, which counts as "nothing seen yet".
int32_t aggregate_step(int32_t code, Variant& acc, Variant& n, const Variant& value) {
  if (!value.IsNumericKind()) {
    if (value.Type() == varError) return code == fnCount ? csOk : csConversion;
    if (!is_date(value)) return csOk;
  }
  // A date counts as its serial number: totals of dates are numbers, which
  // the cell's own format may show as a date again.
  const Variant serial = is_date(value) ? Variant::Double(value.AsDouble()) : Variant();
  const Variant& x = is_date(value) ? serial : value;
  const bool numeric = acc.IsNumericKind();
  switch (code) {
    case fnCount:
      if (numeric) {
        arithmetic(ArithOp::Add, acc, Variant::Integer(1));
      } else {
        acc = Variant::Integer(1);
      }
      break;
    case fnSum:
      if (numeric) {
        arithmetic(ArithOp::Add, acc, x);
      } else {
        acc = x;
      }
      break;
    case fnAverage:
      if (numeric) {
        // A running mean: acc * n / (n + 1) + x / (n + 1).
        Variant next = n;
        arithmetic(ArithOp::Add, next, Variant::Integer(1));
        arithmetic(ArithOp::Multiply, acc, n);
        acc = Variant::Double(acc.AsDouble() / next.AsDouble());
        arithmetic(ArithOp::Add, acc, Variant::Double(x.AsDouble() / next.AsDouble()));
        n = std::move(next);
      } else {
        acc = x;
        n = Variant::Integer(1);
      }
      break;
    case fnMin:
      if (!numeric || compare_numbers(acc, x) > 0) acc = x;
      break;
    case fnMax:
      if (!numeric || compare_numbers(acc, x) < 0) acc = x;
      break;
    default:
      return csNotImplemented;
  }
  return csOk;
}

// One step of AND or OR: blanks and texts (which only referenced cells
// deliver here, see direct_argument) are passed over; anything else counts
// as a truth value and is combined with the running value once there is
// one.
int32_t logical_step(int32_t code, Variant& acc, const Variant& x) {
  if (is_blank(x) || x.IsText()) return csOk;
  Variant b = x;
  const int32_t status = TXLSCalculator::Coerce(b, rtBoolean);
  if (status != csOk) return status;
  if (acc.Type() != varBoolean) {
    acc = std::move(b);
  } else if (code == fnAnd) {
    acc = Variant::Boolean(acc.AsBool() && b.AsBool());
  } else {
    acc = Variant::Boolean(acc.AsBool() || b.AsBool());
  }
  return csOk;
}

// The classes of values a comparison orders, lowest first: any number
// (or date) is less than any text, any text less than any truth value.
// ccNone is a value of no class (an error value, an array).
enum CompareClass { ccBlank, ccNumber, ccText, ccBoolean, ccNone };

CompareClass compare_class(const Variant& v) {
  if (is_blank(v)) return ccBlank;
  if (v.IsNumericKind() || is_date(v)) return ccNumber;
  if (v.IsText()) return ccText;
  if (v.Type() == varBoolean) return ccBoolean;
  return ccNone;
}

// Numbers as spreadsheets compare them: equal when they differ by no more
// than a few units in the last of their 15 significant digits, so that the
// rounding of binary fractions does not show (0.1+0.2=0.3 is TRUE).
int compare_numbers_approx(const Variant& a, const Variant& b) {
  if (a.IsIntegerKind() && b.IsIntegerKind()) return compare_numbers(a, b);
  const double x = a.AsDouble();
  const double y = b.AsDouble();
  if (x == y) return 0;
  constexpr double kRelative = 0x1p-48;  // about 3.6e-15
  if (std::fabs(x - y) <= std::fmax(std::fabs(x), std::fabs(y)) * kRelative) return 0;
  return x < y ? -1 : 1;
}

// The text of a text value as UTF-16; `buffer` holds an 8-bit text's
// conversion.
std::u16string_view wide_view(const Variant& v, std::u16string& buffer) {
  if (v.Type() == varOleStr) return v.WideText();
  buffer = AnsiToWide(v.AnsiText());
  return buffer;
}

// left := left & right for two texts. The engine's texts are wide, as the
// cells hold them, so nothing is lost on the way.
int32_t concatenate(Variant& left, const Variant& right) {
  std::u16string left_buffer, right_buffer;
  const std::u16string_view l = wide_view(left, left_buffer);
  const std::u16string_view r = wide_view(right, right_buffer);
  if (l.empty() && r.empty()) {
    left = Variant::Wide(std::u16string_view());
    return csOk;
  }
  const SharedText* joined = SharedText::Make(l, r);
  left = Variant::WideShared(joined);
  joined->Release();  // the Variant holds its own reference
  return csOk;
}

// The order of two values as spreadsheets compare them: a blank is 0
// against a number, the empty text against a text and FALSE against a truth
// value (and equals another blank); numbers compare by value, equal when
// they agree to the last bits (0.1+0.2=0.3), texts without regard to case
// and with accented letters beside their plain ones, FALSE before TRUE;
// values of different classes by their
// class. -2 when either value has no class, which fails the comparison.
int compare_values(const Variant& left, const Variant& right) {
  CompareClass a = compare_class(left);
  CompareClass b = compare_class(right);
  if (a == ccNone || b == ccNone) return -2;
  if (a == ccBlank && b == ccBlank) return 0;
  const Variant zero = Variant::Integer(0);
  const Variant* x = &left;
  const Variant* y = &right;
  if (a == ccBlank) a = b, x = &zero;
  if (b == ccBlank) b = a, y = &zero;
  if (a != b) return a < b ? -1 : 1;
  switch (a) {
    case ccNumber:
      return compare_numbers_approx(*x, *y);
    case ccText: {
      // A blank side is the empty text.
      std::u16string left_buffer, right_buffer;
      const std::u16string_view l = x == &zero ? std::u16string_view() : wide_view(*x, left_buffer);
      const std::u16string_view r = y == &zero ? std::u16string_view() : wide_view(*y, right_buffer);
      return CollateIgnoreCase(l, r);
    }
    default:  // ccBoolean; a blank side is FALSE (the integer 0 reads false)
      return static_cast<int>(x->AsBool()) - static_cast<int>(y->AsBool());
  }
}

// The comparison of `left` with `right` for one of the comparison kinds;
// status 15 for a value of no class.
int32_t compare(int32_t kind, Variant& left, const Variant& right) {
  const int order = compare_values(left, right);
  if (order == -2) return csConversion;
  bool result = false;
  switch (kind) {
    case nkEqual:
      result = order == 0;
      break;
    case nkNotEqual:
      result = order != 0;
      break;
    case nkGreater:
      result = order > 0;
      break;
    case nkLess:
      result = order < 0;
      break;
    case nkGreaterEqual:
      result = order >= 0;
      break;
    default:  // nkLessEqual
      result = order <= 0;
      break;
  }
  left = Variant::Boolean(result);
  return csOk;
}

// A value given to a fold directly rather than read from a referenced cell
// is converted as spreadsheets do: for COUNT, SUM, AVERAGE, MIN and MAX a
// truth value is the number 1 or 0 and a text that reads as a number is that
// number (SUM(1;"2") is 3); any other text fails them (#VALUE!) but COUNT,
// which passes over it. AND and OR take a truth value or a number, and a
// text given directly fails them. Blanks and texts in referenced cells are
// passed over by every fold (aggregate_step, logical_step).
[[gnu::noinline]] int32_t direct_argument(int32_t code, Variant& x) {
  if (code == fnAnd || code == fnOr) return x.IsText() ? csConversion : csOk;
  if (x.Type() == varBoolean) {
    x = Variant::Integer(x.AsBool() ? 1 : 0);
  } else if (x.IsText()) {
    const int32_t status = TXLSCalculator::Coerce(x, rtNumber);
    if (status != csOk) {
      if (code != fnCount) return status;
      x = Variant::Null();
    }
  }
  return csOk;
}

// One step of a fold, by function.
[[gnu::noinline]] int32_t fold_step(int32_t code, Variant& acc, Variant& n, const Variant& x) {
  if (code == fnAnd || code == fnOr) return logical_step(code, acc, x);
  return aggregate_step(code, acc, n, x);
}

void set_null(Variant& v) { v = Variant::Null(); }

// COUNT passes over error values, as spreadsheets count: a cell that holds
// an error value, and a cell or an argument that fails as #DIV/0! or
// #VALUE! would (status 7 or 15), is not counted and does not fail the
// count. Every other function fails with it.
bool counts_past(int32_t code, int32_t status) {
  return code == fnCount && (status == csDivision || status == csConversion || status == csErrorValue);
}

// The result of a fold: an aggregate as a number (0 when it saw no numeric
// value, which fails AVERAGE), AND and OR as the running truth value.
[[gnu::noinline]] int32_t fold_result(int32_t code, Variant& acc, Variant& out) {
  if (acc.IsEmpty()) set_null(acc);
  out = std::move(acc);
  // AND and OR that saw no truth value at all fail, as in spreadsheets
  // (AND over blank cells is #VALUE!).
  if (code == fnAnd || code == fnOr) return out.Type() == varBoolean ? csOk : csConversion;
  // The mean of no numbers is a division by zero (#DIV/0!).
  if (code == fnAverage && !out.IsNumericKind()) return csDivision;
  return TXLSCalculator::Coerce(out, rtNumber);
}

// Unary minus negates; percent divides by the integer 100 (a double);
// unary plus only converted its operand to a number.
[[gnu::noinline]] void apply_unary(int32_t kind, Variant& v) {
  if (kind == nkMinus) {
    negate(v);
  } else if (kind == nkPercent) {
    v = Variant::Double(v.AsDouble() / 100);
  }
}

// left := left op right for the two-operand kinds.
[[gnu::noinline]] int32_t apply_binary(int32_t kind, Variant& left, const Variant& right) {
  switch (kind) {
    case nkAdd:
      arithmetic(ArithOp::Add, left, right);
      return csOk;
    case nkSubtract:
      arithmetic(ArithOp::Subtract, left, right);
      return csOk;
    case nkMultiply:
      arithmetic(ArithOp::Multiply, left, right);
      return csOk;
    case nkDivide:
      return divide(left, right);
    case nkPower:
      power(left, right);
      return csOk;
    case nkConcat:
      return concatenate(left, right);
    default:  // the comparisons
      return compare(kind, left, right);
  }
}

// PI, TRUE, FALSE, NOW and TODAY; their argument count is not looked at.
[[gnu::noinline]] int32_t function_constant(int32_t code, Variant& out) {
  switch (code) {
    case fnPi:
      out = Variant::Double(std::numbers::pi);
      break;
    case fnTrue:
      out = Variant::Boolean(true);
      break;
    case fnFalse:
      out = Variant::Boolean(false);
      break;
    case fnNow:
      out = Variant::Date(local_now_serial(false));
      break;
    default:
      out = Variant::Date(local_now_serial(true));
      break;  // fnToday
  }
  return csOk;
}

// The functions of one argument, given the argument converted as each asks.
[[gnu::noinline]] int32_t apply_one_argument(int32_t code, Variant& out) {
  const double x = out.AsDouble();
  switch (code) {
    case fnSin:
      out = Variant::Double(checked_math(std::sin(x), x, kInvalidOperation));
      break;
    case fnCos:
      out = Variant::Double(checked_math(std::cos(x), x, kInvalidOperation));
      break;
    case fnTan:
      out = Variant::Double(checked_math(std::tan(x), x, kInvalidOperation));
      break;
    case fnAtan:
      out = Variant::Double(checked_math(std::atan(x), x, kInvalidOperation));
      break;
    case fnSqrt:
      out = Variant::Double(checked_math(std::sqrt(x), x, kInvalidOperation));
      break;
    case fnLog10:
      out = Variant::Double(checked_math(std::log10(x), x, kZeroDivide));
      break;
    case fnAbs:
      out = Variant::Double(std::fabs(x));
      break;
    case fnSign:  // of any number, a date included
      out = Variant::Integer(x > 0 ? 1 : (x < 0 ? -1 : 0));
      break;
    case fnNot:
      out = Variant::Boolean(!out.AsBool());
      break;
    case fnLower:
    case fnUpper: {
      std::u16string buffer;
      const std::u16string_view text = wide_view(out, buffer);
      out = Variant::Wide(code == fnUpper ? TextUpper(text) : TextLower(text));
      break;
    }
    case fnIsBlank:
      out = Variant::Boolean(is_blank(out));
      break;
    default:
      return csNotImplemented;  // EXP, LN, INT: argument checked, not computed
  }
  return csOk;
}

// The remainder of a division that takes the divisor's sign, as the
// spreadsheet's MOD does: MOD(-7;3) is 2, MOD(7.5;2) is 1.5 and
// MOD(end-start;1) of two times across midnight is the time between them.
// A zero divisor, or operands too large for a remainder to mean anything,
// are status 7.
[[gnu::noinline]] int32_t apply_mod(double dividend, double divisor, Variant& out) {
  if (divisor == 0 || !std::isfinite(dividend) || !std::isfinite(divisor)) return csDivision;
  double r = std::fmod(dividend, divisor);  // exact, with the dividend's sign
  if (r != 0 && (r < 0) != (divisor < 0)) {
    r += divisor;
    // A remainder a hair below zero would come out as the divisor itself.
    if (r == divisor) r = 0;
  }
  out = Variant::Double(r);
  return csOk;
}

}  // namespace

// ---- Keeping the recursion light ----
//
// A formula that refers to a formula cell re-enters Evaluate through the
// workbook's cell read, so a chain of formula cells is a chain of native
// frames: per link Evaluate, the nodes down to the reference, and the
// workbook's own frames. So that chains of thousands of cells fit the stack,
// also in unoptimised, instrumented builds, the frames on that way are kept
// small: eval_node evaluates operands and reads single cells itself instead
// of through helpers, no frame on the way holds a Variant (values that must
// survive a nested evaluation, such as an operator's right operand or an
// aggregate's running value, live in the calculator's operand store), and
// the work that needs temporaries is done in leaf functions after the
// nested evaluation has returned.

namespace {

// The depth limits are chosen so that their chains fit an 8 MB stack, but
// the frames of the cell callback belong to the workbook and the frame sizes
// to the build, so Evaluate and every kStackCheckInterval-th node also look
// at the stack itself and give up while kStackReserve bytes are left: no
// chain or tree of any shape can run the thread out of stack.
constexpr uintptr_t kStackReserve = 256 * 1024;
constexpr int32_t kStackCheckInterval = 32;

// This thread's stack as the system describes it; empty when it cannot say.
struct StackBounds {
  uintptr_t low = 0;
  uintptr_t high = 0;
};

const StackBounds& thread_stack() {
  thread_local const StackBounds bounds = [] {
    StackBounds b;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        b.low = reinterpret_cast<uintptr_t>(addr);
        b.high = b.low + size;
      }
      pthread_attr_destroy(&attr);
    }
    return b;
  }();
  return bounds;
}

// The stack grows downwards on every platform this runs on. A frame outside
// the described stack (a stack of the program's own making) is not judged.
[[gnu::noinline]] bool stack_nearly_exhausted() {
  const StackBounds& stack = thread_stack();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here >= stack.low && here < stack.high && here - stack.low < kStackReserve;
}

// The type the left operand of a two-operand kind is evaluated as.
int32_t left_operand_type(int32_t kind) {
  if (kind == nkConcat) return rtText;
  if (kind >= nkEqual && kind <= nkLessEqual) return rtAsIs;  // both sides as they come
  return rtNumber;
}

// Keeps the result of a formula in its cache. A formula's value is never
// blank: one that comes to a blank cell (=A1 with A1 empty, =IF(1;A1;2))
// is 0, as spreadsheets show it.
[[gnu::noinline]] void store_result(TXLSCompiledFormula& formula, int32_t change_stamp, int32_t status,
                                    Variant& out) {
  if (status == csOk) {
    if (is_blank(out)) out = Variant::Double(0);
    formula.CachedValue = out;
    formula.CacheStamp = change_stamp;
  } else {
    formula.CacheStamp = 0;
    formula.CachedValue = Variant::Null();
  }
}

}  // namespace

// Values pushed in a scope are dropped when it ends, however it ends. The
// store is a deque, so a reference to a pushed value stays valid while more
// values are pushed above it.
class TXLSCalculator::OperandScope {
 public:
  explicit OperandScope(TXLSCalculator& calc) : operands_(calc.operands_), base_(calc.operands_.size()) {}
  ~OperandScope() {
    while (operands_.size() > base_) operands_.pop_back();
  }
  OperandScope(const OperandScope&) = delete;
  OperandScope& operator=(const OperandScope&) = delete;

  Variant& Push() { return operands_.emplace_back(); }  // Empty

 private:
  std::deque<Variant>& operands_;
  size_t base_;
};

// Marks a formula as being evaluated and counts the nesting. When it ends,
// also through an XLSError, the formula's Busy mark is cleared and the node
// depth is back where it was when the formula was entered.
class TXLSCalculator::EvaluationMark {
 public:
  EvaluationMark(TXLSCalculator& calc, TXLSCompiledFormula& formula, int32_t row, int32_t col)
      : calc_(calc),
        formula_(formula),
        node_depth_(calc.node_depth_),
        origin_row_(calc.origin_row_),
        origin_col_(calc.origin_col_) {
    formula_.Busy = true;
    ++calc_.evaluate_depth_;
    calc_.origin_row_ = row;
    calc_.origin_col_ = col;
  }
  ~EvaluationMark() {
    formula_.Busy = false;
    --calc_.evaluate_depth_;
    calc_.node_depth_ = node_depth_;
    calc_.origin_row_ = origin_row_;
    calc_.origin_col_ = origin_col_;
  }
  EvaluationMark(const EvaluationMark&) = delete;
  EvaluationMark& operator=(const EvaluationMark&) = delete;

 private:
  TXLSCalculator& calc_;
  TXLSCompiledFormula& formula_;
  int32_t node_depth_;
  int32_t origin_row_;  // the cell of the formula this one was entered from
  int32_t origin_col_;
};

TXLSCalculator::TXLSCalculator(TXLSExternSheet* extern_sheets, TXLSCellValueFunc cell_value, void* owner)
    : parser_(std::make_unique<TXLSFormula>()),
      extern_sheets_(extern_sheets),
      cell_value_(cell_value),
      owner_(owner) {
  parser_->ExternSheets = extern_sheets;
}

TXLSCalculator::~TXLSCalculator() = default;

void TXLSCalculator::SetExternSheets(TXLSExternSheet* extern_sheets) {
  extern_sheets_ = extern_sheets;
  parser_->ExternSheets = extern_sheets;
}

std::unique_ptr<TXLSCompiledFormula> TXLSCalculator::CompileTokens(const TXLSBlob& body, size_t offset,
                                                                   uint16_t version,
                                                                   const TXLSCellPosition* base) {
  std::unique_ptr<TXLSSyntaxItem> root = parser_->DecodeTokens(body, offset, version, base);
  if (!root) return nullptr;
  return std::make_unique<TXLSCompiledFormula>(std::move(root));
}

std::unique_ptr<TXLSCompiledFormula> TXLSCalculator::CompileText(std::u16string_view text) {
  std::unique_ptr<TXLSSyntaxItem> root = parser_->ParseText(text);
  if (!root) return nullptr;
  return std::make_unique<TXLSCompiledFormula>(std::move(root));
}

std::u16string TXLSCalculator::FormulaText(const TXLSCompiledFormula& formula) const {
  return parser_->FormulaText(formula);
}

int32_t TXLSCalculator::Evaluate(int32_t sheet_index, int32_t row, int32_t col, TXLSCompiledFormula& formula,
                                 int32_t change_stamp, Variant& out) {
  if (formula.Busy) return csCircular;
  if (change_stamp != 0 && formula.CacheStamp == change_stamp) {
    out = formula.CachedValue;
    return csOk;
  }
  if (formula.HasStoredResult) return evaluate_or_stored(sheet_index, row, col, formula, change_stamp, out);
  if (evaluate_depth_ >= kMaxEvaluateDepth || stack_nearly_exhausted()) return csTooDeep;
  const EvaluationMark mark(*this, formula, row, col);
  const int32_t status = eval_node_here(sheet_index, formula.Root.get(), rtAsIs, out);
  store_result(formula, change_stamp, status, out);
  return status;
}

// A formula read with its stored result, evaluated for the first time. In
// the workbook as it was read the stored result stands in wherever the
// engine has no value; after a change it no longer counts and goes.
[[gnu::noinline]] int32_t TXLSCalculator::evaluate_or_stored(int32_t sheet_index, int32_t row, int32_t col,
                                                             TXLSCompiledFormula& formula,
                                                             int32_t change_stamp, Variant& out) {
  if (stored_stamp_ == 0 || change_stamp != stored_stamp_) {
    formula.HasStoredResult = false;
    formula.CachedValue = Variant::Null();
    return Evaluate(sheet_index, row, col, formula, change_stamp, out);
  }
  int32_t status = csTooDeep;
  // Too deep for the stack: the link gives its stored result, and the
  // formulas waiting on it compute from that.
  if (evaluate_depth_ < kMaxEvaluateDepth && !stack_nearly_exhausted()) {
    try {
      const EvaluationMark mark(*this, formula, row, col);
      status = eval_node(sheet_index, formula.Root.get(), rtAsIs, out);
    } catch (const XLSError&) {
      status = csBadNode;  // a failure that would abandon the read
    }
  }
  if (status != csOk || out.IsNull() || out.IsEmpty()) out = formula.CachedValue;
  formula.HasStoredResult = false;
  formula.CachedValue = out;
  formula.CacheStamp = change_stamp;
  return csOk;
}

int32_t TXLSCalculator::EvaluateNode(int32_t sheet_index, const TXLSSyntaxItem* node, int32_t requested,
                                     Variant& out) {
  // eval_node counts its depth without a guard of its own (to keep its frame
  // small); an XLSError passing through here puts the count back.
  struct Restore {
    int32_t& depth;
    int32_t saved;
    ~Restore() { depth = saved; }
  } restore{node_depth_, node_depth_};
  return eval_node(sheet_index, node, requested, out);
}

[[gnu::always_inline]] inline int32_t TXLSCalculator::eval_node_here(int32_t sheet_index,
                                                                     const TXLSSyntaxItem* node,
                                                                     int32_t requested, Variant& out) {
  if (node == nullptr) return csBadNode;
  if (node_depth_ >= kMaxNodeDepth) return csTooDeep;
  if (node_depth_ % kStackCheckInterval == 0 && stack_nearly_exhausted()) return csTooDeep;
  ++node_depth_;
  int32_t status = csBadNode;
  switch (node->Kind) {
    case nkReference: {
      const TXLSRangeItem* range = node->Range.get();
      if (range != nullptr && range->RefKind == rkCell && range->Row1 == range->Row2 &&
          range->Col1 == range->Col2) {
        status = cell_value_ != nullptr ? cell_value_(owner_, sheet_index, range->Row1, out, range->Col1)
                                        : csNoReference;
      } else {
        status = eval_reference(sheet_index, *node, out);
      }
      break;
    }
    case nkNumber:
    case nkString:
      status = eval_constant(*node, out);
      break;
    case nkParen:
      status = eval_node(sheet_index, node->Item(1), requested, out);
      break;
    case nkMinus:
    case nkPlus:
    case nkPercent:
      status = eval_node(sheet_index, node->Item(1), rtNumber, out);
      if (status == csOk) apply_unary(node->Kind, out);
      break;
    case nkMultiply:
    case nkDivide:
    case nkAdd:
    case nkSubtract:
    case nkPower:
    case nkConcat:
    case nkEqual:
    case nkNotEqual:
    case nkGreater:
    case nkLess:
    case nkGreaterEqual:
    case nkLessEqual:
      // The left operand goes straight into `out`; the right one is
      // evaluated only once the left one has succeeded.
      status = eval_node(sheet_index, node->Item(1), left_operand_type(node->Kind), out);
      if (status == csOk) status = eval_right(sheet_index, *node, out);
      break;
    case nkFunction:
      status = eval_function(sheet_index, *node, out);
      break;
    default:
      break;
  }
  --node_depth_;
  if (status != csOk) return status;
  return Coerce(out, requested);
}

int32_t TXLSCalculator::eval_node(int32_t sheet_index, const TXLSSyntaxItem* node, int32_t requested,
                                  Variant& out) {
  return eval_node_here(sheet_index, node, requested, out);
}

[[gnu::noinline]] int32_t TXLSCalculator::Coerce(Variant& value, int32_t requested) {
  if (requested != rtText && requested != rtNumber && requested != rtBoolean) return csOk;
  if (is_blank(value)) {
    switch (requested) {
      case rtText:
        value = Variant::Wide(std::u16string_view());
        break;
      case rtNumber:
        value = Variant::Integer(0);
        break;
      default:
        value = Variant::Boolean(false);
        break;
    }
    return csOk;
  }
  if (value.IsNumericKind() || is_date(value)) {
    switch (requested) {
      case rtText:
        value = Variant::Wide(AnsiToWide(FormatGeneral(value.AsDouble())));
        break;
      case rtNumber:
        break;
      default:
        value = Variant::Boolean(value.AsDouble() != 0);
        break;
    }
    return csOk;
  }
  if (value.IsText()) {
    switch (requested) {
      case rtText:
        break;
      case rtNumber: {
        double number = 0;
        if (!parse_decimal(ansi_text(value), Locale().decimal_separator, number)) {
          return csConversion;
        }
        value = Variant::Double(number);
        break;
      }
      default: {
        // Only the words TRUE and FALSE are truth values; IF("x";...) and
        // NOT("x") fail as they do in spreadsheets.
        const std::string word = AsciiUpper(ansi_text(value));
        if (word != "TRUE" && word != "FALSE") return csConversion;
        value = Variant::Boolean(word == "TRUE");
        break;
      }
    }
    return csOk;
  }
  if (value.Type() == varBoolean) {
    const bool b = value.AsBool();
    switch (requested) {
      case rtText:
        value = Variant::Wide(b ? u"TRUE" : u"FALSE");
        break;
      case rtNumber:
        value = Variant::Integer(b ? 1 : 0);
        break;
      default:
        break;
    }
    return csOk;
  }
  return csConversion;  // error values, arrays and other kinds
}

// ---- References ----

TXLSCalculator::SheetSpan TXLSCalculator::sheet_span(int32_t sheet_index, const TXLSRangeItem& range) const {
  SheetSpan span{csOk, sheet_index, sheet_index};
  switch (range.RefKind) {
    case rkCell:
    case rkArea:
      break;
    case rkCell3d:
    case rkArea3d:
      if (extern_sheets_ == nullptr ||
          extern_sheets_->Resolve(range.ExternIndex, span.first, span.last) != 1) {
        span.status = csNoReference;
      }
      break;
    default:
      span.status = csBadNode;
      break;
  }
  return span;
}

int32_t TXLSCalculator::read_cell(int32_t sheet_index, int32_t row, int32_t col, Variant& out) {
  if (cell_value_ == nullptr) return csNoReference;
  return cell_value_(owner_, sheet_index, row, out, col);
}

// A reference in a single-value position (other than a single cell on the
// formula's own sheet, which eval_node reads itself) stands for one cell, as
// in spreadsheets: a cell, or the cell of a one-column area in the formula's
// row, of a one-row area in its column, of a larger area in both. An area
// that the formula's cell does not meet, and a span of several sheets, are
// status 15 (#VALUE!).
int32_t TXLSCalculator::eval_reference(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out) {
  if (node.Range == nullptr) return csBadNode;
  const TXLSRangeItem& range = *node.Range;
  const SheetSpan span = sheet_span(sheet_index, range);
  if (span.status != csOk) return span.status;
  if (span.first != span.last) return csConversion;
  int32_t row = range.Row1;
  int32_t col = range.Col1;
  if (range.Row1 != range.Row2) {
    if (origin_row_ < range.Row1 || origin_row_ > range.Row2) return csConversion;
    row = origin_row_;
  }
  if (range.Col1 != range.Col2) {
    if (origin_col_ < range.Col1 || origin_col_ > range.Col2) return csConversion;
    col = origin_col_;
  }
  return read_cell(span.first, row, col, out);
}

// Folds every cell of the area on the span's sheets into `acc` with the step
// of function `code`: sheets first to last, rows first to last within a
// sheet, columns first to last within a row. An area whose last row or
// column lies before its first has no cells. `value` holds each cell.
int32_t TXLSCalculator::fold_span(const SheetSpan& span, const TXLSRangeItem& range, int32_t code,
                                  Variant& acc, Variant& count, Variant& value) {
  for (int64_t sheet = span.first; sheet <= span.last; ++sheet) {
    for (int64_t row = range.Row1; row <= range.Row2; ++row) {
      for (int64_t col = range.Col1; col <= range.Col2; ++col) {
        int32_t status = read_cell(static_cast<int32_t>(sheet), static_cast<int32_t>(row),
                                   static_cast<int32_t>(col), value);
        if (status != csOk) {
          if (counts_past(code, status)) continue;
          return status;
        }
        status = fold_step(code, acc, count, value);
        if (status != csOk) return status;
      }
    }
  }
  return csOk;
}

// ---- Operators ----

int32_t TXLSCalculator::eval_constant(const TXLSSyntaxItem& node, Variant& out) {
  out = node.Kind == nkNumber ? Variant::Double(node.Number) : Variant::WideShared(node.SharedTextOf());
  return csOk;
}

// The right operand of a two-operand node whose left operand is in `out`,
// then the operation.
[[gnu::noinline]] int32_t TXLSCalculator::eval_right(int32_t sheet_index, const TXLSSyntaxItem& node,
                                                     Variant& out) {
  // A comparison takes both sides as they come (left_operand_type).
  const int32_t requested = left_operand_type(node.Kind);
  OperandScope scope(*this);
  Variant& right = scope.Push();
  const int32_t status = eval_node(sheet_index, node.Item(2), requested, right);
  if (status != csOk) return status;
  return apply_binary(node.Kind, out, right);
}

// ---- Functions ----

int32_t TXLSCalculator::eval_function(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out) {
  switch (node.Code) {
    case fnCount:
    case fnSum:
    case fnAverage:
    case fnMin:
    case fnMax:
    case fnAnd:
    case fnOr:
      return eval_fold(sheet_index, node, out);
    case fnIf:
      return eval_if(sheet_index, node, out);
    case fnMod:
      return eval_mod(sheet_index, node, out);
    case fnPi:
    case fnTrue:
    case fnFalse:
      return function_constant(node.Code, out);
    case fnNow:
    case fnToday:
      function_constant(node.Code, out);
      if (date_1904_) out = Variant::Date(out.AsDouble() - kDate1904Offset);
      return csOk;
    case fnSin:
    case fnCos:
    case fnTan:
    case fnAtan:
    case fnSqrt:
    case fnLog10:
    case fnAbs:
    case fnSign:
    case fnNot:
    case fnLower:
    case fnUpper:
    case fnIsBlank:
    case fnExp:
    case fnLn:
    case fnInt:
      return eval_one_argument(sheet_index, node, out);
    default:
      return csNotImplemented;  // NA, RAND and every other function
  }
}

// COUNT, SUM, AVERAGE, MIN, MAX, AND and OR: each argument (parentheses
// looked through) that is a reference is walked cell by cell, every other
// argument is one value.
int32_t TXLSCalculator::eval_fold(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out) {
  OperandScope scope(*this);
  Variant& acc = scope.Push();
  Variant& count = scope.Push();
  Variant& value = scope.Push();
  for (int32_t i = 1; i <= node.Count(); ++i) {
    const TXLSSyntaxItem* arg = strip_parens(node.Item(i));
    if (arg == nullptr) return csBadNode;
    int32_t status = csOk;
    if (arg->Kind == nkReference) {
      if (arg->Range == nullptr) return csBadNode;
      const SheetSpan span = sheet_span(sheet_index, *arg->Range);
      status = span.status;
      if (status == csOk) status = fold_span(span, *arg->Range, node.Code, acc, count, value);
    } else {
      status = eval_node(sheet_index, arg, rtAsIs, value);
      if (status == csOk) status = direct_argument(node.Code, value);
      if (status == csOk) status = fold_step(node.Code, acc, count, value);
      if (counts_past(node.Code, status)) status = csOk;
    }
    if (status != csOk) return status;
  }
  return fold_result(node.Code, acc, out);
}

// IF(condition;then[;else]): without an else, a false condition gives
// FALSE, as in spreadsheets.
int32_t TXLSCalculator::eval_if(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out) {
  if (node.Count() != 2 && node.Count() != 3) return csConversion;
  const int32_t status = eval_node(sheet_index, node.Item(1), rtBoolean, out);
  if (status != csOk) return status;
  if (!out.AsBool() && node.Count() == 2) return csOk;  // `out` holds FALSE
  const TXLSSyntaxItem* branch = out.AsBool() ? node.Item(2) : node.Item(3);
  return eval_node(sheet_index, branch, rtAsIs, out);
}

int32_t TXLSCalculator::eval_one_argument(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out) {
  if (node.Count() != 1) return csConversion;
  int32_t requested = rtNumber;
  switch (node.Code) {
    case fnNot:
      requested = rtBoolean;
      break;
    case fnLower:
    case fnUpper:
      requested = rtText;
      break;
    case fnIsBlank:
      requested = rtAsIs;
      break;
    default:
      break;
  }
  const int32_t status = eval_node(sheet_index, node.Item(1), requested, out);
  if (status != csOk) return status;
  return apply_one_argument(node.Code, out);
}

int32_t TXLSCalculator::eval_mod(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out) {
  if (node.Count() != 2) return csConversion;
  int32_t status = eval_node(sheet_index, node.Item(1), rtNumber, out);
  if (status != csOk) return status;
  const double dividend = out.AsDouble();
  status = eval_node(sheet_index, node.Item(2), rtNumber, out);
  if (status != csOk) return status;
  return apply_mod(dividend, out.AsDouble(), out);
}

}  // namespace xls
