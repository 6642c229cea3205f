#include "xls/xlscalc.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <utility>

#include "xls/text.h"
#include "xls/xlserror.h"
#include "xls/xlsextern.h"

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
constexpr const char* kBlankOrdering =
    "Invalid variant operation: ordering comparison with a blank value";

// The serial number of 1970-01-01 in the date system (days since
// 1899-12-30).
constexpr int64_t kUnixEpochSerial = 25569;

bool is_blank(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
bool is_date(const Variant& v) { return v.Type() == varDate; }

// A whole-number result: a 32-bit integer when it fits, else a double.
Variant integer_result(int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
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
      case ArithOp::Add: overflow = __builtin_add_overflow(a, b, &r); break;
      case ArithOp::Subtract: overflow = __builtin_sub_overflow(a, b, &r); break;
      case ArithOp::Multiply: overflow = __builtin_mul_overflow(a, b, &r); break;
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
    case ArithOp::Add: r = a + b; break;
    case ArithOp::Subtract: r = a - b; break;
    case ArithOp::Multiply: r = a * b; break;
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

// The 8-bit (ANSI code page) form of a text value.
std::string ansi_text(const Variant& v) {
  return v.Type() == varOleStr ? WideToAnsi(v.WideText()) : v.AnsiText();
}

// Unsigned, ordinal, case-sensitive; a prefix sorts first.
int compare_texts(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as text: optional sign, digits with `separator` as the
// decimal point, optional exponent, blanks around it; no thousands
// separators.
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
  if (i != e) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size()) return false;
  out = value;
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

// Parentheses around an aggregate's argument are looked through.
const TXLSSyntaxItem* strip_parens(const TXLSSyntaxItem* node) {
  while (node != nullptr && node->Kind == nkParen) node = node->Item(1);
  return node;
}

// The running value of COUNT, SUM, AVERAGE, MIN and MAX; each numeric value
// is one step, every other value is ignored.
class Aggregate {
 public:
  explicit Aggregate(int32_t code) : code_(code) {}

  int32_t Step(const Variant& x) {
    if (!x.IsNumericKind()) return csOk;
    const bool numeric = acc_.IsNumericKind();
    switch (code_) {
      case fnCount:
        if (numeric) {
          arithmetic(ArithOp::Add, acc_, Variant::Integer(1));
        } else {
          acc_ = Variant::Integer(1);
        }
        break;
      case fnSum:
        if (numeric) {
          arithmetic(ArithOp::Add, acc_, x);
        } else {
          acc_ = x;
        }
        break;
      case fnAverage:
        if (numeric) {
          // A running mean: acc * n / (n + 1) + x / (n + 1).
          Variant next = count_;
          arithmetic(ArithOp::Add, next, Variant::Integer(1));
          arithmetic(ArithOp::Multiply, acc_, count_);
          acc_ = Variant::Double(acc_.AsDouble() / next.AsDouble());
          arithmetic(ArithOp::Add, acc_, Variant::Double(x.AsDouble() / next.AsDouble()));
          count_ = std::move(next);
        } else {
          acc_ = x;
          count_ = Variant::Integer(1);
        }
        break;
      case fnMin:
        if (!numeric || compare_numbers(acc_, x) > 0) acc_ = x;
        break;
      case fnMax:
        if (!numeric || compare_numbers(acc_, x) < 0) acc_ = x;
        break;
      default:
        return csNotImplemented;
    }
    return csOk;
  }

  // The accumulator as it stands: Null when no numeric value was seen.
  void Take(Variant& out) { out = std::move(acc_); }
  // The result as a number: 0 when no numeric value was seen.
  int32_t Result(Variant& out) {
    Take(out);
    return TXLSCalculator::Coerce(out, rtNumber);
  }

 private:
  int32_t code_;
  Variant acc_ = Variant::Null();
  Variant count_ = Variant::Null();  // AVERAGE: values seen so far
};

// The running value of AND and OR: blanks are skipped, everything else
// counts as a truth value.
class Logical {
 public:
  explicit Logical(bool is_and) : is_and_(is_and) {}

  int32_t Step(const Variant& v) {
    if (is_blank(v)) return csOk;
    Variant b = v;
    const int32_t status = TXLSCalculator::Coerce(b, rtBoolean);
    if (status != csOk) return status;
    if (acc_.Type() != varBoolean) {
      acc_ = std::move(b);
    } else {
      acc_ = Variant::Boolean(is_and_ ? (acc_.AsBool() && b.AsBool())
                                      : (acc_.AsBool() || b.AsBool()));
    }
    return csOk;
  }

  // Null when every value was blank.
  void Result(Variant& out) { out = std::move(acc_); }

 private:
  bool is_and_;
  Variant acc_ = Variant::Null();
};

// The requested type of the operand of a comparison's right side, from the
// class of the left side; -1 when the left side cannot be compared.
int32_t comparison_class(const Variant& left) {
  if (is_blank(left) || left.IsNumericKind() || is_date(left)) return rtNumber;
  if (left.IsText()) return rtText;
  if (left.Type() == varBoolean) return rtBoolean;
  return -1;
}

// The comparison of `left` with `right` (already converted to the left
// side's class) for one of the comparison kinds.
bool compare(int32_t kind, const Variant& left, const Variant& right) {
  if (is_blank(left)) {
    if (kind == nkEqual) return false;
    if (kind == nkNotEqual) return true;
    throw XLSError(kBlankOrdering);
  }
  int order = 0;
  if (left.IsText()) {
    order = compare_texts(ansi_text(left), ansi_text(right));
  } else if (left.Type() == varBoolean) {
    order = static_cast<int>(left.AsBool()) - static_cast<int>(right.AsBool());
  } else {
    order = compare_numbers(left, right);
  }
  switch (kind) {
    case nkEqual: return order == 0;
    case nkNotEqual: return order != 0;
    case nkGreater: return order > 0;
    case nkLess: return order < 0;
    case nkGreaterEqual: return order >= 0;
    default: return order <= 0;  // nkLessEqual
  }
}

// Rounds a MOD operand to a 32-bit integer (halves to even); false when it
// does not fit.
bool mod_operand(const Variant& v, int32_t& out) {
  const double r = RoundHalfEven(v.AsDouble());
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) {
    return false;
  }
  out = static_cast<int32_t>(r);
  return true;
}

}  // namespace

