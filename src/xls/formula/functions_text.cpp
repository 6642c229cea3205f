/*
 * Builds the results of the spreadsheet's text functions from UTF-16 views and arguments that
 * arrive as doubles. Counts and positions pass through whole() first, are then range-checked, and
 * become zero-based size_t offsets after that. Fixed and Dollar share one path: rounded_for_text
 * rounds and bounds the number, fixed_digits writes its magnitude, and the caller adds the sign.
 * Nothing is kept between calls. On ecValue `out` is not a result and may hold partial text.
 */
#include "xls/formula/functions_text.h"

#include <cmath>
#include <cstdio>

#include "xls/base/text.h"
#include "xls/base/variant.h"
#include "xls/formula/criteria.h"

namespace xls::fn {

namespace {

// A count or position argument as a whole number: truncated, and a value
// beyond any text's length kept at that length so nothing overflows.
double whole(double v) {
  // NaN comes back unchanged, which is why callers test !(start >= 1) and not start < 1: each
  // comparison with NaN is false, so the negated form rejects it.
  if (!std::isfinite(v)) return v;
  // Truncation goes toward zero, so -0.5 becomes -0 and still passes a >= 0 check as a count of 0.
  return std::trunc(std::max(-1e9, std::min(1e9, v)));
}

// A letter here is a character with a case mapping; characters of scripts without case count as
// non-letters.
bool is_letter(char16_t c) { return LetterUpper(c) != c || LetterLower(c) != c; }

// The digits of |value| rounded to `decimals` (at least 0 shown), with
// "," between thousands when asked.
std::u16string fixed_digits(double value, int32_t decimals, bool commas) {
  // Large enough only because rounded_for_text ran first: below 1e100 there are at most 100 whole
  // digits, then a point and up to 127 decimals.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, decimals), std::fabs(value));
  std::u16string digits = AnsiToWide(buffer);
  if (!commas) return digits;
  size_t point = digits.find(u'.');
  if (point == std::u16string::npos) point = digits.size();
  std::u16string out;
  for (size_t i = 0; i < point; ++i) {
    // Counts the digits left before the point: in 1234567 commas fall at i = 1 (6 left) and i = 4
    // (3 left), giving 1,234,567. The i > 0 test keeps 123456 from starting with a comma.
    if (i > 0 && (point - i) % 3 == 0) out.push_back(u',');
    out.push_back(digits[i]);
  }
  out.append(digits, point, std::u16string::npos);
  return out;
}

// FIXED's and DOLLAR's number rounded to its places (whole, at most 127);
// false (#VALUE!) for a number or places no text of theirs can show.
bool rounded_for_text(double number, double decimals, int32_t& places, double& rounded) {
  decimals = whole(decimals);
  if (!std::isfinite(number) || decimals > 127) return false;
  // Places below -127 are raised to it without failing, since a number under 1e100 already rounds
  // to 0 there.
  places = static_cast<int32_t>(std::max(-127.0, decimals));
  rounded = RoundDecimal(number, places, RoundMode::kNearest);
  return std::fabs(rounded) < 1e100;
}

}  // namespace

int32_t Find(std::u16string_view needle, std::u16string_view text, double start, bool search, double& out) {
  start = whole(start);
  // length + 1 is a legal start, so an empty needle can be found just past the last character.
  if (!(start >= 1) || start > static_cast<double>(text.size()) + 1) return ecValue;
  const size_t from = static_cast<size_t>(start) - 1;
  const size_t at = search ? WildcardSearch(needle, text, from) : text.find(needle, from);
  if (at == std::u16string_view::npos) return ecValue;
  out = static_cast<double>(at + 1);
  return kNoError;
}

int32_t Substitute(std::u16string_view text, std::u16string_view old_text, std::u16string_view new_text,
                   double instance, bool all, std::u16string& out) {
  instance = whole(instance);
  if (!all && !(instance >= 1)) return ecValue;
  // An empty match would never move `from` forward, so the loop below could run forever.
  if (old_text.empty()) {
    out = std::u16string(text);
    return kNoError;
  }
  out.clear();
  size_t from = 0;
  double seen = 0;
  while (true) {
    const size_t at = text.find(old_text, from);
    if (at == std::u16string_view::npos) break;
    ++seen;
    out.append(text.substr(from, at - from));
    if (all || seen == instance) {
      out.append(new_text);
    } else {
      out.append(old_text);
    }
    // Resuming after the match means matches never overlap and inserted text is not searched
    // again. With instance 2, "a-b-c" and "-" to "+" gives "a-b+c".
    from = at + old_text.size();
    if (out.size() > kMaxTextLength) return ecValue;
  }
  out.append(text.substr(from));
  return out.size() > kMaxTextLength ? ecValue : kNoError;
}

int32_t Replace(std::u16string_view text, double start, double count, std::u16string_view new_text,
                std::u16string& out) {
  start = whole(start);
  count = whole(count);
  if (!(start >= 1) || !(count >= 0)) return ecValue;
  // A start past the end is pulled back to it, so new_text is appended; a count past the end is
  // clipped likewise.
  const size_t from = std::min(text.size(), static_cast<size_t>(start) - 1);
  const size_t n = std::min(text.size() - from, static_cast<size_t>(count));
  out = std::u16string(text.substr(0, from));
  out.append(new_text);
  out.append(text.substr(from + n));
  return out.size() > kMaxTextLength ? ecValue : kNoError;
}

int32_t Left(std::u16string_view text, double count, std::u16string& out) {
  count = whole(count);
  if (!(count >= 0)) return ecValue;
  out = std::u16string(text.substr(0, std::min(text.size(), static_cast<size_t>(count))));
  return kNoError;
}

int32_t Right(std::u16string_view text, double count, std::u16string& out) {
  count = whole(count);
  if (!(count >= 0)) return ecValue;
  const size_t n = std::min(text.size(), static_cast<size_t>(count));
  out = std::u16string(text.substr(text.size() - n));
  return kNoError;
}

int32_t Mid(std::u16string_view text, double start, double count, std::u16string& out) {
  start = whole(start);
  count = whole(count);
  if (!(start >= 1) || !(count >= 0)) return ecValue;
  const size_t from = static_cast<size_t>(start) - 1;
  // Unlike in Find, a start past the end gives empty text, and substr would throw for an offset
  // beyond the size.
  if (from >= text.size()) {
    out.clear();
    return kNoError;
  }
  out = std::u16string(text.substr(from, static_cast<size_t>(count)));
  return kNoError;
}

int32_t Rept(std::u16string_view text, double count, std::u16string& out) {
  count = whole(count);
  if (!(count >= 0)) return ecValue;
  if (text.empty() || count == 0) {
    out.clear();
    return kNoError;
  }
  // Checked in double before anything is reserved, so a huge count neither overflows the product
  // nor allocates.
  if (count * static_cast<double>(text.size()) > static_cast<double>(kMaxTextLength)) return ecValue;
  out.clear();
  out.reserve(static_cast<size_t>(count) * text.size());
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) out.append(text);
  return kNoError;
}

