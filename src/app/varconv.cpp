/*
 * Converts the variants of workbook cells into text for the display and into 32-bit integers.
 * VariantToText and VariantToInteger each switch on the variant's type and throw
 * VariantConversionError for what they cannot convert. The helpers that parse or format report
 * failure by returning false, and the caller, which knows the variant's type, words the error.
 * Number and date forms come from xls::Locale(), read anew at each use, so nothing is kept between
 * calls.
 */
#include "app/varconv.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "xls/base/civil_date.h"
#include "xls/base/text.h"

namespace hollmere {
namespace {

using xls::Variant;
using xls::VarType;

// Range of serials the automation date type covers: 1 January 100 to
// 31 December 9999.
constexpr double kMinDateSerial = -657434.0;
constexpr double kMaxDateSerial = 2958465.999994213;

// Operators see one kind of text, whatever its width.
const char* KindName(VarType t) { return t == xls::varOleStr ? "String" : xls::VarTypeName(t); }

// Never returns, so a switch case may end in this call without a return of its own.
[[noreturn]] void FailConvert(VarType from, const char* to) {
  throw VariantConversionError(std::string("Could not convert variant of type (") + KindName(from) +
                               ") into type (" + to + ")");
}

[[noreturn]] void FailOverflow(VarType from, const char* to) {
  throw VariantConversionError(std::string("Overflow while converting variant of type (") + KindName(from) +
                               ") into type (" + to + ")");
}

int32_t RoundToInt32(double v, VarType from) {
  const double r = xls::RoundHalfEven(v);
  // The negated form also catches NaN, for which both comparisons are false. The test looks at the
  // rounded value, since casting a double outside the int32_t range is undefined.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) FailOverflow(from, "Integer");
  return static_cast<int32_t>(r);
}

// Civil date from a day count relative to 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  const xls::TCivilDate date = xls::CivilFromDays(z);
  y = date.year, m = date.month, d = date.day;
}

std::string Strftime(const std::string& format, const std::tm& tm) {
  char buf[256];
  // strftime returns 0 when the result does not fit the buffer, and the text is then empty.
  const size_t n = std::strftime(buf, sizeof buf, format.c_str(), &tm);
  return std::string(buf, n);
}

// Text that the locale's number parsing accepts: optional blanks, sign,
// digits with at most one decimal separator, optional exponent, blanks.
bool ParseLocaleNumber(const std::string& text, double& out) {
  const char sep = xls::Locale().decimal_separator;
  size_t i = 0;
  const size_t n = text.size();
  auto blank = [&](size_t k) { return text[k] == ' ' || text[k] == '\t'; };
  while (i < n && blank(i)) ++i;
  // Collects the number with "." as separator and without blanks: where the locale uses a comma, "
  // -1,5e2 " becomes "-1.5e2", which reads as -150.
  std::string canon;
  if (i < n && (text[i] == '+' || text[i] == '-')) canon.push_back(text[i++]);
  size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    canon.push_back(text[i++]);
    ++digits;
  }
  if (i < n && text[i] == sep) {
    ++i;
    canon.push_back('.');
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      canon.push_back(text[i++]);
      ++digits;
    }
  }
  // Digits on one side of the separator are enough: ".5" and "5." pass this test, while a lone
  // sign or separator fails.
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    std::string exp = "e";
    if (j < n && (text[j] == '+' || text[j] == '-')) exp.push_back(text[j++]);
    size_t exp_digits = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9') {
      exp.push_back(text[j++]);
      ++exp_digits;
    }
    // An "e" without digits after it refuses the whole text rather than ending the number early.
    if (exp_digits == 0) return false;
    canon += exp;
    i = j;
  }
  while (i < n && blank(i)) ++i;
  // Anything left over, such as a second separator or a unit, refuses the text. From here canon
  // has at least one digit, so canon[0] exists; a leading plus is dropped because from_chars does
  // not accept one.
  if (i != n) return false;
  // from_chars reads the canonical form whatever the C library's locale.
  if (canon[0] == '+') canon.erase(0, 1);
  const auto [end, ec] = std::from_chars(canon.data(), canon.data() + canon.size(), out);
  if (ec == std::errc::result_out_of_range) {
    out = canon[0] == '-' ? -HUGE_VAL : HUGE_VAL;  // fails the range check that follows
    return true;
  }
  return ec == std::errc() && end == canon.data() + canon.size();
}

bool IsPlainInteger(const std::string& text, int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Refuses an empty text and a lone sign alike.
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // The cap lies outside the int32_t range with either sign, and it keeps the next v * 10 from
    // overflowing however many digits follow.
    if (v > 4294967296LL) v = 4294967296LL;  // saturate: only the range check follows
  }
  out = negative ? -v : v;
  return true;
}

}  // namespace

