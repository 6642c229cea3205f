/*
 * Decides whether a cell value meets a criterion such as ">=5", "<>" or "a*". The TCriterion
 * constructor does the parsing once, reducing the criterion to an operator, a kind and a typed
 * operand; Matches then tests cells against that state through equal or ordered. Text operands
 * with wildcards become a TPattern, which the free wildcard functions use too. ParseNumberText
 * reads both operands and text cells, so the two sides of an equality test follow the same number
 * syntax.
 */
#include "xls/formula/criteria.h"

#include <charconv>
#include <string>
#include <vector>

#include "xls/base/text.h"
#include "xls/formula/functions_date.h"

namespace xls::fn {

namespace {

bool is_blank(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
bool is_number(const Variant& v) { return v.IsNumericKind() || v.Type() == varDate; }

// The result points into either v or buffer, so both must outlive it.
std::u16string_view text_of(const Variant& v, std::u16string& buffer) {
  if (v.Type() == varOleStr) return v.WideText();
  buffer = v.TextAsWide();
  return buffer;
}

}  // namespace

// Turns the pattern into literals, single-character items and runs. Other literals are lower-cased
// here because match lower-cases only the text. "a~*b*" becomes the literals a, * and b, then a
// run; a "~" before another character or at the end stands for itself.
TPattern::TPattern(std::u16string_view pattern) {
  items_.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c == u'~' && i + 1 < pattern.size() &&
        (pattern[i + 1] == u'*' || pattern[i + 1] == u'?' || pattern[i + 1] == u'~')) {
      items_.push_back({Item::kLiteral, pattern[++i]});
    } else if (c == u'*') {
      // Two runs in a row match what one does.
      if (items_.empty() || items_.back().kind != Item::kRun) items_.push_back({Item::kRun, 0});
    } else if (c == u'?') {
      items_.push_back({Item::kOne, 0});
    } else {
      items_.push_back({Item::kLiteral, LetterLower(c)});
    }
  }
}

// The greedy matcher with one back-track point: a run absorbs one more
// character each time the rest fails, so a pattern costs at most the text's
// length per run. With `prefix` the pattern only has to match the text's
// beginning.
bool TPattern::match(std::u16string_view text, bool prefix) const {
  const size_t m = items_.size();
  const size_t n = text.size();
  size_t p = 0;
  size_t t = 0;
  size_t run_p = std::u16string_view::npos;
  size_t run_t = 0;
  while (true) {
    // Tested before the end of the text, so a prefix match can succeed with text left over.
    if (prefix && p == m) return true;
    if (t == n) break;
    if (p < m && items_[p].kind == Item::kRun) {
      // The run starts out empty; a later run replaces this back-track point.
      run_p = p++;
      run_t = t;
    } else if (p < m && (items_[p].kind == Item::kOne || items_[p].c == LetterLower(text[t]))) {
      ++p;
      ++t;
    } else if (run_p != std::u16string_view::npos) {
      // For "a*bc" on "abbc", the run first takes nothing and c fails against the second b. The
      // run then takes one b, and "bc" matches the rest. A pattern used up before the text ends
      // comes here too.
      p = run_p + 1;
      t = ++run_t;
    } else {
      return false;
    }
  }
  while (p < m && items_[p].kind == Item::kRun) ++p;
  // The text is used up, so only runs, which can match nothing, may remain.
  return p == m;
}

size_t TPattern::Search(std::u16string_view text, size_t start) const {
  // The end position is tried too, so an empty pattern is found even in empty text. A start beyond
  // the end finds nothing.
  for (size_t i = start; i <= text.size(); ++i) {
    if (match(text.substr(i), true)) return i;
  }
  return std::u16string_view::npos;
}

bool HasWildcards(std::u16string_view pattern) {
  // "~" counts as well, because only TPattern strips it: "~*" has to match a plain "*".
  return pattern.find_first_of(u"*?~") != std::u16string_view::npos;
}

bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
  return TPattern(pattern).Matches(text);
}

size_t WildcardSearch(std::u16string_view pattern, std::u16string_view text, size_t start) {
  return TPattern(pattern).Search(text, start);
}

