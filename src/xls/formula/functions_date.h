// Date serial arithmetic of the two date systems of spreadsheet files.
//
// The 1900 system counts serial 1 as 1 January 1900 and keeps the 29
// February 1900 that never was (serial 60), so serials from 61 on (1 March
// 1900) are days since 30 December 1899 and the ones below are one day
// later than that count; serial 0 is "0 January 1900". The 1904 system
// counts serial 0 as 1 January 1904. Both end at 31 December 9999. A time
// of day is the fraction of a serial.
#pragma once

#include <cstdint>
#include <string_view>

namespace xls::fn {

struct CivilDate {
  int32_t year = 0;
  int32_t month = 0;  // 1..12
  int32_t day = 0;    // 1..31; 0 for serial 0 of the 1900 system
};

// The last serial of each system: 31 December 9999.
inline constexpr int32_t kMaxSerial1900 = 2958465;
inline constexpr int32_t kMaxSerial1904 = 2957003;

// The date of the whole part of `serial`; false for a negative serial or
// one after 31 December 9999 (the spreadsheet's #NUM!).
bool SerialToDate(double serial, bool date1904, CivilDate& out);
// DATE(year; month; day): the arguments truncated, a year 0..1899 counted
// from 1900, months and days beyond their range carried into the next
// (or back into the previous) month and year. False (#NUM!) for a year
// outside 0..9999 or a result outside the system.
bool DateToSerial(double year, double month, double day, bool date1904, double& serial);
// The serial of a valid calendar date, with no carrying.
double CivilToSerial(const CivilDate& date, bool date1904);
// TIME(hour; minute; second): the parts truncated and added up; false
// (#NUM!) when the total is negative or 32768 hours or more. The result
// is the time of day (whole days are dropped).
bool TimeToSerial(double hour, double minute, double second, double& serial);
// The time of day of `serial` to the second (a time within half a second
// of midnight is the midnight after); false for a negative serial.
bool SerialToTime(double serial, int32_t& hour, int32_t& minute, int32_t& second);
// WEEKDAY(serial; type) for types 1 (Sunday 1..Saturday 7), 2 (Monday
// 1..Sunday 7), 3 (Monday 0..Sunday 6) and 11..17 (1 for Monday..Sunday
// respectively); false (#NUM!) for other types or a serial out of range.
bool Weekday(double serial, bool date1904, int32_t type, int32_t& out);
// DAYS360 between two serials, the US method (the last day of February
// and the 31st count as the 30th) or the European one (the 31st counts as
// the 30th).
bool Days360(double start, double end, bool european, bool date1904, double& out);
// EDATE and EOMONTH: the date `months` (truncated) from `start`, the day
// kept (clipped to the month's last day), or the last day of that month.
bool AddMonths(double start, double months, bool end_of_month, bool date1904, double& out);
// Monday to Friday.
bool IsWorkday(double serial, bool date1904);

// Reads a date, a time or both from text as DATEVALUE, TIMEVALUE and
// VALUE do: "2024-03-15", "3/15/2024", "15-Mar-2024", "15 March 2024",
// "March 15, 2024", "12:30", "6:45 PM", "18:30:15", "2024-03-15 06:00".
// `serial` is the date's serial (0 when only a time is given) plus the
// time's fraction. False for anything else or an impossible date.
bool ParseDateTimeText(std::u16string_view text, bool date1904, double& serial);

}  // namespace xls::fn
