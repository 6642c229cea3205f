#include "xls/formula/xlsvalue.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "xls/base/text.h"

namespace xls {

namespace {

// The serial number of 1970-01-01 in the date system (days since
// 1899-12-30).
constexpr int64_t kUnixEpochSerial = 25569;

bool is_date(const Variant& v) { return v.Type() == varDate; }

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

// The classes of values a comparison orders, lowest first: any number
// (or date) is less than any text, any text less than any truth value.
// ccNone is a value of no class (an error value, an array).
enum CompareClass { ccBlank, ccNumber, ccText, ccBoolean, ccNone };

CompareClass compare_class(const Variant& v) {
  if (IsBlankValue(v)) return ccBlank;
  if (v.IsNumericKind() || is_date(v)) return ccNumber;
  if (v.IsText()) return ccText;
  if (v.Type() == varBoolean) return ccBoolean;
  return ccNone;
}

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

Variant IntegerValue(int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    return Variant::Integer(static_cast<int32_t>(value));
  }
  return Variant::Double(static_cast<double>(value));
}

bool Arithmetic(ArithOp op, Variant& left, const Variant& right) {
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
      left = IntegerValue(r);
      return true;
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
  if (!std::isfinite(r)) return false;
  bool date = false;
  if (op == ArithOp::Add) date = left_date || right_date;
  if (op == ArithOp::Subtract) date = left_date != right_date;
  left = date ? Variant::Date(r) : Variant::Double(r);
  return true;
}

std::u16string_view TextOf(const Variant& v, std::u16string& buffer) {
  if (v.Type() == varOleStr) return v.WideText();
  if (v.Type() != varString) return {};
  buffer = AnsiToWide(v.AnsiText());
  return buffer;
}

int CompareValues(const Variant& left, const Variant& right) {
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
      const std::u16string_view l = x == &zero ? std::u16string_view() : TextOf(*x, left_buffer);
      const std::u16string_view r = y == &zero ? std::u16string_view() : TextOf(*y, right_buffer);
      return CollateIgnoreCase(l, r);
    }
    default:  // ccBoolean; a blank side is FALSE (the integer 0 reads false)
      return static_cast<int>(x->AsBool()) - static_cast<int>(y->AsBool());
  }
}

bool ParseNumberText(std::u16string_view s, double& out) {
  const char16_t separator = static_cast<unsigned char>(Locale().decimal_separator);
  size_t b = 0;
  size_t e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  std::string plain;  // the number in the form from_chars reads
  size_t i = b;
  if (i < e && (s[i] == u'+' || s[i] == u'-')) {
    if (s[i] == u'-') plain += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < e && is_digit(s[i])) plain += static_cast<char>(s[i++]), ++digits;
  if (i < e && s[i] == separator) {
    plain += '.';
    ++i;
    while (i < e && is_digit(s[i])) plain += static_cast<char>(s[i++]), ++digits;
  }
  if (digits == 0) return false;
  if (i < e && (s[i] == u'e' || s[i] == u'E')) {
    plain += 'e';
    ++i;
    if (i < e && (s[i] == u'+' || s[i] == u'-')) plain += static_cast<char>(s[i++]);
    size_t exponent_digits = 0;
    while (i < e && is_digit(s[i])) plain += static_cast<char>(s[i++]), ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // A percent sign makes a hundredth of the number ("50%" is 0.5), as
  // spreadsheets read it.
  const bool percent = i < e && s[i] == u'%';
  if (percent) ++i;
  if (i != e) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size()) return false;
  out = percent ? value / 100 : value;
  return true;
}

bool TextToNumber(const Variant& text, double& out) {
  if (!text.IsText()) return false;
  std::u16string buffer;
  return ParseNumberText(TextOf(text, buffer), out);
}

std::u16string ValueText(const Variant& v) {
  if (v.IsText()) return v.TextAsWide();
  if (v.Type() == varBoolean) return v.AsBool() ? u"TRUE" : u"FALSE";
  if (v.Type() == varError) return AnsiToWide(std::string(ErrorValueText(v.AsInt64())));
  if (v.IsNumericKind() || is_date(v)) return AnsiToWide(FormatGeneral(v.AsDouble()));
  return {};
}

double LocalNowSerial(bool date_only) {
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

}  // namespace xls
