/*
 * Converts serials to calendar dates and back, does month, weekday and 360-day arithmetic on them,
 * and reads dates and times from text. Dates pass through day counts: first_of_month turns a year
 * and month into a serial and SerialToDate goes the other way, so the shift around the 29 February
 * 1900 has to agree in both. Text goes through tokenize, is split where the time starts, and the
 * halves go to parse_time and parse_date before the results are added. The public functions that
 * return false leave their output arguments untouched, and no state is kept between calls.
 */
#include "xls/formula/functions_date.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "xls/base/civil_date.h"
#include "xls/base/text.h"

namespace xls::fn {

namespace {

CivilDate civil_from_days(int64_t z) {
  const TCivilDate date = CivilFromDays(z);
  return {date.year, date.month, date.day};
}

// Day counts of the two origins; a serial is a day count minus one of these, apart from the shift
// below serial 61.
const int64_t kDay1899_12_30 = DaysFromCivil(1899, 12, 30);
const int64_t kDay1904_01_01 = DaysFromCivil(1904, 1, 1);

bool leap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, since it indexes the table directly. February 1900 has 28 days here, so
// callers that accept serial 60 handle the 29th themselves.
int32_t days_in_month(int32_t y, int32_t m) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// The serial of the first day of a month (any year from 0 on), before
// the range check.
int64_t first_of_month(int64_t y, int64_t m, bool date1904) {
  const int64_t days = DaysFromCivil(y, m, 1);
  if (date1904) return days - kDay1904_01_01;
  // 1 January 1900 is 2 days after the origin and becomes serial 1; 1 February is 33 and becomes
  // 32; 1 March is 61 and stays.
  const int64_t serial = days - kDay1899_12_30;
  // Before 1 March 1900 the 1900 system runs one day behind the calendar.
  return serial < 61 ? serial - 1 : serial;
}

int64_t max_serial(bool date1904) { return date1904 ? kMaxSerial1904 : kMaxSerial1900; }

}  // namespace

bool SerialToDate(double serial, bool date1904, CivilDate& out) {
  if (!std::isfinite(serial) || serial < 0) return false;
  const double whole = std::floor(serial);
  // Comparing as doubles before the cast keeps a huge serial from overflowing the integer
  // conversion.
  if (whole > static_cast<double>(max_serial(date1904))) return false;
  const int64_t s = static_cast<int64_t>(whole);
  if (date1904) {
    out = civil_from_days(kDay1904_01_01 + s);
    return true;
  }
  // Serials 0 and 60 name days the calendar lacks, so they are written out by hand instead of
  // computed.
  if (s == 0) {
    out = {1900, 1, 0};
  } else if (s == 60) {
    out = {1900, 2, 29};
  } else {
    // Below 60 the count is a day short: serial 59 becomes origin + 60, which is 28 February 1900,
    // while 61 is used as is and gives 1 March.
    out = civil_from_days(kDay1899_12_30 + (s < 60 ? s + 1 : s));
  }
  return true;
}

// Adds the day to the serial of the month's first day without a range check. A date before 1904
// gives a negative result in the 1904 system, which AddMonths and ParseDateTimeText test for.
double CivilToSerial(const CivilDate& date, bool date1904) {
  if (!date1904 && date.year == 1900 && date.month == 2 && date.day == 29) return 60;
  return static_cast<double>(first_of_month(date.year, date.month, date1904) + date.day - 1);
}

// Normalizes year and month first, then adds the day as a plain offset, so a day of 0 or 40
// carries by itself. Day 0 of March 1900 gives 61 + 0 - 1 = 60, the extra leap day of the 1900
// system.
bool DateToSerial(double year, double month, double day, bool date1904, double& serial) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day)) return false;
  year = std::trunc(year);
  month = std::trunc(month);
  day = std::trunc(day);
  if (year < 0 || year >= 10000) return false;
  // Far beyond any month or day a date can carry into: out of range.
  if (std::fabs(month) > 1e6 || std::fabs(day) > 1e8) return false;
  int64_t y = static_cast<int64_t>(year);
  if (y < 1900) y += 1900;
  // Counts months from year 0 with January as 0, so carrying is one division. Year 2024 with month
  // 0 gives 24287, which splits into year 2023 and month 12.
  const int64_t months = y * 12 + static_cast<int64_t>(month) - 1;
  // Integer division truncates toward zero, so negative counts are shifted by 11 to round down;
  // that keeps m2 within 1 to 12.
  const int64_t y2 = months >= 0 ? months / 12 : (months - 11) / 12;
  const int64_t m2 = months - y2 * 12 + 1;
  if (y2 < 0) return false;
  const int64_t s = first_of_month(y2, m2, date1904) + static_cast<int64_t>(day) - 1;
  // The range is tested only after the day is added, so a month past December 9999 can still be
  // brought back by a day of 0 or less.
  if (s < 0 || s > max_serial(date1904)) return false;
  serial = static_cast<double>(s);
  return true;
}

