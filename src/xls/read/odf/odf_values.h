// The value attributes of OpenDocument cells, as the numbers the model
// keeps.
#pragma once

#include <cstdint>
#include <string_view>

namespace xls {

// A decimal number as the documents write it ("-1.5", "2E-3"); false for
// anything else, including "inf" and "nan".
bool ParseOdfNumber(std::string_view text, double& value);

// An ISO date or date and time ("2008-01-31", "2008-01-31T13:30:00.5",
// with a zone suffix that is ignored) as days counted from 30 December
// 1899, with the time of day as the fraction. False for a text that is not
// one (or whose year is beyond 0001..9999).
bool ParseOdfDate(std::string_view text, double& days);

// An ISO duration ("PT12H30M00S", "PT36H", "P1DT2H", "-PT1H", seconds with
// a fraction) in days. False for a text that is not one.
bool ParseOdfDuration(std::string_view text, double& days);

// The error value shown as `text` ("#DIV/0!", "#N/A", and the other
// program's own "Err:502"...), as one of the seven error codes; false for a
// text that names none.
bool OdfErrorCode(std::u16string_view text, uint8_t& code);

}  // namespace xls
