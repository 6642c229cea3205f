#include "xls/formula/formula_parse.h"

#include <charconv>
#include <utility>

#include "xls/base/text.h"
#include "xls/base/xlslimits.h"
#include "xls/formula/xlsextern.h"
#include "xls/formula/xlsnames.h"

namespace xls {

namespace {

bool is_letter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char16_t c) { return c >= '0' && c <= '9'; }

// Characters that continue a reference once it has a "$", ":" or "!".
bool is_reference_char(char16_t c) {
  return is_letter(c) || is_digit(c) || c == '!' || c == '$' || c == ':' || c == '_';
}

// The token type of an operator or bracket character, or 0.
int32_t single_char_token(char16_t c) {
  switch (c) {
    case '%':
      return ttPercent;
    case '&':
      return ttConcat;
    case '(':
      return ttOpen;
    case ')':
      return ttClose;
    case '*':
      return ttMultiply;
    case '+':
      return ttPlus;
    case '-':
      return ttMinus;
    case '/':
      return ttDivide;
    case ';':
    case ',':  // arguments are written with either, as in the two common locales
      return ttSemicolon;
    case '<':
      return ttLess;
    case '=':
      return ttEqual;
    case '>':
      return ttGreater;
    case '^':
      return ttPower;
    default:
      return 0;
  }
}

// The token bytes that parsed references carry in `Code`: the value-class
// form for single cells and the reference-class form for areas, as the file
// format writes them in ordinary formulas.
constexpr int32_t kCodeRef = 0x44;
constexpr int32_t kCodeArea = 0x25;
constexpr int32_t kCodeRef3d = 0x5A;
constexpr int32_t kCodeArea3d = 0x3B;

// Lexer states.
enum LexState {
  lsBetween = 0,
  lsIdentifier = 1,
  lsString = 2,
  lsNumber = 3,
  lsReference = 4,
  lsSheetReference = 5,
  lsQuotedSheet = 6,
};

}  // namespace

// ---- Tokens ----

void TXLSTokens::Add(int32_t type, std::u16string text) {
  tokens_.push_back(TXLSToken{type, std::move(text)});
}

const std::u16string& TXLSTokens::CurrentText() const {
  static const std::u16string kNone;
  return cursor_ < tokens_.size() ? tokens_[cursor_].Text : kNone;
}

// ---- Lexer ----

void TXLSLexer::emit(int32_t type) {
  tokens_.Add(type, std::move(collected_));
  collected_.clear();
}