bool TimeToSerial(double hour, double minute, double second, double& serial) {
  if (!std::isfinite(hour) || !std::isfinite(minute) || !std::isfinite(second)) return false;
  hour = std::trunc(hour);
  minute = std::trunc(minute);
  second = std::trunc(second);
  if (hour > 32767) return false;
  // Single parts may be negative as long as the sum is not: 1 hour and -30 minutes make 1800
  // seconds.
  const double total = hour * 3600 + minute * 60 + second;
  if (total < 0) return false;
  // Drops whole days: 25 hours are 90000 seconds, leaving 3600 / 86400, or 1:00.
  serial = std::fmod(total, 86400.0) / 86400.0;
  return true;
}

bool SerialToTime(double serial, int32_t& hour, int32_t& minute, int32_t& second) {
  if (!std::isfinite(serial) || serial < 0) return false;
  const double fraction = serial - std::floor(serial);
  int64_t seconds = std::llround(fraction * 86400.0);
  // Rounding can reach a full day, as 0.999999 does with 86399.91 seconds. It wraps to 0:00:00,
  // and the caller is not told of the day change.
  if (seconds >= 86400) seconds -= 86400;
  hour = static_cast<int32_t>(seconds / 3600);
  minute = static_cast<int32_t>(seconds / 60 % 60);
  second = static_cast<int32_t>(seconds % 60);
  return true;
}

bool Weekday(double serial, bool date1904, int32_t type, int32_t& out) {
  if (!std::isfinite(serial) || serial < 0) return false;
  const double whole = std::floor(serial);
  if (whole > static_cast<double>(max_serial(date1904))) return false;
  // Serial 1 of the 1900 system is a Sunday (the count keeps its weekdays
  // across the 29 February that never was); the 1904 count is the same
  // days shifted.
  const int64_t s = static_cast<int64_t>(whole) + (date1904 ? 1462 : 0);
  const int32_t sunday0 = static_cast<int32_t>((s + 6) % 7);  // 0 Sunday .. 6 Saturday
  switch (type) {
    case 1:
      out = sunday0 + 1;
      return true;
    case 2:
      // Adding 6 modulo 7 moves Monday to 0 and Sunday to 6.
      out = (sunday0 + 6) % 7 + 1;
      return true;
    case 3:
      out = (sunday0 + 6) % 7;
      return true;
    default:
      break;
  }
  if (type < 11 || type > 17) return false;
  // Type 11 gives 1 (Monday) and type 17 wraps to 0 (Sunday). With type 12 a Monday is (1 - 2 + 7)
  // % 7 + 1 = 7, the last day of a week starting on Tuesday.
  const int32_t first = (type - 10) % 7;  // the Sunday-0 number of the day that counts 1
  out = (sunday0 - first + 7) % 7 + 1;
  return true;
}

