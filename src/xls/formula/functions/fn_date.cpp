// The date and time functions, in the workbook's date system: DATE, TIME,
// the parts of a serial, WEEKDAY, DATEVALUE, TIMEVALUE, DAYS360, and the
// add-in ones EDATE, EOMONTH, NETWORKDAYS and WORKDAY.
#include <algorithm>
#include <cmath>
#include <vector>

#include "xls/base/variant.h"
#include "xls/formula/criteria.h"
#include "xls/formula/functions/fn_area.h"
#include "xls/formula/functions_date.h"
#include "xls/formula/functions_math.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsvalue.h"

namespace xls {
namespace {

// Argument i as a date serial: a number as it is, a text that reads as a
// number or a date; else #VALUE! is latched.
double serial_arg(TXLSCallArgs& a, int32_t i) {
  const Variant v = a.Value(i);
  if (a.Failed()) return 0;
  // An error value in the argument becomes the call's latched failure. The 0 returned with it is a
  // filler, so callers must test a.Failed() before using the serial.
  if (IsErrorValue(v)) {
    a.Fail(static_cast<int32_t>(v.AsInt64()));
    return 0;
  }
  if (IsNumberValue(v)) return v.AsDouble();
  // A truth value counts as 1 or 0 and a blank as 0, so neither reaches the text parsing below.
  if (v.Type() == varBoolean) return v.AsBool() ? 1 : 0;
  if (IsBlankValue(v)) return 0;
  std::u16string buffer;
  const std::u16string_view text = TextOf(v, buffer);
  double serial = 0;
  // The number reading is tried first, so a text that reads as a plain number is taken as a
  // serial, and only other texts are parsed as dates in the workbook's date system.
  if (fn::ParseNumberText(text, serial) || fn::ParseDateTimeText(text, a.Date1904(), serial)) return serial;
  a.Fail(ecValue);
  return 0;
}

// Pairs a conversion's success flag with its output: the serial when it worked, #NUM! when the
// date or time could not be formed.
Variant serial_result(bool ok, double serial) { return ok ? Variant::Double(serial) : Variant::Error(ecNum); }

Variant Date(TXLSCallArgs& a) {
  const double y = a.Number(0);
  const double m = a.Number(1);
  const double d = a.Number(2);
  // One check after the three reads is enough, since a failure stays latched; it must come before
  // the numbers are used.
  if (a.Failed()) return a.Error();
  double serial = 0;
  // The conversion is a statement of its own because it writes `serial`. Nested in the
  // serial_result call, it might run after `serial` had already been copied as an argument, as C++
  // leaves that order open.
  const auto status = fn::DateToSerial(y, m, d, a.Date1904(), serial);
  return serial_result(status, serial);
}

Variant Time(TXLSCallArgs& a) {
  const double h = a.Number(0);
  const double m = a.Number(1);
  const double s = a.Number(2);
  if (a.Failed()) return a.Error();
  double serial = 0;
  const auto status = fn::TimeToSerial(h, m, s, serial);
  return serial_result(status, serial);
}

enum class Part { kYear, kMonth, kDay, kHour, kMinute, kSecond };

// P is fixed at compile time, so each part is a separate plain function that kDate can point to.
// Year, month and day depend on the workbook's date system; hour, minute and second come from the
// serial alone.
template <Part P>
Variant part_of(TXLSCallArgs& a) {
  const double serial = serial_arg(a, 0);
  if (a.Failed()) return a.Error();
  if (P == Part::kYear || P == Part::kMonth || P == Part::kDay) {
    fn::CivilDate date;
    if (!fn::SerialToDate(serial, a.Date1904(), date)) return Variant::Error(ecNum);
    return Variant::Integer(P == Part::kYear ? date.year : (P == Part::kMonth ? date.month : date.day));
  }
  int32_t h = 0;
  int32_t m = 0;
  int32_t s = 0;
  if (!fn::SerialToTime(serial, h, m, s)) return Variant::Error(ecNum);
  return Variant::Integer(P == Part::kHour ? h : (P == Part::kMinute ? m : s));
}

Variant Weekday(TXLSCallArgs& a) {
  const double serial = serial_arg(a, 0);
  // Without a second argument the numbering type is 1. It is read before the failure check so that
  // a bad type is caught there too.
  const int32_t type = a.Missing(1) ? 1 : a.Integer(1);
  if (a.Failed()) return a.Error();
  int32_t day = 0;
  if (!fn::Weekday(serial, a.Date1904(), type, day)) return Variant::Error(ecNum);
  return Variant::Integer(day);
}

// DATEVALUE and TIMEVALUE read text only: the date's serial or the time's
// fraction of what the text holds.
template <bool Date>
Variant value_of_text(TXLSCallArgs& a) {
  const Variant v = a.Value(0);
  if (a.Failed()) return a.Error();
  if (IsErrorValue(v)) return v;
  // Unlike serial_arg, a number is refused here even though it could be a serial; an error value
  // has already been passed through unchanged.
  if (!v.IsText()) return Variant::Error(ecValue);
  std::u16string buffer;
  double serial = 0;
  if (!fn::ParseDateTimeText(TextOf(v, buffer), a.Date1904(), serial)) return Variant::Error(ecValue);
  // The floor splits the serial into whole days and time: 36526.75 gives 36526 for DATEVALUE and
  // 0.75 for TIMEVALUE.
  const double day = std::floor(serial);
  return Variant::Double(Date ? day : serial - day);
}

Variant Days360(TXLSCallArgs& a) {
  const double start = serial_arg(a, 0);
  const double end = serial_arg(a, 1);
  // The third argument is read only when it is present; otherwise the European method is off.
  const bool european = a.Count() > 2 && !a.Missing(2) && a.Boolean(2);
  if (a.Failed()) return a.Error();
  double days = 0;
  if (!fn::Days360(start, end, european, a.Date1904(), days)) return Variant::Error(ecNum);
  return Variant::Double(days);
}

template <bool EndOfMonth>
Variant add_months(TXLSCallArgs& a) {
  const double start = serial_arg(a, 0);
  const double months = a.Number(1);
  if (a.Failed()) return a.Error();
  double serial = 0;
  // The time of day is cut from the start before months are added. EndOfMonth is what separates
  // EOMONTH from EDATE.
  const auto status = fn::AddMonths(std::trunc(start), months, EndOfMonth, a.Date1904(), serial);
  return serial_result(status, serial);
}

// The holidays argument: serials of dates, sorted, whole days.
bool holidays_arg(TXLSCallArgs& a, int32_t i, std::vector<double>& out) {
  // No holidays is a success that leaves `out` empty.
  if (a.Count() <= i || a.Missing(i)) return true;
  TXLSArea area;
  Variant value;
  int32_t error = fn::kNoError;
  if (a.AreaOrValue(i, area, value)) {
    UsedPart(a, area).Each([&](const Variant& v) {
      if (IsErrorValue(v)) {
        error = static_cast<int32_t>(v.AsInt64());
        return false;
      }
      // Only numbers count as holidays: texts, truth values and blanks in the area are skipped
      // without an error. The floor drops any time of day, so that entries compare equal to
      // whole-day serials.
      if (IsNumberValue(v)) out.push_back(std::floor(v.AsDouble()));
      return true;
    });
  } else if (IsErrorValue(value)) {
    error = static_cast<int32_t>(value.AsInt64());
  } else if (IsNumberValue(value)) {
    out.push_back(std::floor(value.AsDouble()));
  }
  // A status other than 1 is reported as false without latching an error; the callers then return
  // an empty Variant instead of a.Error().
  if (a.Status() != 1) return false;
  if (error != fn::kNoError) {
    a.Fail(error);
    return false;
  }
  // The sort serves both std::unique, which drops only neighbouring duplicates, and the binary
  // search in is_holiday. Without the removal, a date listed twice would be subtracted twice in
  // workdays_between.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

// Needs the sorted list from holidays_arg. Exact comparison of doubles works because both sides
// are whole numbers.
bool is_holiday(const std::vector<double>& holidays, double day) {
  return std::binary_search(holidays.begin(), holidays.end(), day);
}

// The working days from `first` to `last` (both included, first <= last).
double workdays_between(double first, double last, bool date1904, const std::vector<double>& holidays) {
  // Whole weeks hold five working days each; the rest is counted.
  const double days = last - first + 1;
  // From 2 to 11 there are 10 days, so one whole week gives 5 and the loop below tests only days
  // 9, 10 and 11. The loop never runs more than six times, however long the span.
  const double weeks = std::floor(days / 7);
  double count = weeks * 5;
  for (double d = first + weeks * 7; d <= last; ++d) {
    if (fn::IsWorkday(d, date1904)) ++count;
  }
  for (double h : holidays) {
    // A holiday is taken off only if it was counted, that is, inside the span and not on a
    // weekend.
    if (h >= first && h <= last && fn::IsWorkday(h, date1904)) --count;
  }
  return count;
}

Variant NetworkDays(TXLSCallArgs& a) {
  const double start = std::floor(serial_arg(a, 0));
  const double end = std::floor(serial_arg(a, 1));
  std::vector<double> holidays;
  // The holidays are read even if a date has already failed, so a.Failed() is tested as well as
  // the result. The status decides between an empty Variant and the latched error.
  if (!holidays_arg(a, 2, holidays) || a.Failed()) return a.Status() != 1 ? Variant() : a.Error();
  fn::CivilDate check;
  // Only the success of the conversion matters here: it proves both serials are valid dates, and
  // `check` is then discarded.
  if (!fn::SerialToDate(start, a.Date1904(), check) || !fn::SerialToDate(end, a.Date1904(), check)) {
    return Variant::Error(ecNum);
  }
  if (start <= end) return Variant::Double(workdays_between(start, end, a.Date1904(), holidays));
  // workdays_between needs its first day not after its last, so reversed dates are swapped and the
  // count negated. From 10 back to 4 is seven days, which gives -5 without holidays.
  return Variant::Double(-workdays_between(end, start, a.Date1904(), holidays));
}

// WORKDAY(start; days[; holidays]): the working day `days` working days
// after (before) `start`; `start` itself when `days` is 0.
Variant WorkDay(TXLSCallArgs& a) {
  double day = std::floor(serial_arg(a, 0));
  // A fractional count is cut towards zero, so -2.7 becomes -2.
  const double steps = std::trunc(a.Number(1));
  std::vector<double> holidays;
  if (!holidays_arg(a, 2, holidays) || a.Failed()) return a.Status() != 1 ? Variant() : a.Error();
  const double last = a.Date1904() ? fn::kMaxSerial1904 : fn::kMaxSerial1900;
  // A count larger than the last serial could never fit in the date range, so it is refused before
  // the walk starts.
  if (day < 0 || day > last || std::fabs(steps) > last) return Variant::Error(ecNum);
  const double direction = steps < 0 ? -1 : 1;
  // The day moves before it is tested, so `start` itself is never counted, and with 0 days it is
  // returned even if it is a weekend or holiday. Days off are stepped over without reducing
  // `left`: from 10 with one day to go, if 11 and 12 are off, the result is 13.
  for (double left = std::fabs(steps); left > 0;) {
    day += direction;
    // Tested on each step, so the walk ends with #NUM! as soon as it leaves the date range in
    // either direction.
    if (day < 0 || day > last) return Variant::Error(ecNum);
    if (fn::IsWorkday(day, a.Date1904()) && !is_holiday(holidays, day)) --left;
  }
  return Variant::Double(day);
}

// clang-format off
constexpr TXLSFunctionDef kDate[] = {
    {  65, Date,                     3, 3, ffNone},
    {  66, Time,                     3, 3, ffNone},
    {  67, part_of<Part::kDay>,      1, 1, ffNone},
    {  68, part_of<Part::kMonth>,    1, 1, ffNone},
    {  69, part_of<Part::kYear>,     1, 1, ffNone},
    {  70, Weekday,                  1, 2, ffNone},
    {  71, part_of<Part::kHour>,     1, 1, ffNone},
    {  72, part_of<Part::kMinute>,   1, 1, ffNone},
    {  73, part_of<Part::kSecond>,   1, 1, ffNone},
    { 140, value_of_text<true>,      1, 1, ffNone},
    { 141, value_of_text<false>,     1, 1, ffNone},
    { 220, Days360,                  2, 3, ffNone},
    {afEDate,       add_months<false>, 2, 2, ffNone},
    {afEOMonth,     add_months<true>,  2, 2, ffNone},
    {afNetworkDays, NetworkDays,       2, 3, ffNone},
    {afWorkDay,     WorkDay,           2, 3, ffNone},
};
// clang-format on

}  // namespace

// The row count comes from the array itself, so a function added to kDate is registered with no
// change here.
void RegisterDateFunctions(TXLSFunctionTable& table) { table.Add(kDate, std::size(kDate)); }

}  // namespace xls
