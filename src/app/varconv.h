// Conversions of cell values to snapshot text and to integers, in the
// user's locale (decimal separator, short date and time formats read once
// at start, see xls::InitLocaleFromEnvironment).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/display_codepage.h"
#include "xls/base/variant.h"

namespace hollmere {

// A value that does not convert; the message names the source and target
// kinds as operators see them ("Could not convert variant of type (Null)
// into type (Integer)").
class VariantConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value as text in the display's code page (Windows-1252 unless
// given); an error value as its text ("#DIV/0!"). Throws
// VariantConversionError for Null and for kinds that have no text.
std::string VariantToText(const xls::Variant& value,
                          const DisplayCodePage& code_page = DisplayCodePage::Windows1252());

// The value as a signed 32-bit integer: numbers rounded half to even, text
// parsed as a number in the user's locale. Throws VariantConversionError.
int32_t VariantToInteger(const xls::Variant& value);

// A date serial (days since 1899-12-30, fraction = time of day) as the
// locale's short date, a space and the time when there is a time part, or
// the time alone when the date part is 0. Times are rounded to the second.
// Returns false for serials outside the years 100..9999.
bool FormatDateSerial(double serial, std::string& out);

}  // namespace hollmere