// Counts every month as 30 days and every year as 360 after adjusting the day numbers. The result
// is negative when `end` lies in an earlier month than `start`.
bool Days360(double start, double end, bool european, bool date1904, double& out) {
  CivilDate a;
  CivilDate b;
  if (!SerialToDate(start, date1904, a) || !SerialToDate(end, date1904, b)) return false;
  int32_t sd = a.day;
  int32_t ed = b.day;
  if (european) {
    if (sd == 31) sd = 30;
    if (ed == 31) ed = 30;
  } else {
    // The comparison is >= because serial 60 yields day 29 in a February that days_in_month counts
    // as 28 days.
    const bool start_last_of_february = a.month == 2 && a.day >= days_in_month(a.year, 2);
    if (sd == 31 || start_last_of_february) sd = 30;
    // Uses the start day as already adjusted, so the order matters. From 31 January to 31 March is
    // 60 days, but from 15 January it is 60 + 16 = 76, as the end stays on the 31st.
    if (ed == 31 && sd == 30) ed = 30;
  }
  out = (b.year - a.year) * 360.0 + (b.month - a.month) * 30.0 + (ed - sd);
  return true;
}

bool AddMonths(double start, double months, bool end_of_month, bool date1904, double& out) {
  CivilDate date;
  if (!SerialToDate(start, date1904, date) || !std::isfinite(months) || std::fabs(months) > 1e6) return false;
  // Same month count from year 0 as in DateToSerial, with the same rounding down for negative
  // totals.
  const int64_t total = int64_t{date.year} * 12 + date.month - 1 + static_cast<int64_t>(std::trunc(months));
  const int64_t y = total >= 0 ? total / 12 : (total - 11) / 12;
  const int64_t m = total - y * 12 + 1;
  if (y < 1900 || y > 9999) return false;
  const int32_t last = days_in_month(static_cast<int32_t>(y), static_cast<int32_t>(m));
  // 31 January 2024 plus one month is clipped to 29 February. The lower bound of 1 is for serial
  // 0, whose day is 0.
  const int32_t day = end_of_month ? last : std::max(1, std::min(date.day, last));
  const double serial = CivilToSerial({static_cast<int32_t>(y), static_cast<int32_t>(m), day}, date1904);
  if (serial < 0 || serial > static_cast<double>(max_serial(date1904))) return false;
  out = serial;
  return true;
}

// Type 2 numbers Monday as 1, so 1 to 5 are the working days. A serial out of range also gives
// false.
bool IsWorkday(double serial, bool date1904) {
  int32_t day = 0;
  return Weekday(serial, date1904, 2, day) && day <= 5;
}

namespace {

struct DateToken {
  enum Kind : uint8_t { kNumber, kWord, kSeparator };
  Kind kind;
  int64_t number = 0;
  // Counts all digits, leading zeros included, so a two-digit year can be told from a four-digit
  // one even when the values are equal.
  int32_t digits = 0;
  std::u16string text;  // kWord: upper case; kSeparator: the character
};

// Splits text into numbers, words and separators, and fails on any other character. A run of
// blanks and commas becomes one " " separator, which never opens or closes the list and never
// stands beside another separator, so "15 - Mar" gives the same tokens as "15-Mar".
bool tokenize(std::u16string_view text, std::vector<DateToken>& out) {
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      DateToken t{DateToken::kNumber, 0, 0, {}};
      while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Only the first nine digits enter the value, which rules out overflow; parse_time relies
        // on the same limit.
        if (t.digits < 9) t.number = t.number * 10 + (text[i] - u'0');
        ++t.digits;
        ++i;
      }
      out.push_back(t);
    } else if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
      DateToken t{DateToken::kWord, 0, 0, {}};
      while (i < text.size() &&
             ((text[i] >= u'A' && text[i] <= u'Z') || (text[i] >= u'a' && text[i] <= u'z'))) {
        t.text.push_back(LetterUpper(text[i]));
        ++i;
      }
      out.push_back(t);
    } else if (c == u' ' || c == u',') {
      // Blanks and commas only part the other tokens.
      ++i;
      if (!out.empty() && out.back().kind != DateToken::kSeparator)
        out.push_back({DateToken::kSeparator, 0, 0, u" "});
    } else if (c == u'-' || c == u'/' || c == u':' || c == u'.') {
      if (!out.empty() && out.back().kind == DateToken::kSeparator && out.back().text == u" ") out.pop_back();
      out.push_back({DateToken::kSeparator, 0, 0, std::u16string(1, c)});
      ++i;
      while (i < text.size() && text[i] == u' ') ++i;
    } else {
      return false;
    }
  }
  if (!out.empty() && out.back().kind == DateToken::kSeparator && out.back().text == u" ") out.pop_back();
  return true;
}

