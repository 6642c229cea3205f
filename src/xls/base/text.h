// Text helpers shared by every unit: the 8-bit code page (Windows-1252 on
// this platform), UTF-16 and UTF-8, ASCII casing, the general number form
// and banker's rounding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xls {

// Windows-1252 bytes to UTF-16. Every byte maps to one code unit; the five
// bytes the code page leaves undefined map to the C1 control of the same
// value, as the system conversion does.
std::u16string AnsiToWide(std::string_view ansi);
// The same into `out` (replacing it), with no text in between: the
// reader's road for every 8-bit text of a file.
void AnsiToWide(const uint8_t* bytes, size_t n, std::u16string& out);
// UTF-16 to Windows-1252; a code unit the code page cannot represent
// becomes '?' (a surrogate pair gives one '?').
std::string WideToAnsi(std::u16string_view wide);

// UTF-8 <-> UTF-16 for the edges of the system (terminal, window toolkit,
// file names). Malformed input becomes U+FFFD.
std::string WideToUtf8(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
// The same appended to `out`, stopping before `out` would hold more than
// `cap` code units (a surrogate pair that does not fit is left out whole):
// the readers' road for the texts of XML parts.
void AppendUtf8ToWide(std::string_view utf8, std::u16string& out, size_t cap = SIZE_MAX);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// ASCII-only case mapping; other characters are left alone.
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
std::u16string AsciiUpper(std::u16string_view s);
std::u16string AsciiLower(std::u16string_view s);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);

// Case mapping of letters of every script a workbook's texts commonly hold:
// ASCII, Latin-1 Supplement, Latin Extended-A, Greek and Cyrillic. Other
// code units, and letters without a one-unit partner (the sharp s), are left
// alone. The same in every locale: no library or locale tables behind it.
char16_t LetterUpper(char16_t c);
char16_t LetterLower(char16_t c);
std::u16string TextUpper(std::u16string_view s);
std::u16string TextLower(std::u16string_view s);
// -1, 0 or 1: the texts compared unit by unit after lower-casing each, a
// prefix sorting first ("abc" equals "ABC", "a" comes before "B").
int CompareIgnoreCase(std::u16string_view a, std::u16string_view b);
// -1, 0 or 1 in the order spreadsheets sort texts: without regard to case,
// a Latin letter with an accent next to its plain letter ("é" before "f"),
// and texts that differ only in their accents by CompareIgnoreCase. 0 only
// when CompareIgnoreCase is 0.
int CollateIgnoreCase(std::u16string_view a, std::u16string_view b);

// The process-wide number and date conventions, read once at start from the
// environment (LC_ALL / LC_NUMERIC / LC_TIME / LANG). Until then the C
// locale's conventions hold: '.' and "%m/%d/%y" / "%H:%M:%S".
struct LocaleSettings {
  char decimal_separator = '.';
  std::string short_date_format = "%m/%d/%y";  // strftime form
  std::string time_format = "%H:%M:%S";
};
const LocaleSettings& Locale();
void SetLocale(const LocaleSettings& settings);  // tests
void InitLocaleFromEnvironment();

// The general number form: up to 15 significant digits, trailing zeros
// dropped, fixed notation for a decimal exponent from -4 to 14, otherwise
// scientific with a bare exponent ("1E20", "1.5E-7"). NaN and infinities,
// which no conversion is meant to produce, read "NAN", "INF" and "-INF".
std::string FormatGeneral(double value, char decimal_separator);
std::string FormatGeneral(double value);  // with the locale's separator

// Rounds halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);

// Decimal text of an integer as UTF-16, used for hash keys.
std::u16string IntToWide(int64_t value);

}  // namespace xls