// Rebuilds the text in the form from_chars accepts: " -$1,234.5 % " becomes "-1234.5" and yields
// -12.345. On failure out keeps its value.
bool ParseNumberText(std::u16string_view text, double& out) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && text[i] == u' ') ++i;
  while (end > i && text[end - 1] == u' ') --end;
  bool percent = false;
  if (end > i && text[end - 1] == u'%') {
    percent = true;
    --end;
    while (end > i && text[end - 1] == u' ') --end;
  }
  std::string ascii;
  if (i < end && (text[i] == u'-' || text[i] == u'+')) {
    // A leading plus is dropped because from_chars does not accept one; in the exponent it does.
    if (text[i] == u'-') ascii.push_back('-');
    ++i;
  }
  if (i < end && text[i] == u'$') ++i;
  // Digits with "," only between digits of the whole part.
  bool digits = false;
  bool point = false;
  for (; i < end; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      ascii.push_back(static_cast<char>(c));
      digits = true;
    } else if (c == u',' && digits && !point && i + 1 < end && text[i + 1] >= u'0' && text[i + 1] <= u'9') {
      // Group lengths are not checked: "1,23" reads as 123, but "1,,2" stops at the first comma
      // and fails.
      continue;
    } else if (c == u'.' && !point) {
      ascii.push_back('.');
      point = true;
    } else {
      break;
    }
  }
  // Rejects empty text, a lone sign and a lone point.
  if (!digits) return false;
  if (i < end && (text[i] == u'e' || text[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < end && (text[i] == u'-' || text[i] == u'+')) ascii.push_back(static_cast<char>(text[i++]));
    bool exponent = false;
    for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      ascii.push_back(static_cast<char>(text[i]));
      exponent = true;
    }
    if (!exponent) return false;
  }
  // Anything left over, as in "12 kg", means the text is not a number.
  if (i != end) return false;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // A value out of range for double, such as "1e999", fails here.
  if (ec != std::errc() || ptr != ascii.data() + ascii.size()) return false;
  out = percent ? value / 100 : value;
  return true;
}

// Compares with the texts ErrorValueText gives, so reading and writing error names stay in step.
int32_t ErrorCodeFromText(std::u16string_view text) {
  static constexpr ErrorCode kCodes[] = {ecNull, ecDiv0, ecValue, ecRef, ecName, ecNum, ecNA};
  for (ErrorCode code : kCodes) {
    if (EqualsIgnoreAsciiCase(text, AnsiToWide(ErrorValueText(code)))) return code;
  }
  return -1;
}

TCriterion::TCriterion(const Variant& criterion, bool date1904) {
  if (is_number(criterion)) {
    kind_ = Kind::kNumber;
    number_ = criterion.AsDouble();
    return;
  }
  if (criterion.Type() == varBoolean) {
    kind_ = Kind::kBoolean;
    boolean_ = criterion.AsBool();
    return;
  }
  if (criterion.Type() == varError) {
    kind_ = Kind::kError;
    error_ = criterion.AsInt64();
    return;
  }
  if (!criterion.IsText()) {
    // A blank cell as the criterion is the number 0, as a blank argument is.
    kind_ = Kind::kNumber;
    return;
  }
  std::u16string buffer;
  std::u16string_view text = text_of(criterion, buffer);
  // Longer operators come first; otherwise "<=5" would be split into "<" and the operand "=5".
  static constexpr struct {
    std::u16string_view prefix;
    Op op;
  } kOps[] = {{u"<=", Op::kLessEqual}, {u">=", Op::kGreaterEqual}, {u"<>", Op::kNotEqual},
              {u"<", Op::kLess},       {u">", Op::kGreater},       {u"=", Op::kEqual}};
  for (const auto& entry : kOps) {
    if (text.starts_with(entry.prefix)) {
      op_ = entry.op;
      text.remove_prefix(entry.prefix.size());
      break;
    }
  }
  const bool ordering = op_ != Op::kEqual && op_ != Op::kNotEqual;
  double number = 0;
  if (text.empty()) {
    // A bare "=" or "<>" asks about blankness, while a bare ">" is ordered against empty text.
    kind_ = ordering ? Kind::kText : Kind::kBlank;
  } else if (ParseNumberText(text, number)) {
    kind_ = Kind::kNumber;
    number_ = number;
  } else if (EqualsIgnoreAsciiCase(text, u"TRUE") || EqualsIgnoreAsciiCase(text, u"FALSE")) {
    kind_ = Kind::kBoolean;
    boolean_ = EqualsIgnoreAsciiCase(text, u"TRUE");
  } else if (double serial = 0; ParseDateTimeText(text, date1904, serial)) {
    // A date or time written out (">=2024-01-31") compares as its serial.
    kind_ = Kind::kNumber;
    number_ = serial;
  } else if (!text.empty() && text.front() == u'#' && ErrorCodeFromText(text) >= 0) {
    kind_ = Kind::kError;
    error_ = ErrorCodeFromText(text);
  } else {
    kind_ = Kind::kText;
    // With an ordering operator the wildcard characters are plain text, so ">a*" sorts against
    // "a*" itself.
    wildcards_ = !ordering && HasWildcards(text);
    if (wildcards_) pattern_ = TPattern(text);
  }
  // The view points into the criterion or the local buffer, so Matches needs a copy of its own.
  text_ = std::u16string(text);
}