// Returns 0 for an unknown name, which parse_date rejects through its month range. Three letters
// are enough to tell the months apart.
int32_t month_of_name(const std::u16string& word) {
  static constexpr std::u16string_view kNames[] = {u"JANUARY",   u"FEBRUARY", u"MARCH",    u"APRIL",
                                                   u"MAY",       u"JUNE",     u"JULY",     u"AUGUST",
                                                   u"SEPTEMBER", u"OCTOBER",  u"NOVEMBER", u"DECEMBER"};
  if (word.size() < 3) return 0;
  for (int32_t i = 0; i < 12; ++i) {
    // The whole name or its first three letters ("SEPT" too).
    if (kNames[i].starts_with(word)) return i + 1;
  }
  return 0;
}

// One or two digits are put in a century: 29 becomes 2029 and 30 becomes 1930. Longer years are
// taken as written.
int64_t full_year(const DateToken& t) {
  if (t.digits <= 2) return t.number < 30 ? 2000 + t.number : 1900 + t.number;
  return t.number;
}

bool is_sep(const DateToken& t, std::u16string_view chars) {
  return t.kind == DateToken::kSeparator && chars.find(t.text[0]) != std::u16string_view::npos;
}

// The date tokens [0, n) as a day, month and year.
bool parse_date(const std::vector<DateToken>& t, size_t n, CivilDate& out) {
  // Drop the separators that carry no meaning between the date parts.
  std::vector<const DateToken*> parts;
  std::u16string seps;
  for (size_t i = 0; i < n; ++i) {
    if (t[i].kind == DateToken::kSeparator) {
      seps += t[i].text;
    } else {
      parts.push_back(&t[i]);
    }
  }
  if (parts.size() != 3) return false;
  const DateToken& a = *parts[0];
  const DateToken& b = *parts[1];
  const DateToken& c = *parts[2];
  int64_t y = 0;
  int64_t m = 0;
  int64_t d = 0;
  using K = DateToken::Kind;
  if (a.kind == K::kNumber && b.kind == K::kNumber && c.kind == K::kNumber) {
    // All-number dates need the same mark twice, so "3/15-2024" and "3 15 2024" fail. Dates with a
    // month name are not held to this.
    if (seps != u"--" && seps != u"//") return false;
    if (a.digits == 4) {  // year first: 2024-03-15
      y = a.number;
      m = b.number;
      d = c.number;
    } else {  // month first: 3/15/2024
      m = a.number;
      d = b.number;
      y = full_year(c);
    }
  } else if (a.kind == K::kNumber && b.kind == K::kWord && c.kind == K::kNumber) {  // 15-Mar-2024
    d = a.number;
    m = month_of_name(b.text);
    y = full_year(c);
  } else if (a.kind == K::kWord && b.kind == K::kNumber && c.kind == K::kNumber) {  // March 15, 2024
    m = month_of_name(a.text);
    d = b.number;
    y = full_year(c);
  } else {
    return false;
  }
  // The range checks come before days_in_month, which needs a month from 1 to 12.
  if (m < 1 || m > 12 || y < 1900 || y > 9999 || d < 1) return false;
  const bool february_1900 = y == 1900 && m == 2 && d == 29;
  if (d > days_in_month(static_cast<int32_t>(y), static_cast<int32_t>(m)) && !february_1900) return false;
  out = {static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d)};
  return true;
}

