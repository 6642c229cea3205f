// Wildcard patterns and the criteria of COUNTIF, SUMIF, AVERAGEIF, their
// multi-range forms and the exact-match lookups.
//
// A pattern's "*" stands for any run of characters, "?" for any one, and
// "~" makes the character after it literal ("~*", "~?", "~~"). Matching
// ignores case, as everywhere texts are compared in a spreadsheet.
//
// A criterion is a value, or a text that begins with a comparison
// (">=10", "<>x", "=", "<5"): equality with a number also matches texts
// that read as that number, "=" and "<>" take patterns, the ordering
// comparisons compare numbers with numbers and texts with texts only, and
// "<>" is true exactly where "=" is false (blank cells included).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xls/base/variant.h"

namespace xls::fn {

// A pattern compiled once for matching many texts.
class TPattern {
 public:
  explicit TPattern(std::u16string_view pattern);
  // The whole of `text` matches, ignoring case.
  bool Matches(std::u16string_view text) const { return match(text, false); }
  // The first position at or after `start` (0-based) where a match
  // begins; npos when there is none.
  size_t Search(std::u16string_view text, size_t start) const;

 private:
  // A literal character (folded to lower case), any one character, or any
  // run.
  struct Item {
    enum Kind : uint8_t { kLiteral, kOne, kRun };
    Kind kind;
    char16_t c;
  };
  bool match(std::u16string_view text, bool prefix) const;
  std::vector<Item> items_;
};

// The text holds "*", "?" or "~": it needs the wildcard matcher.
bool HasWildcards(std::u16string_view pattern);
// The whole of `text` matches `pattern`, ignoring case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text);
// The first position at or after `start` (0-based) where a match of
// `pattern` begins in `text`; npos when there is none. A pattern matches
// at a position when it matches some run of text starting there.
size_t WildcardSearch(std::u16string_view pattern, std::u16string_view text, size_t start);

// Reads a number the way a criterion or a text argument is read: blanks
// around it, a sign, digits with "," between thousands, a decimal point,
// an exponent, and a trailing "%". False for anything else.
bool ParseNumberText(std::u16string_view text, double& out);

// The code (ErrorCode) of an error value's text ("#N/A"), ignoring case;
// -1 for any other text.
int32_t ErrorCodeFromText(std::u16string_view text);

class TCriterion {
 public:
  // The criterion a COUNTIF-style argument gives. An error value as the
  // criterion matches cells holding the same error.
  // A date written out in the criterion (">=2024-01-31") counts in the
  // workbook's date system.
  explicit TCriterion(const Variant& criterion, bool date1904 = false);

  // `cell` (a cell's value; Null or Empty for a blank cell) meets it.
  bool Matches(const Variant& cell) const;

 private:
  enum class Op { kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual };
  enum class Kind { kNumber, kText, kBoolean, kError, kBlank };

  bool equal(const Variant& cell) const;
  bool ordered(const Variant& cell) const;

  Op op_ = Op::kEqual;
  Kind kind_ = Kind::kBlank;
  double number_ = 0;
  bool boolean_ = false;
  int64_t error_ = 0;
  std::u16string text_;
  bool wildcards_ = false;
  TPattern pattern_{u""};
};

}  // namespace xls::fn