bool TXLSLexer::Run() {
  int state = lsBetween;
  const size_t n = text_.size();
  size_t i = 0;
  // Emitting a token returns to state 0 without consuming the character
  // that ended it, so the loop looks at that character again.
  while (i < n) {
    const char16_t c = text_[i];
    const char16_t next = i + 1 < n ? text_[i + 1] : u'\0';
    switch (state) {
      case lsBetween:
        if (is_letter(c) || c == '_') {
          collected_ += c;
          state = lsIdentifier;
        } else if (is_digit(c) || c == kDecimal) {
          collected_ += c;
          state = lsNumber;
        } else if (c == ' ') {
          // blanks separate tokens
        } else if (c == '"') {
          state = lsString;
        } else if (c == '$') {
          collected_ += c;
          state = lsReference;
        } else if (c == '\'') {
          state = lsQuotedSheet;
        } else if (c == '<' && next == '=') {
          tokens_.Add(ttLessEqual, u"<=");
          ++i;
        } else if (c == '<' && next == '>') {
          tokens_.Add(ttNotEqual, u"<>");
          ++i;
        } else if (c == '>' && next == '=') {
          tokens_.Add(ttGreaterEqual, u">=");
          ++i;
        } else if (const int32_t type = single_char_token(c); type != 0) {
          tokens_.Add(type, std::u16string(1, c));
        } else {
          return false;  // a comma, a brace, a character above 127 outside a string, ...
        }
        ++i;
        break;
      case lsIdentifier:
        // "." belongs to names such as ERROR.TYPE and the _xlfn. prefix.
        if (is_letter(c) || is_digit(c) || c == '_' || c == '.') {
          collected_ += c;
        } else if (c == '!') {
          collected_ += c;
          state = lsSheetReference;
        } else if (c == '$' || c == ':') {
          collected_ += c;
          state = lsReference;
        } else if (c == '\'') {
          state = lsQuotedSheet;
        } else {
          emit(ttIdentifier);
          state = lsBetween;
          continue;
        }
        ++i;
        break;
      case lsString:
        if (c == '"' && next == '"') {
          collected_ += u'"';
          ++i;
        } else if (c == '"') {
          emit(ttString);
          state = lsBetween;
        } else {
          collected_ += c;
        }
        ++i;
        break;
      case lsNumber:
        if (is_digit(c) || c == kDecimal) {
          collected_ += c;
          ++i;
        } else if ((c == 'E' || c == 'e') && collected_.find(u'E') == std::u16string::npos &&
                   (is_digit(next) ||
                    ((next == '+' || next == '-') && i + 2 < n && is_digit(text_[i + 2])))) {
          // An exponent, as programs write large and small constants (1E3,
          // 2.5E-7); its digits follow in this state.
          collected_ += u'E';
          if (next == '+' || next == '-') {
            collected_ += next;
            ++i;
          }
          ++i;
        } else {
          emit(ttNumber);
          state = lsBetween;
        }
        break;
      case lsReference:
      case lsSheetReference:
        if (is_reference_char(c)) {
          collected_ += c;
        } else if (c == '\'') {
          state = lsQuotedSheet;
        } else {
          emit(state == lsReference ? ttReference : ttSheetReference);
          state = lsBetween;
          continue;
        }
        ++i;
        break;
      case lsQuotedSheet:
        if (c == '\'' && next == '\'') {
          // A quote inside a quoted sheet name is written twice ('It''s').
          collected_ += c;
          ++i;
        } else if (c == '\'') {
          state = lsSheetReference;
        } else {
          collected_ += c;
        }
        ++i;
        break;
      default:
        return false;
    }
  }
  switch (state) {
    case lsIdentifier:
      emit(ttIdentifier);
      return true;
    case lsNumber:
      emit(ttNumber);
      return true;
    case lsReference:
      emit(ttReference);
      return true;
    case lsSheetReference:
      emit(ttSheetReference);
      return true;
    case lsBetween:
      return true;
    default:
      return false;  // an unclosed string or quoted sheet name
  }
}

// ---- Cell texts ----

bool ParseCellText(std::string_view text, int32_t& row, bool& row_absolute, int32_t& col,
                   bool& col_absolute) {
  const std::string s = AsciiUpper(text);
  const size_t n = s.size();
  size_t i = 0;
  const bool col_abs = i < n && s[i] == '$';
  if (col_abs) ++i;
  if (i >= n || s[i] < 'A' || s[i] > 'Z') return false;
  int32_t column = s[i++] - 'A' + 1;
  if (i < n && s[i] >= 'A' && s[i] <= 'Z') column = column * 26 + (s[i++] - 'A' + 1);
  const bool row_abs = i < n && s[i] == '$';
  if (row_abs) ++i;
  if (i >= n) return false;
  int32_t number = 0;
  for (; i < n; ++i) {
    if (!is_digit(s[i])) return false;
    number = number * 10 + (s[i] - '0');
    if (number > MaxRow + 1) return false;  // also keeps the sum from overflowing
  }
  // Rows 1..65536 and columns A..IV: the last row and column are cells too.
  if (number < 1 || column > MaxCol + 1) return false;
  row = number - 1;
  row_absolute = row_abs;
  col = column - 1;
  col_absolute = col_abs;
  return true;
}

