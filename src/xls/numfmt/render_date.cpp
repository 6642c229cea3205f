// Dates and times through a date section. A serial counts days from the
// workbook's epoch, its fraction the time of day. The 1900 system counts as
// spreadsheets always have: day 1 is 1 January 1900, day 60 is the 29
// February 1900 that never was, and day 0 shows as 0 January 1900.
#include <cmath>
#include <cstdint>

#include "xls/base/civil_date.h"
#include "xls/numfmt/format_code.h"

namespace xls::numfmt::detail {
namespace {

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  const TCivilDate date = xls::CivilFromDays(z);
  year = date.year, month = date.month, day = date.day;
}

const int64_t kEpoch1899 = DaysFromCivil(1899, 12, 30);
const int64_t kEpoch1904 = DaysFromCivil(1904, 1, 1);

void AppendInt(std::u16string& out, int64_t v, int min_digits) {
  char16_t tmp[24];
  int n = 0;
  uint64_t u = uint64_t(v < 0 ? -v : v);
  do {
    tmp[n++] = char16_t(u'0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) out.push_back(u'-');
  for (int i = n; i < min_digits; ++i) out.push_back(u'0');
  while (n > 0) out.push_back(tmp[--n]);
}

}  // namespace

bool RenderDate(const TSection& s, double value, const TRenderContext& ctx, std::u16string& out) {
  if (!(value >= 0) || value > 1e9) return false;
  static const int64_t kUnits[] = {1, 10, 100, 1000};
  const int64_t per_second = kUnits[s.sub_second_digits];
  const int64_t per_day = 86400 * per_second;
  // Clock seconds round to the nearest shown unit (LibreOffice cuts them
  // off instead; spreadsheets that write .xls round).
  // A date alone is the day the serial falls in (a hair's breadth before
  // midnight is still that day).
  const int64_t total = s.has_time ? int64_t(std::floor(value * double(per_day) + 0.5))
                                   : int64_t(std::floor(value + 1e-9)) * per_day;
  const int64_t days = total / per_day;
  const int64_t in_day = total % per_day;
  const int64_t second_of_day = in_day / per_second;
  const int64_t fraction = in_day % per_second;

  int year = 1900, month = 1, day = 0, weekday = 0;
  if (ctx.date1904) {
    CivilFromDays(kEpoch1904 + days, year, month, day);
    weekday = int((days + 5) % 7);  // 1 January 1904 was a Friday
  } else {
    if (days == 0) {
      year = 1900, month = 1, day = 0;
    } else if (days == 60) {
      year = 1900, month = 2, day = 29;
    } else {
      CivilFromDays(kEpoch1899 + days + (days < 60 ? 1 : 0), year, month, day);
    }
    weekday = int((days + 6) % 7);  // day 1 counts as a Sunday
  }
  if (year > 9999) return false;

  const int hour = int(second_of_day / 3600);
  const int minute = int(second_of_day / 60 % 60);
  const int second = int(second_of_day % 60);
  const TNames& names = NamesFor(s.lcid);
  for (const TToken& t : s.tokens) {
    if (AppendLiteralOrFill(s, t, ctx, out)) continue;
    switch (t.kind) {
      case TKind::kYear2:
        AppendInt(out, year % 100, 2);
        break;
      case TKind::kYear4:
        AppendInt(out, year, 4);
        break;
      case TKind::kMonth:
        AppendInt(out, month, 1);
        break;
      case TKind::kMonth2:
        AppendInt(out, month, 2);
        break;
      case TKind::kMonthAbbr:
        out.append(names.months_abbr[month - 1]);
        break;
      case TKind::kMonthName:
        out.append(s.has_day && names.months_of_day ? names.months_of_day[month - 1]
                                                    : names.months[month - 1]);
        break;
      case TKind::kMonthLetter:
        out.push_back(names.months[month - 1][0]);
        break;
      case TKind::kDay:
        AppendInt(out, day, 1);
        break;
      case TKind::kDay2:
        AppendInt(out, day, 2);
        break;
      case TKind::kDayAbbr:
        out.append(names.days_abbr[weekday]);
        break;
      case TKind::kDayName:
        out.append(names.days[weekday]);
        break;
      case TKind::kHour:
      case TKind::kHour2: {
        int h = hour;
        if (s.twelve_hour) h = hour % 12 == 0 ? 12 : hour % 12;
        AppendInt(out, h, t.kind == TKind::kHour ? 1 : 2);
        break;
      }
      case TKind::kMinute:
      case TKind::kMinute2:
        AppendInt(out, minute, t.kind == TKind::kMinute ? 1 : 2);
        break;
      case TKind::kSecond:
      case TKind::kSecond2:
        AppendInt(out, second, t.kind == TKind::kSecond ? 1 : 2);
        break;
      case TKind::kSubSecond: {
        out.push_back(u'.');
        char16_t digits[3];
        int64_t f = fraction;
        for (int i = s.sub_second_digits - 1; i >= 0; --i) {
          digits[i] = char16_t(u'0' + f % 10);
          f /= 10;
        }
        for (int i = 0; i < t.n && i < s.sub_second_digits; ++i) out.push_back(digits[i]);
        break;
      }
      case TKind::kAmPm:
        // A/P shows the letters in the case written; AM/PM always capitals.
        if (t.ch == 0)
          out.append(hour >= 12 ? u"PM" : u"AM");
        else
          out.push_back(hour >= 12 ? char16_t(t.ch + (u'P' - u'A')) : t.ch);
        break;
      case TKind::kElapsedHour:
        AppendInt(out, total / (3600 * per_second), t.n);
        break;
      case TKind::kElapsedMinute:
        AppendInt(out, total / (60 * per_second), t.n);
        break;
      case TKind::kElapsedSecond:
        AppendInt(out, total / per_second, t.n);
        break;
      default:
        break;
    }
  }
  return true;
}

void RenderText(const TSection& s, std::u16string_view text, const TRenderContext& ctx, std::u16string& out) {
  for (const TToken& t : s.tokens) {
    if (t.kind == TKind::kText)
      out.append(text);
    else
      AppendLiteralOrFill(s, t, ctx, out);
  }
}

}  // namespace xls::numfmt::detail
