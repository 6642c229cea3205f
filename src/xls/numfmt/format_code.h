// The compiled form of a format code, shared by the parser and the
// renderers: up to four sections, each a list of tokens with everything a
// value needs precomputed (placeholder counts, scaling, which m is minutes),
// so that formatting a value only walks the tokens once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls::numfmt::detail {

enum class TKind : uint8_t {
  kLiteral,   // section.literals[off, off + len)
  kFill,      // *x: ch repeated up to the width
  kText,      // @
  kGeneral,   // General inside a section
  kDigit,     // 0 # ?: ch, part, index within the part from the left
  kPoint,     // the mantissa's decimal point
  kExpMark,   // E+ E- e+ e-: ch is 'E' or 'e', plus is set for E+
  kSlash,     // a fraction's bar
  kFixedDen,  // a fraction's fixed denominator (its text in literals)
  // Dates and times.
  kYear2,
  kYear4,
  kMonth,
  kMonth2,
  kMonthAbbr,
  kMonthName,
  kMonthLetter,
  kDay,
  kDay2,
  kDayAbbr,
  kDayName,
  kHour,
  kHour2,
  kMinute,
  kMinute2,
  kSecond,
  kSecond2,
  kSubSecond,  // n digits of the second's fraction, after the point
  kAmPm,       // AM/PM (ch 0) or A/P (ch 'A' or 'a': the case shown)
  kElapsedHour,
  kElapsedMinute,
  kElapsedSecond,  // n: the least number of digits
};

enum class TPart : uint8_t { kNone, kInt, kFrac, kExp, kNum, kDen };

struct TToken {
  TKind kind = TKind::kLiteral;
  TPart part = TPart::kNone;
  bool plus = false;
  uint8_t n = 0;
  char16_t ch = 0;
  uint16_t index = 0;
  uint32_t off = 0;
  uint32_t len = 0;
};

enum class TCondOp : uint8_t { kNone, kLt, kLe, kGt, kGe, kEq, kNe };

struct TSection {
  std::vector<TToken> tokens;
  std::u16string literals;
  enum Kind : uint8_t { kNumber, kDate, kText } kind = kNumber;

  TCondOp cond = TCondOp::kNone;
  double cond_value = 0;
  uint16_t lcid = 0;  // from [$-LCID]; 0 for none

  // Numbers.
  int int_digits = 0;   // placeholders before the point (of the mantissa, or a fraction's whole part)
  int frac_digits = 0;  // after the point
  int exp_digits = 0;   // placeholders of the exponent (after E)
  int num_digits = 0;   // a fraction's numerator placeholders
  int den_digits = 0;   // a fraction's denominator placeholders (0 with a fixed one)
  int fixed_den = 0;
  int scale = 0;  // power of ten the value is multiplied by: +2 per %, -3 per trailing comma
  bool thousands = false;
  bool scientific = false;
  bool fraction = false;
  bool has_general = false;
  bool has_digits = false;

  // Dates.
  bool twelve_hour = false;
  bool has_day = false;   // a day of the month (d, dd) is shown
  bool has_time = false;  // an hour, minute, second or AM/PM is shown
  int sub_second_digits = 0;
  bool elapsed = false;
  bool has_fill = false;
};

struct TCompiled {
  std::vector<TSection> sections;  // at least one
  int number_sections = 0;         // sections that format numbers (the rest: the text section)
  int text_section = -1;           // index of the section for texts, -1 for none
  bool any_condition = false;
  bool is_date = false;
  bool general_only = false;  // the whole code is General (or malformed)
  std::string error;
};

// Parses `code` into `out`; on a malformed code sets out.error and leaves
// out as General.
void Parse(std::u16string_view code, TCompiled& out);

// Rendering, each appending to `out`.
struct TRenderContext {
  bool date1904 = false;
  int width = 0;
  // Where the section's fill (*x) goes in the output, set while rendering.
  mutable size_t fill_pos = std::u16string::npos;
  mutable char16_t fill_ch = 0;
};
// The tokens every kind of section shows alike: a literal's text, and the
// place the fill goes. false for any other token, which is the section's own.
inline bool AppendLiteralOrFill(const TSection& s, const TToken& t, const TRenderContext& ctx,
                                std::u16string& out) {
  if (t.kind == TKind::kLiteral) {
    out.append(s.literals, t.off, t.len);
  } else if (t.kind == TKind::kFill) {
    ctx.fill_pos = out.size();
    ctx.fill_ch = t.ch;
  } else {
    return false;
  }
  return true;
}
// A number through a number section; `value` is already the magnitude when
// the section shows one.
void RenderNumber(const TSection& s, double value, bool minus, const TRenderContext& ctx,
                  std::u16string& out);
// false when the value is outside the dates a spreadsheet shows (negative,
// past 9999); out is then untouched.
bool RenderDate(const TSection& s, double value, const TRenderContext& ctx, std::u16string& out);
void RenderText(const TSection& s, std::u16string_view text, const TRenderContext& ctx, std::u16string& out);
// General in a column `width` characters wide (0: the standard 11).
void AppendGeneral(double value, int width, std::u16string& out);

// Month and day names for a language (the LCID's low 10 bits; English for
// any other).
struct TNames {
  const char16_t* const* months_abbr;
  const char16_t* const* months;
  const char16_t* const* months_of_day;  // beside a day, where the language changes the name; or nullptr
  const char16_t* const* days_abbr;
  const char16_t* const* days;
};
const TNames& NamesFor(uint16_t lcid);

// The 15-significant-digit decimal form of a non-negative finite value:
// digits[0..n) with digits[0] at 10^exp; n is 0 for zero.
struct TDecimal {
  char digits[17];
  int n = 0;
  int exp = 0;
};
TDecimal ToDecimal(double value);
// Rounds `d` half away from zero to `frac` places (0-30). The integer
// digits go to int_out (none for a zero integer part), the `frac` fraction
// digits to frac_out; returns the number of integer digits.
int RoundFixed(const TDecimal& d, int frac, char* int_out, int int_cap, char* frac_out);

}  // namespace xls::numfmt::detail