namespace {

// A cell ("B2") or, with `area`, two cells split at the first ":", into
// `range`; an area keeps its corners as written.
bool parse_corners(std::string_view text, bool area, TXLSRangeItem& range) {
  if (!area) {
    if (!ParseCellText(text, range.Row1, range.Row1Absolute, range.Col1, range.Col1Absolute)) {
      return false;
    }
    range.Row2 = range.Row1;
    range.Row2Absolute = range.Row1Absolute;
    range.Col2 = range.Col1;
    range.Col2Absolute = range.Col1Absolute;
    return true;
  }
  const size_t colon = text.find(':');
  return ParseCellText(text.substr(0, colon), range.Row1, range.Row1Absolute, range.Col1,
                       range.Col1Absolute) &&
         ParseCellText(text.substr(colon + 1), range.Row2, range.Row2Absolute, range.Col2,
                       range.Col2Absolute);
}

}  // namespace

// ---- Syntax ----

// Counts one recursive descent for as long as it is on the stack. Every
// descent adds a level to the tree, so refusing descents beyond the depth
// limit bounds the parser's own stack as well.
class TXLSSyntax::Nesting {
 public:
  explicit Nesting(int32_t& nesting) : nesting_(nesting) { ++nesting_; }
  ~Nesting() { --nesting_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  bool TooDeep() const { return nesting_ > kMaxFormulaDepth; }

 private:
  int32_t& nesting_;
};

bool TXLSSyntax::Run() {
  tree_.reset();
  tokens_.First();
  if (tokens_.Count() == 0) return false;
  Sub root;
  if (!comparison(root)) return false;
  if (tokens_.CurrentType() != ttEnd) return false;  // tokens left over
  tree_ = std::move(root.node);
  return true;
}

// A node of `kind` with children (left, right), left replaced by it.
bool TXLSSyntax::join(int32_t kind, Sub& left, Sub right) {
  const int32_t depth = 1 + (left.depth > right.depth ? left.depth : right.depth);
  if (depth > kMaxFormulaDepth) return false;
  auto node = std::make_unique<TXLSSyntaxItem>(kind);
  node->AddItem(std::move(left.node));
  node->AddItem(std::move(right.node));
  left.node = std::move(node);
  left.depth = depth;
  return true;
}

// A node of `kind` around `inner`, inner replaced by it.
bool TXLSSyntax::wrap(int32_t kind, Sub& inner) {
  if (inner.depth + 1 > kMaxFormulaDepth) return false;
  auto node = std::make_unique<TXLSSyntaxItem>(kind);
  node->AddItem(std::move(inner.node));
  inner.node = std::move(node);
  ++inner.depth;
  return true;
}

// comparison: additive [ (= <> > < >= <=) comparison ], grouping from the
// right.
bool TXLSSyntax::comparison(Sub& out) {
  const Nesting nesting(nesting_);
  if (nesting.TooDeep()) return false;
  if (!additive(out)) return false;
  const int32_t type = tokens_.CurrentType();
  if (type < ttEqual || type > ttLessEqual) return true;
  tokens_.Next();
  Sub right;
  if (!comparison(right)) return false;
  // = <> > < >= <= are token types 13..18 and node kinds 1007..1012.
  return join(nkEqual + (type - ttEqual), out, std::move(right));
}

// additive: multiplicative { (+ - &) multiplicative }, from the left.
bool TXLSSyntax::additive(Sub& out) {
  if (!multiplicative(out)) return false;
  for (;;) {
    const int32_t type = tokens_.CurrentType();
    int32_t kind = 0;
    if (type == ttPlus)
      kind = nkAdd;
    else if (type == ttMinus)
      kind = nkSubtract;
    else if (type == ttConcat)
      kind = nkConcat;
    else
      return true;
    tokens_.Next();
    Sub right;
    if (!multiplicative(right) || !join(kind, out, std::move(right))) return false;
  }
}

// multiplicative: power { (* /) power }, from the left.
bool TXLSSyntax::multiplicative(Sub& out) {
  if (!power(out)) return false;
  for (;;) {
    const int32_t type = tokens_.CurrentType();
    int32_t kind = 0;
    if (type == ttMultiply)
      kind = nkMultiply;
    else if (type == ttDivide)
      kind = nkDivide;
    else
      return true;
    tokens_.Next();
    Sub right;
    if (!power(right) || !join(kind, out, std::move(right))) return false;
  }
}

// power: percent { ^ percent }, from the left (2^3^2 is (2^3)^2).
bool TXLSSyntax::power(Sub& out) {
  if (!percent(out)) return false;
  while (tokens_.CurrentType() == ttPower) {
    tokens_.Next();
    Sub right;
    if (!percent(right) || !join(nkPower, out, std::move(right))) return false;
  }
  return true;
}

// percent: primary { % }.
bool TXLSSyntax::percent(Sub& out) {
  if (!primary(out)) return false;
  while (tokens_.CurrentType() == ttPercent) {
    tokens_.Next();
    if (!wrap(nkPercent, out)) return false;
  }
  return true;
}

bool TXLSSyntax::primary(Sub& out) {
  switch (tokens_.CurrentType()) {
    case ttIdentifier: {
      if (tokens_.NextType() == ttOpen) return function_call(out);
      if (truth_constant(out)) return true;
      const std::u16string text = tokens_.CurrentText();
      if (names_ != nullptr && !reference(text, out) && names_->Known(text)) {
        tokens_.Next();
        out.node = std::make_unique<TXLSSyntaxItem>(nkName);
        out.node->Text = text;  // which of the names is meant depends on the formula's sheet
        out.depth = 1;
        return true;
      }
      [[fallthrough]];
    }
    case ttReference:
    case ttSheetReference: {
      const std::u16string text = tokens_.CurrentText();
      tokens_.Next();
      return reference(text, out);
    }
    case ttNumber: {
      // Formula text always writes "." as the decimal point, whatever the
      // locale's separator, so a formula means the same on every system.
      const std::string text = WideToAnsi(tokens_.CurrentText());  // digits and points
      double value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec != std::errc() || end != text.data() + text.size()) return false;
      tokens_.Next();
      out.node = std::make_unique<TXLSSyntaxItem>(nkNumber);
      out.node->Number = value;
      out.depth = 1;
      return true;
    }
    case ttString:
      out.node = std::make_unique<TXLSSyntaxItem>(nkString);
      out.node->Text = tokens_.CurrentText();
      out.depth = 1;
      tokens_.Next();
      return true;
    case ttOpen:
      tokens_.Next();
      if (!comparison(out)) return false;
      if (tokens_.CurrentType() != ttClose) return false;
      tokens_.Next();
      return wrap(nkParen, out);
    case ttPlus:
    case ttMinus: {
      // The sign binds to the next primary alone: -2^2 is (-2)^2.
      const Nesting nesting(nesting_);
      if (nesting.TooDeep()) return false;
      const int32_t kind = tokens_.CurrentType() == ttPlus ? nkPlus : nkMinus;
      tokens_.Next();
      return primary(out) && wrap(kind, out);
    }
    default:
      return false;  // an operator, ")", ";" or the end of the text
  }
}