std::u16string Trim(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // Only U+0020 is a blank here. Leading and repeated ones are skipped, which leaves at most one
    // at the end for the pop below.
    if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

std::u16string Proper(std::u16string_view text) {
  std::u16string out(text);
  bool after_letter = false;
  for (char16_t& c : out) {
    if (is_letter(c)) {
      c = after_letter ? LetterLower(c) : LetterUpper(c);
      after_letter = true;
    } else {
      after_letter = false;
    }
  }
  return out;
}

std::u16string Clean(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c >= 32) out.push_back(c);
  }
  return out;
}

int32_t Char(double code, std::u16string& out) {
  code = whole(code);
  if (!(code >= 1) || code > 255) return ecValue;
  // Going through uint8_t gives codes 128 to 255 their byte value even where char is signed.
  out = AnsiToWide(std::string(1, static_cast<char>(static_cast<uint8_t>(code))));
  return kNoError;
}

int32_t Code(std::u16string_view text, double& out) {
  if (text.empty()) return ecValue;
  const std::string ansi = WideToAnsi(text.substr(0, 1));
  out = ansi.empty() ? 63 : static_cast<uint8_t>(ansi[0]);
  return kNoError;
}

int32_t Fixed(double number, double decimals, bool no_commas, std::u16string& out) {
  int32_t places = 0;
  double rounded = 0;
  if (!rounded_for_text(number, decimals, places, rounded)) return ecValue;
  // The sign comes from the rounded value, so -0.001 at 2 places shows as 0.00 without a minus.
  out = rounded < 0 ? u"-" : u"";
  out += fixed_digits(rounded, places, !no_commas);
  return kNoError;
}

int32_t Dollar(double number, double decimals, std::u16string& out) {
  int32_t places = 0;
  double rounded = 0;
  if (!rounded_for_text(number, decimals, places, rounded)) return ecValue;
  const std::u16string digits = u"$" + fixed_digits(rounded, places, true);
  out = rounded < 0 ? u"(" + digits + u")" : digits;
  return kNoError;
}

}  // namespace xls::fn