bool TCriterion::Matches(const Variant& cell) const {
  switch (op_) {
    case Op::kEqual:
      return equal(cell);
    case Op::kNotEqual:
      // As a plain negation, "<>5" also accepts blank cells and cells of another kind.
      return !equal(cell);
    default:
      return ordered(cell);
  }
}

bool TCriterion::equal(const Variant& cell) const {
  switch (kind_) {
    case Kind::kBlank:
      // A cell holding empty text counts as blank, just like an unset one.
      return is_blank(cell) || (cell.IsText() && cell.WideText().empty() && cell.AnsiText().empty());
    case Kind::kNumber: {
      if (is_number(cell)) return cell.AsDouble() == number_;
      if (!cell.IsText()) return false;
      std::u16string buffer;
      double value = 0;
      // Text cells are converted here: "50%" equals the operand 0.5.
      return ParseNumberText(text_of(cell, buffer), value) && value == number_;
    }
    case Kind::kBoolean:
      return cell.Type() == varBoolean && cell.AsBool() == boolean_;
    case Kind::kError:
      return cell.Type() == varError && cell.AsInt64() == error_;
    case Kind::kText: {
      if (!cell.IsText()) return false;
      std::u16string buffer;
      const std::u16string_view text = text_of(cell, buffer);
      return wildcards_ ? pattern_.Matches(text) : CompareIgnoreCase(text, text_) == 0;
    }
  }
  return false;
}

// A cell whose kind differs from the operand's fails under all four ordering operators, unlike
// under "<>".
bool TCriterion::ordered(const Variant& cell) const {
  int order = 0;  // the cell against the operand
  if (kind_ == Kind::kNumber) {
    // No text conversion here: the text "5" equals 5 but does not satisfy ">4".
    if (!is_number(cell)) return false;
    const double v = cell.AsDouble();
    order = v < number_ ? -1 : (v > number_ ? 1 : 0);
  } else if (kind_ == Kind::kText) {
    if (!cell.IsText()) return false;
    std::u16string buffer;
    order = CollateIgnoreCase(text_of(cell, buffer), text_);
  } else if (kind_ == Kind::kBoolean) {
    if (cell.Type() != varBoolean) return false;
    // FALSE sorts before TRUE, so ">FALSE" accepts TRUE.
    order = static_cast<int>(cell.AsBool()) - static_cast<int>(boolean_);
  } else {
    // Error operands have no order, so ">#N/A" matches nothing.
    return false;
  }
  switch (op_) {
    case Op::kLess:
      return order < 0;
    case Op::kLessEqual:
      return order <= 0;
    case Op::kGreater:
      return order > 0;
    case Op::kGreaterEqual:
      return order >= 0;
    default:
      return false;
  }
}

}  // namespace xls::fn
