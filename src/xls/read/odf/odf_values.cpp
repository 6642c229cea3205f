/*
 * Turns the texts of OpenDocument cell values into numbers: plain decimals, days and error codes.
 * Dates are cut at fixed positions, while durations are eaten from the front, one number and unit
 * at a time, with ParseOdfNumber reading the number. Both end in days, so noon in a date and PT12H
 * each come to 0.5. Failure is told by the return value alone, and no state is kept between calls.
 */
#include "xls/read/odf/odf_values.h"

#include <charconv>
#include <cmath>
#include <string>

#include "xls/base/civil_date.h"

namespace xls {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at `at` as a number; false when they are not digits.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
  // The length is tested here, so a caller may ask for digits beyond the end of a short text and
  // simply get false.
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool days_in_month_ok(int y, int m, int d) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  // Century years are leap only when 400 divides them: 2000 has a 29 February, 1900 has not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m != 2 || d <= 28 || leap;
}

}  // namespace

bool ParseOdfNumber(std::string_view text, double& value) {
  // std::from_chars takes a minus sign but no plus.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing characters, as in "12abc"; isfinite refuses "inf" and "nan",
  // which from_chars reads. `value` may already be overwritten when this returns false.
  return ec == std::errc() && p == text.data() + text.size() && std::isfinite(value);
}

bool ParseOdfDate(std::string_view text, double& days) {
  int y = 0, m = 0, d = 0;
  // The order matters: the size test stands before text[4] and text[7] are read.
  if (!digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, m) ||
      text[7] != '-' || !digits(text, 8, 2, d) || y < 1 || !days_in_month_ok(y, m, d)) {
    return false;
  }
  double fraction = 0;
  if (text.size() > 10) {
    int h = 0, min = 0, s = 0;
    // Hour 24 passes, so 24:00:00 gives a fraction of 1, midnight of the next day; second 60
    // leaves room for a leap second.
    if (text[10] != 'T' || !digits(text, 11, 2, h) || text.size() < 19 || text[13] != ':' ||
        !digits(text, 14, 2, min) || text[16] != ':' || !digits(text, 17, 2, s) || h > 24 || min > 59 ||
        s > 60) {
      return false;
    }
    double seconds = s;
    size_t at = 19;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
      double scale = 0.1;
      for (++at; at < text.size() && is_digit(text[at]); ++at, scale /= 10)
        seconds += (text[at] - '0') * scale;
    }
    // A zone suffix (Z, +01:00) is the writer's clock, not the cell's.
    if (at < text.size() && text[at] != 'Z' && text[at] != '+' && text[at] != '-') return false;
    // 13:30:00 is 46800 + 1800 = 48600 seconds, a fraction of 0.5625.
    fraction = (h * 3600.0 + min * 60.0 + seconds) / 86400.0;
  }
  // 1899-12-30 is day 0 and 2008-01-31 is 39478; earlier dates are negative, and the fraction
  // still counts forward from midnight.
  days = static_cast<double>(DaysFromCivil(y, m, d) - DaysFromCivil(1899, 12, 30)) + fraction;
  return true;
}

bool ParseOdfDuration(std::string_view text, double& days) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] != 'P') return false;
  text.remove_prefix(1);
  double seconds = 0;
  bool in_time = false, any = false;
  while (!text.empty()) {
    if (text[0] == 'T') {
      if (in_time) return false;
      in_time = true;
      text.remove_prefix(1);
      continue;
    }
    size_t n = 0;
    while (n < text.size() && (is_digit(text[n]) || text[n] == '.' || text[n] == ',')) ++n;
    // A number needs at least one character and a unit after it, so text[n] below exists.
    if (n == 0 || n == text.size() || n > 20) return false;
    std::string number(text.substr(0, n));
    for (char& c : number)
      if (c == ',') c = '.';
    double value = 0;
    if (!ParseOdfNumber(number, value)) return false;
    const char unit = text[n];
    // M counts only after the T, as minutes; before it, it would be months and is refused. P1DT2H
    // is 86400 + 7200 = 93600 seconds, 1.0833 days.
    if (!in_time && unit == 'D') {
      seconds += value * 86400;
    } else if (!in_time && unit == 'W') {
      seconds += value * 7 * 86400;
    } else if (in_time && unit == 'H') {
      seconds += value * 3600;
    } else if (in_time && unit == 'M') {
      seconds += value * 60;
    } else if (in_time && unit == 'S') {
      seconds += value;
    } else {
      return false;  // years and months have no fixed length
    }
    any = true;
    text.remove_prefix(n + 1);
  }
  // "P" and "PT" name no amount and are refused.
  if (!any) return false;
  days = (negative ? -seconds : seconds) / 86400.0;
  return true;
}

bool OdfErrorCode(std::u16string_view text, uint8_t& code) {
  struct Named {
    std::u16string_view text;
    uint8_t code;
  };
  static constexpr Named kNamed[] = {
      {u"#NULL!", 0x00}, {u"#DIV/0!", 0x07}, {u"#VALUE!", 0x0F}, {u"#REF!", 0x17},
      {u"#NAME?", 0x1D}, {u"#NUM!", 0x24},   {u"#N/A", 0x2A},
  };
  for (const Named& n : kNamed) {
    if (n.text == text) {
      code = n.code;
      return true;
    }
  }
  // The other program's numbered errors: 502 (an invalid argument, as
  // the square root of -1) and 503 (no finite result) are what the
  // spreadsheet calls #NUM!; the rest are errors of the formula, #VALUE!.
  if (text.size() == 7 && text.substr(0, 4) == u"Err:") {
    code = text == u"Err:502" || text == u"Err:503" ? 0x24 : 0x0F;
    return true;
  }
  return false;
}

}  // namespace xls