// TRUE and FALSE written without parentheses are the functions of the same
// names, as the file format's truth constants decode.
bool TXLSSyntax::truth_constant(Sub& out) {
  const std::u16string& name = tokens_.CurrentText();
  const bool is_true = EqualsIgnoreAsciiCase(name, u"TRUE");
  if (!is_true && !EqualsIgnoreAsciiCase(name, u"FALSE")) return false;
  const THashFuncEntry* entry =
      functions_.Find(is_true ? std::string_view("TRUE") : std::string_view("FALSE"));
  if (entry == nullptr) return false;
  tokens_.Next();
  out.node = std::make_unique<TXLSSyntaxItem>(nkFunction);
  out.node->Code = entry->Number;
  out.node->Text = name;
  out.depth = 1;
  return true;
}

// name ( [comparison { ; comparison }] ). The number of arguments is not
// checked against the function table here. The "_xlfn." that files put
// before the names of newer functions is dropped.
bool TXLSSyntax::function_call(Sub& out) {
  const std::u16string name = tokens_.CurrentText();
  std::string upper = AsciiUpper(WideToAnsi(name));
  if (upper.starts_with("_XLFN.")) upper.erase(0, 6);
  const THashFuncEntry* entry = functions_.Find(std::string_view(upper));
  if (entry == nullptr) return false;
  tokens_.Next();  // the name
  tokens_.Next();  // "("
  auto node = std::make_unique<TXLSSyntaxItem>(nkFunction);
  node->Code = entry->Number;
  node->Text = name;
  int32_t deepest = 0;
  if (tokens_.CurrentType() != ttClose) {
    for (;;) {
      Sub arg;
      if (!comparison(arg)) return false;
      if (arg.depth > deepest) deepest = arg.depth;
      node->AddItem(std::move(arg.node));
      if (tokens_.CurrentType() != ttSemicolon) break;
      tokens_.Next();
    }
  }
  if (tokens_.CurrentType() != ttClose) return false;
  tokens_.Next();
  if (deepest + 1 > kMaxFormulaDepth) return false;
  out.node = std::move(node);
  out.depth = deepest + 1;
  return true;
}

