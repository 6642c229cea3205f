// The small texts of Open XML spreadsheet parts turned into values: cell
// references ("B7"), ranges ("A1:C3"), texts with their _xHHHH_ escapes,
// error values, ISO 8601 dates, and formulas in the engine's syntax.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xls {

// 0-based; a file may name cells far past the model's extent (XFD1048576),
// so the values are not bounded by it.
struct TOoxmlCell {
  uint32_t row = 0;
  uint32_t col = 0;
};
struct TOoxmlRange {
  TOoxmlCell first;
  TOoxmlCell last;
};

// "B7", "$B$7" (letters in either case): false for anything else, also
// for a row or column beyond what any spreadsheet has (XFD, 1048576) by
// more than a little (the values must fit in 32 bits).
bool ParseOoxmlCell(std::string_view text, TOoxmlCell& cell);
// "A1:C3" or a single cell "B2" (first == last); corners put in order.
bool ParseOoxmlRange(std::string_view text, TOoxmlRange& range);
// The 0-based column of the letters in "B7" ("B"), for a cell whose row
// the caller knows; false when the text does not start with letters.
bool ParseOoxmlColumn(std::string_view text, uint32_t& col);

// Appends the UTF-8 text to `out` as UTF-16, turning each _xHHHH_ escape
// into the UTF-16 code unit it names (how the files carry characters XML
// cannot hold, such as control characters; _x005F_ is the underscore).
void AppendOoxmlText(std::string_view utf8, std::u16string& out);
std::u16string OoxmlText(std::string_view utf8);

// The error code (ErrorCode, variant.h) of an error value's text ("#N/A");
// -1 for any other text.
int OoxmlErrorCode(std::string_view text);

// An ISO 8601 date, date and time, or time ("2024-03-01",
// "2024-03-01T12:30:00.5Z", "T08:00:00" or "08:00:00") as a serial of the
// workbook's date system: days from 30 Dec 1899 with 1900-01-01 as 1 (the
// 1900 system keeps its 29 Feb 1900, so days before March 1900 count one
// less), or days from 1 Jan 1904. False when it is none of those forms.
bool OoxmlDateSerial(std::string_view text, bool date1904, double& serial);

// A formula as the file writes it (no "=", "," between arguments,
// functions of newer versions named "_xlfn.NAME") in the engine's text
// syntax: ";" between arguments, the prefixes gone, line breaks and tabs
// as blanks. Strings and quoted sheet names are kept as they are; what the
// engine does not parse (array constants, structured references) stays for
// its parser to refuse.
std::u16string OoxmlFormulaToEngine(std::string_view formula);

}  // namespace xls