// Returns false for a serial out of range or NaN and then leaves `out` as it was.
bool FormatDateSerial(double serial, std::string& out) {
  if (!(serial >= kMinDateSerial && serial <= kMaxDateSerial)) return false;
  // Negative serials count whole days backwards while the fraction still
  // runs forward through the day (-1.25 is 29 December 1899, 06:00).
  double day = std::trunc(serial);
  // Taking the absolute value makes the fraction a time of day for negative serials too: -1.25
  // gives 0.25 * 86400 = 21600 seconds.
  int64_t seconds = std::llround(std::fabs(serial - day) * 86400.0);
  // Rounding can reach a full day: 1.999999 gives 86399.9136, rounded to 86400, and becomes day 2
  // at midnight instead of hour 24.
  if (seconds >= 86400) {
    seconds -= 86400;
    day += serial < 0 ? -1 : 1;
  }
  std::tm tm{};
  int y, m, d;
  CivilFromDays(static_cast<int64_t>(day) - 25569, y, m, d);  // 25569 = 1970-01-01
  // std::tm counts years from 1900 and months from 0.
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = static_cast<int>(seconds / 3600);
  tm.tm_min = static_cast<int>(seconds / 60 % 60);
  tm.tm_sec = static_cast<int>(seconds % 60);
  const xls::LocaleSettings& loc = xls::Locale();
  // Day 0 shows the time alone and a whole day the date alone: 0.5 is noon, 25569 a date, 25569.5
  // both. This is decided after the carry above, so 0.999999 shows as the date of day 1.
  if (day == 0) {
    out = Strftime(loc.time_format, tm);
  } else if (seconds == 0) {
    out = Strftime(loc.short_date_format, tm);
  } else {
    out = Strftime(loc.short_date_format, tm) + " " + Strftime(loc.time_format, tm);
  }
  return true;
}

std::string VariantToText(const Variant& v, const DisplayCodePage& code_page) {
  switch (v.Type()) {
    case xls::varEmpty:
      return "";
    case xls::varSmallint:
    case xls::varInteger:
    case xls::varShortInt:
    case xls::varByte:
    case xls::varWord:
    case xls::varLongWord:
    case xls::varInt64:
      // All integer types share the 64-bit path, so a large unsigned value keeps its sign.
      return std::to_string(v.AsInt64());
    case xls::varSingle:
    case xls::varDouble:
    case xls::varCurrency:
      return xls::FormatGeneral(v.AsDouble());
    case xls::varDate: {
      std::string s;
      if (!FormatDateSerial(v.AsDouble(), s)) FailConvert(v.Type(), "String");
      return s;
    }
    case xls::varOleStr:
      // Both text types end up in the display's code page, each from its own source encoding.
      return code_page.FromWide(v.WideText());
    case xls::varString:
      return code_page.FromWindows1252(v.AnsiText());
    case xls::varBoolean:
      return v.AsBool() ? "True" : "False";
    case xls::varError: {
      // An error value shows as the spreadsheet shows it.
      const std::string_view text = xls::ErrorValueText(v.AsInt64());
      // An error code without a known text fails the conversion rather than giving a blank.
      if (text.empty()) FailConvert(v.Type(), "String");
      return std::string(text);
    }
    default:
      FailConvert(v.Type(), "String");
  }
}

int32_t VariantToInteger(const Variant& v) {
  switch (v.Type()) {
    case xls::varEmpty:
      return 0;
    case xls::varSmallint:
    case xls::varInteger:
    case xls::varShortInt:
    case xls::varByte:
    case xls::varWord:
    case xls::varLongWord:
    case xls::varInt64: {
      const int64_t i = v.AsInt64();
      // Compared while still 64 bits wide, because narrowing first would hide the overflow.
      if (i < INT32_MIN || i > INT32_MAX) FailOverflow(v.Type(), "Integer");
      return static_cast<int32_t>(i);
    }
    case xls::varSingle:
    case xls::varDouble:
    case xls::varCurrency:
    case xls::varDate:
      // A date counts as its serial, so the time of day takes part in the rounding: 25569.75 gives
      // 25570.
      return RoundToInt32(v.AsDouble(), v.Type());
    case xls::varOleStr:
    case xls::varString: {
      const std::string text = v.Type() == xls::varString ? v.AnsiText() : xls::WideToAnsi(v.WideText());
      double number = 0;
      // Numbers in text are rounded as numeric cells are: "1e3" gives 1000, and "12.7" gives 13
      // where the separator is a point.
      if (ParseLocaleNumber(text, number)) return RoundToInt32(number, v.Type());
      int64_t plain = 0;
      if (IsPlainInteger(text, plain)) {
        if (plain < INT32_MIN || plain > INT32_MAX) FailOverflow(v.Type(), "Integer");
        return static_cast<int32_t>(plain);
      }
      FailConvert(v.Type(), "Integer");
    }
    case xls::varBoolean:
      // True is -1, as in automation, so a caller must not test for 1.
      return v.AsBool() ? -1 : 0;
    // Error values land here: they have a text to show but no integer.
    default:
      FailConvert(v.Type(), "Integer");
  }
}

}  // namespace hollmere