// The time tokens [first, size) as a fraction of a day.
bool parse_time(const std::vector<DateToken>& t, size_t first, double& fraction) {
  std::vector<const DateToken*> numbers;
  int32_t meridiem = 0;  // 1 AM, 2 PM
  bool fractional_seconds = false;
  double milliseconds = 0;
  for (size_t i = first; i < t.size(); ++i) {
    const DateToken& token = t[i];
    if (token.kind == DateToken::kNumber) {
      if (meridiem != 0) return false;
      if (fractional_seconds) {
        // Holds a fraction of a second, not milliseconds: ".250" is 250 / 10^3 = 0.25. The
        // exponent stops at 9 because the token's value does too.
        milliseconds = static_cast<double>(token.number) / std::pow(10.0, std::min(token.digits, 9));
        fractional_seconds = false;
        continue;
      }
      numbers.push_back(&token);
    } else if (token.kind == DateToken::kWord) {
      if (meridiem != 0 || (token.text != u"AM" && token.text != u"PM")) return false;
      meridiem = token.text == u"AM" ? 1 : 2;
    } else if (token.text == u".") {
      if (numbers.size() != 3) return false;
      fractional_seconds = true;
    } else if (token.text != u":" && token.text != u" ") {
      return false;
    }
  }
  // A lone number counts as a time only with AM or PM, as in "6 PM".
  if (numbers.empty() || numbers.size() > 3 || (numbers.size() == 1 && meridiem == 0)) return false;
  int64_t h = numbers[0]->number;
  const int64_t m = numbers.size() > 1 ? numbers[1]->number : 0;
  const int64_t s = numbers.size() > 2 ? numbers[2]->number : 0;
  if (m > 59 || s > 59) return false;
  if (meridiem != 0) {
    if (h < 1 || h > 12) return false;
    // 12 AM is hour 0 and 12 PM is hour 12, so 12 is zeroed before the afternoon's 12 hours are
    // added. "6:45 PM" gives 67500 / 86400 = 0.78125.
    if (h == 12) h = 0;
    if (meridiem == 2) h += 12;
  } else if (h > 23) {
    return false;
  }
  fraction = (static_cast<double>(h * 3600 + m * 60 + s) + milliseconds) / 86400.0;
  return true;
}

}  // namespace

bool ParseDateTimeText(std::u16string_view text, bool date1904, double& serial) {
  std::vector<DateToken> tokens;
  if (!tokenize(text, tokens) || tokens.empty()) return false;
  // The time begins at the number before the first ":" or before AM/PM.
  size_t time_start = tokens.size();
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind != DateToken::kNumber) continue;
    const DateToken& next = tokens[i + 1];
    const bool colon = is_sep(next, u":");
    const bool meridiem = next.kind == DateToken::kSeparator && i + 2 < tokens.size() &&
                          tokens[i + 2].kind == DateToken::kWord &&
                          (tokens[i + 2].text == u"AM" || tokens[i + 2].text == u"PM");
    if (colon || meridiem || (next.kind == DateToken::kWord && (next.text == u"AM" || next.text == u"PM"))) {
      time_start = i;
      break;
    }
  }
  double fraction = 0;
  if (time_start < tokens.size() && !parse_time(tokens, time_start, fraction)) return false;
  // Steps back over the separators between date and time. In "2024-03-15 06:00" the time starts at
  // token 6 and the date keeps tokens 0 to 4, giving 45366 + 0.25.
  size_t date_end = time_start;
  while (date_end > 0 && tokens[date_end - 1].kind == DateToken::kSeparator) --date_end;
  double day = 0;
  if (date_end > 0) {
    CivilDate date;
    if (!parse_date(tokens, date_end, date)) return false;
    day = CivilToSerial(date, date1904);
    // Years 1900 to 1903 parse as dates but have no serial in the 1904 system.
    if (day < 0) return false;
  } else if (time_start == tokens.size()) {
    return false;
  }
  serial = day + fraction;
  return true;
}

}  // namespace xls::fn