// A cell, an area, or either after a sheet or span of sheets and "!".
bool TXLSSyntax::reference(std::u16string_view text, Sub& out) {
  auto range = std::make_unique<TXLSRangeItem>();
  int32_t code = 0;
  // The cells after the "!" hold none, the sheet's name may.
  const size_t bang = text.rfind(u'!');
  if (bang == std::u16string_view::npos) {
    // The lexer lets only letters, digits and "$:_" into a reference.
    const std::string cells = WideToAnsi(text);
    const bool area = cells.find(':') != std::string::npos;
    if (!parse_corners(cells, area, *range)) return false;
    range->RefKind = area ? rkArea : rkCell;
    code = area ? kCodeArea : kCodeRef;
  } else {
    // Anything that is not ASCII after the "!" becomes "?" and fails here.
    const std::string cells = WideToAnsi(text.substr(bang + 1));
    const bool area = cells.find(':') != std::string::npos;
    if (!parse_corners(cells, area, *range)) return false;
    if (extern_sheets_ == nullptr) return false;
    // Sheet names keep every character.
    const std::u16string_view sheets = text.substr(0, bang);
    const size_t colon = sheets.find(u':');
    const std::u16string_view first = sheets.substr(0, colon);
    const std::u16string_view last = colon == std::u16string_view::npos ? first : sheets.substr(colon + 1);
    const int32_t key = extern_sheets_->RegisterByName(-1, first, last);
    if (key <= 0) return false;  // a sheet name that does not exist
    range->RefKind = area ? rkArea3d : rkCell3d;
    range->ExternIndex = key;
    code = area ? kCodeArea3d : kCodeRef3d;
  }
  out.node = std::make_unique<TXLSSyntaxItem>(nkReference);
  out.node->Code = code;
  out.node->Range = std::move(range);
  out.depth = 1;
  return true;
}

// ---- Entry ----

std::unique_ptr<TXLSSyntaxItem> TXLSFormula::ParseText(std::u16string_view text) {
  TXLSLexer lexer(text);
  if (!lexer.Run()) return nullptr;
  TXLSSyntax syntax(lexer.Tokens(), Functions(), ExternSheets, &Names());
  if (!syntax.Run()) return nullptr;
  return syntax.TakeTree();
}

}  // namespace xls