// Counts one nested call for as long as it is on the stack, however it
// ends.
class TXLSCalculator::DepthGuard {
 public:
  explicit DepthGuard(int32_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int32_t& depth_;
};

namespace {

// The circular-reference mark of a formula, set while it is evaluated and
// cleared however the evaluation ends (also when an XLSError passes).
class BusyMark {
 public:
  explicit BusyMark(TXLSCompiledFormula& formula) : formula_(formula) { formula_.Busy = true; }
  ~BusyMark() { formula_.Busy = false; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  TXLSCompiledFormula& formula_;
};

}  // namespace

TXLSCalculator::TXLSCalculator(TXLSExternSheet* extern_sheets, TXLSCellValueFunc cell_value,
                               void* owner)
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

std::unique_ptr<TXLSCompiledFormula> TXLSCalculator::CompileTokens(const TXLSBlob& body,
                                                                   size_t offset,
                                                                   uint16_t version) {
  std::unique_ptr<TXLSSyntaxItem> root = parser_->DecodeTokens(body, offset, version);
  if (!root) return nullptr;
  return std::make_unique<TXLSCompiledFormula>(std::move(root));
}

std::unique_ptr<TXLSCompiledFormula> TXLSCalculator::CompileText(std::string_view text) {
  std::unique_ptr<TXLSSyntaxItem> root = parser_->ParseText(text);
  if (!root) return nullptr;
  return std::make_unique<TXLSCompiledFormula>(std::move(root));
}

std::string TXLSCalculator::FormulaText(const TXLSCompiledFormula& formula) const {
  return parser_->FormulaText(formula);
}

// The frames on the way from one formula to the next one it refers to
// (Evaluate, EvaluateNode, the operator, the reference and the cell
// callback) hold no Variant of their own, so a chain of thousands of
// formula cells fits the native stack; values that an operator needs
// besides its left operand live in a separate frame that is entered only
// after the left side has been evaluated.
int32_t TXLSCalculator::Evaluate(int32_t sheet_index, TXLSCompiledFormula& formula,
                                 int32_t change_stamp, Variant& out) {
  if (formula.Busy) return csCircular;
  if (evaluate_depth_ >= kMaxEvaluateDepth) return csTooDeep;
  const DepthGuard depth(evaluate_depth_);
  const BusyMark busy(formula);
  if (change_stamp != 0 && formula.CacheStamp == change_stamp) {
    out = formula.CachedValue;
    return csOk;
  }
  const int32_t status = EvaluateNode(sheet_index, formula.Root.get(), rtAsIs, out);
  if (status == csOk) {
    formula.CachedValue = out;
    formula.CacheStamp = change_stamp;
  } else {
    formula.CacheStamp = 0;
    formula.CachedValue = Variant::Null();
  }
  return status;
}

int32_t TXLSCalculator::EvaluateNode(int32_t sheet_index, const TXLSSyntaxItem* node,
                                     int32_t requested, Variant& out) {
  if (node == nullptr) return csBadNode;
  if (node_depth_ >= kMaxNodeDepth) return csTooDeep;
  const DepthGuard depth(node_depth_);
  int32_t status = csBadNode;
  switch (node->Kind) {
    case nkReference: status = eval_reference(sheet_index, *node, out); break;
    case nkNumber: status = eval_number(*node, out); break;
    case nkString: status = eval_string(*node, out); break;
    case nkParen: return EvaluateNode(sheet_index, node->Item(1), requested, out);
    case nkMinus:
    case nkPlus:
    case nkPercent: status = eval_unary(sheet_index, *node, out); break;
    case nkMultiply:
    case nkDivide:
    case nkAdd:
    case nkSubtract:
    case nkPower: status = eval_arithmetic(sheet_index, *node, out); break;
    case nkConcat: status = eval_concat(sheet_index, *node, out); break;
    case nkEqual:
    case nkNotEqual:
    case nkGreater:
    case nkLess:
    case nkGreaterEqual:
    case nkLessEqual: status = eval_comparison(sheet_index, *node, out); break;
    case nkFunction: status = eval_function(sheet_index, *node, out); break;
    default: return csBadNode;
  }
  if (status != csOk) return status;
  return Coerce(out, requested);
}

int32_t TXLSCalculator::Coerce(Variant& value, int32_t requested) {
  if (requested != rtText && requested != rtNumber && requested != rtBoolean) return csOk;
  if (is_blank(value)) {
    switch (requested) {
      case rtText: value = Variant::Ansi(std::string()); break;
      case rtNumber: value = Variant::Integer(0); break;
      default: value = Variant::Boolean(false); break;
    }
    return csOk;
  }
  if (value.IsNumericKind() || is_date(value)) {
    switch (requested) {
      case rtText: value = Variant::Ansi(FormatGeneral(value.AsDouble())); break;
      case rtNumber: break;
      default: value = Variant::Boolean(value.AsDouble() != 0); break;
    }
    return csOk;
  }
  if (value.IsText()) {
    switch (requested) {
      case rtText: break;
      case rtNumber: {
        double number = 0;
        if (!parse_decimal(ansi_text(value), Locale().decimal_separator, number)) {
          return csConversion;
        }
        value = Variant::Double(number);
        break;
      }
      default: value = Variant::Boolean(AsciiUpper(ansi_text(value)) == "TRUE"); break;
    }
    return csOk;
  }
  if (value.Type() == varBoolean) {
    const bool b = value.AsBool();
    switch (requested) {
      case rtText: value = Variant::Ansi(b ? "TRUE" : "FALSE"); break;
      case rtNumber: value = Variant::Integer(b ? 1 : 0); break;
      default: break;
    }
    return csOk;
  }
  return csConversion;  // error values, arrays and other kinds
}

// ---- References ----

int32_t TXLSCalculator::sheet_span(int32_t sheet_index, const TXLSRangeItem& range,
                                   int32_t& first, int32_t& last) const {
  switch (range.RefKind) {
    case rkCell:
    case rkArea:
      first = last = sheet_index;
      return csOk;
    case rkCell3d:
    case rkArea3d:
      if (extern_sheets_ == nullptr) return csNoReference;
      return extern_sheets_->Resolve(range.ExternIndex, first, last) == 1 ? csOk
                                                                          : csNoReference;
    default:
      return csBadNode;
  }
}

int32_t TXLSCalculator::read_cell(int32_t sheet_index, int32_t row, int32_t col, Variant& out) {
  if (cell_value_ == nullptr) return csNoReference;
  return cell_value_(owner_, sheet_index, row, out, col);
}

// Calls step(value) for every cell of the area on sheets first..last:
// sheets first to last, rows first to last within a sheet, columns first to
// last within a row. An area whose last row or column lies before its first
// has no cells.
template <class Step>
int32_t TXLSCalculator::walk_cells(int32_t first_sheet, int32_t last_sheet,
                                   const TXLSRangeItem& range, Step&& step) {
  Variant value;
  for (int64_t sheet = first_sheet; sheet <= last_sheet; ++sheet) {
    for (int64_t row = range.Row1; row <= range.Row2; ++row) {
      for (int64_t col = range.Col1; col <= range.Col2; ++col) {
        value = Variant::Null();
        int32_t status = read_cell(static_cast<int32_t>(sheet), static_cast<int32_t>(row),
                                   static_cast<int32_t>(col), value);
        if (status != csOk) return status;
        status = step(value);
        if (status != csOk) return status;
      }
    }
  }
  return csOk;
}

template <class Step>
int32_t TXLSCalculator::walk_reference(int32_t sheet_index, const TXLSRangeItem& range,
                                       Step&& step) {
  int32_t first = 0;
  int32_t last = 0;
  const int32_t status = sheet_span(sheet_index, range, first, last);
  if (status != csOk) return status;
  return walk_cells(first, last, range, step);
}

// A reference in a single-value position: one cell's value, or the sum of
// the numeric cells of a larger area (Null when there are none).
int32_t TXLSCalculator::eval_reference(int32_t sheet_index, const TXLSSyntaxItem& node,
                                       Variant& out) {
  const TXLSRangeItem* range = node.Range.get();
  if (range == nullptr) return csBadNode;
  int32_t first = 0;
  int32_t last = 0;
  const int32_t status = sheet_span(sheet_index, *range, first, last);
  if (status != csOk) return status;
  if (first == last && range->Row1 == range->Row2 && range->Col1 == range->Col2) {
    return read_cell(first, range->Row1, range->Col1, out);
  }
  return sum_area(first, last, *range, out);
}

int32_t TXLSCalculator::sum_area(int32_t first_sheet, int32_t last_sheet,
                                 const TXLSRangeItem& range, Variant& out) {
  Aggregate sum(fnSum);
  const int32_t status = walk_cells(first_sheet, last_sheet, range,
                                    [&sum](const Variant& v) { return sum.Step(v); });
  if (status != csOk) return status;
  sum.Take(out);  // Null when the area has no numeric cell
  return csOk;
}

// ---- Operators ----

int32_t TXLSCalculator::eval_number(const TXLSSyntaxItem& node, Variant& out) {
  out = Variant::Double(node.Number);
  return csOk;
}

int32_t TXLSCalculator::eval_string(const TXLSSyntaxItem& node, Variant& out) {
  out = Variant::Ansi(node.Text);
  return csOk;
}

int32_t TXLSCalculator::eval_unary(int32_t sheet_index, const TXLSSyntaxItem& node,
                                   Variant& out) {
  const int32_t status = EvaluateNode(sheet_index, node.Item(1), rtNumber, out);
  if (status != csOk) return status;
  if (node.Kind == nkMinus) {
    negate(out);
  } else if (node.Kind == nkPercent) {
    out = Variant::Double(out.AsDouble() / 100);
  }
  return csOk;
}

namespace {

// The right-hand half of a binary operator, in a frame of its own so that
// its temporary is not on the stack while the left operand is evaluated.
template <class Apply>
[[gnu::noinline]] int32_t with_right_operand(TXLSCalculator& calc, int32_t sheet_index,
                                             const TXLSSyntaxItem* right_node, int32_t requested,
                                             Variant& out, Apply&& apply) {
  Variant right;
  const int32_t status = calc.EvaluateNode(sheet_index, right_node, requested, right);
  if (status != csOk) return status;
  return apply(out, right);
}

}  // namespace

int32_t TXLSCalculator::eval_arithmetic(int32_t sheet_index, const TXLSSyntaxItem& node,
                                        Variant& out) {
  const int32_t status = EvaluateNode(sheet_index, node.Item(1), rtNumber, out);
  if (status != csOk) return status;
  const int32_t kind = node.Kind;
  return with_right_operand(*this, sheet_index, node.Item(2), rtNumber, out,
                            [kind](Variant& left, const Variant& right) {
                              switch (kind) {
                                case nkAdd: arithmetic(ArithOp::Add, left, right); break;
                                case nkSubtract:
                                  arithmetic(ArithOp::Subtract, left, right);
                                  break;
                                case nkMultiply:
                                  arithmetic(ArithOp::Multiply, left, right);
                                  break;
                                case nkDivide: return divide(left, right);
                                default: power(left, right); break;  // nkPower
                              }
                              return static_cast<int32_t>(csOk);
                            });
}

int32_t TXLSCalculator::eval_concat(int32_t sheet_index, const TXLSSyntaxItem& node,
                                    Variant& out) {
  const int32_t status = EvaluateNode(sheet_index, node.Item(1), rtText, out);
  if (status != csOk) return status;
  return with_right_operand(*this, sheet_index, node.Item(2), rtText, out,
                            [](Variant& left, const Variant& right) {
                              left = Variant::Ansi(ansi_text(left) + ansi_text(right));
                              return static_cast<int32_t>(csOk);
                            });
}

int32_t TXLSCalculator::eval_comparison(int32_t sheet_index, const TXLSSyntaxItem& node,
                                        Variant& out) {
  const int32_t status = EvaluateNode(sheet_index, node.Item(1), rtAsIs, out);
  if (status != csOk) return status;
  const int32_t right_type = comparison_class(out);
  if (right_type < 0) return csConversion;
  const int32_t kind = node.Kind;
  return with_right_operand(*this, sheet_index, node.Item(2), right_type, out,
                            [kind](Variant& left, const Variant& right) {
                              left = Variant::Boolean(compare(kind, left, right));
                              return static_cast<int32_t>(csOk);
                            });
}

// ---- Functions ----

int32_t TXLSCalculator::eval_function(int32_t sheet_index, const TXLSSyntaxItem& node,
                                      Variant& out) {
  switch (node.Code) {
    case fnCount:
    case fnSum:
    case fnAverage:
    case fnMin:
    case fnMax: return eval_aggregate(sheet_index, node, out);
    case fnIf: return eval_if(sheet_index, node, out);
    case fnAnd:
    case fnOr: return eval_logical(sheet_index, node, out);
    case fnMod: return eval_mod(sheet_index, node, out);
    case fnPi: out = Variant::Double(3.14159265358979323846); return csOk;
    case fnTrue: out = Variant::Boolean(true); return csOk;
    case fnFalse: out = Variant::Boolean(false); return csOk;
    case fnNow: out = Variant::Date(local_now_serial(false)); return csOk;
    case fnToday: out = Variant::Date(local_now_serial(true)); return csOk;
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
    case fnInt: return eval_one_argument(sheet_index, node, out);
    default: return csNotImplemented;  // NA, RAND and every other function
  }
}

int32_t TXLSCalculator::eval_aggregate(int32_t sheet_index, const TXLSSyntaxItem& node,
                                       Variant& out) {
  Aggregate aggregate(node.Code);
  Variant value;
  for (int32_t i = 1; i <= node.Count(); ++i) {
    const TXLSSyntaxItem* arg = strip_parens(node.Item(i));
    if (arg == nullptr) return csBadNode;
    int32_t status = csOk;
    if (arg->Kind == nkReference) {
      if (arg->Range == nullptr) return csBadNode;
      status = walk_reference(sheet_index, *arg->Range,
                              [&aggregate](const Variant& v) { return aggregate.Step(v); });
    } else {
      value = Variant::Null();
      status = EvaluateNode(sheet_index, arg, rtAsIs, value);
      if (status == csOk) status = aggregate.Step(value);
    }
    if (status != csOk) return status;
  }
  return aggregate.Result(out);
}

int32_t TXLSCalculator::eval_if(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out) {
  if (node.Count() != 3) return csConversion;
  const int32_t status = EvaluateNode(sheet_index, node.Item(1), rtBoolean, out);
  if (status != csOk) return status;
  const TXLSSyntaxItem* branch = out.AsBool() ? node.Item(2) : node.Item(3);
  return EvaluateNode(sheet_index, branch, rtAsIs, out);
}

int32_t TXLSCalculator::eval_logical(int32_t sheet_index, const TXLSSyntaxItem& node,
                                     Variant& out) {
  Logical logical(node.Code == fnAnd);
  Variant value;
  for (int32_t i = 1; i <= node.Count(); ++i) {
    const TXLSSyntaxItem* arg = strip_parens(node.Item(i));
    if (arg == nullptr) return csBadNode;
    int32_t status = csOk;
    if (arg->Kind == nkReference) {
      if (arg->Range == nullptr) return csBadNode;
      status = walk_reference(sheet_index, *arg->Range,
                              [&logical](const Variant& v) { return logical.Step(v); });
    } else {
      value = Variant::Null();
      status = EvaluateNode(sheet_index, arg, rtAsIs, value);
      if (status == csOk) status = logical.Step(value);
    }
    if (status != csOk) return status;
  }
  logical.Result(out);
  return csOk;
}

int32_t TXLSCalculator::eval_one_argument(int32_t sheet_index, const TXLSSyntaxItem& node,
                                          Variant& out) {
  if (node.Count() != 1) return csConversion;
  int32_t requested = rtNumber;
  switch (node.Code) {
    case fnNot: requested = rtBoolean; break;
    case fnLower:
    case fnUpper: requested = rtText; break;
    case fnIsBlank: requested = rtAsIs; break;
    default: break;
  }
  const int32_t status = EvaluateNode(sheet_index, node.Item(1), requested, out);
  if (status != csOk) return status;
  const double x = out.AsDouble();
  switch (node.Code) {
    case fnSin: out = Variant::Double(checked_math(std::sin(x), x, kInvalidOperation)); break;
    case fnCos: out = Variant::Double(checked_math(std::cos(x), x, kInvalidOperation)); break;
    case fnTan: out = Variant::Double(checked_math(std::tan(x), x, kInvalidOperation)); break;
    case fnAtan: out = Variant::Double(checked_math(std::atan(x), x, kInvalidOperation)); break;
    case fnSqrt: out = Variant::Double(checked_math(std::sqrt(x), x, kInvalidOperation)); break;
    case fnLog10: out = Variant::Double(checked_math(std::log10(x), x, kZeroDivide)); break;
    case fnAbs: out = Variant::Double(std::fabs(x)); break;
    case fnSign:
      if (!out.IsNumericKind()) return csConversion;  // a date is not a number here
      out = Variant::Integer(x > 0 ? 1 : (x < 0 ? -1 : 0));
      break;
    case fnNot: out = Variant::Boolean(!out.AsBool()); break;
    case fnLower: out = Variant::Ansi(AsciiLower(ansi_text(out))); break;
    case fnUpper: out = Variant::Ansi(AsciiUpper(ansi_text(out))); break;
    case fnIsBlank: out = Variant::Boolean(is_blank(out)); break;
    default: return csNotImplemented;  // EXP, LN, INT: argument checked, not computed
  }
  return csOk;
}

int32_t TXLSCalculator::eval_mod(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out) {
  if (node.Count() != 2) return csConversion;
  int32_t status = EvaluateNode(sheet_index, node.Item(1), rtNumber, out);
  if (status != csOk) return status;
  int32_t dividend = 0;
  const bool dividend_fits = mod_operand(out, dividend);
  status = EvaluateNode(sheet_index, node.Item(2), rtNumber, out);
  if (status != csOk) return status;
  int32_t divisor = 0;
  if (!dividend_fits || !mod_operand(out, divisor) || divisor == 0) return csDivision;
  // The smallest integer divided by -1 overflows the integer division.
  if (dividend == std::numeric_limits<int32_t>::min() && divisor == -1) return csDivision;
  out = Variant::Integer(dividend % divisor);  // C++ keeps the dividend's sign
  return csOk;
}

}  // namespace xls
