// The format-code parser: splits the code into sections, reads brackets
// (colours, conditions, locales, elapsed times), quoting and escapes, and
// then settles per section what each character means (a section with any
// date or time code is a date section; otherwise its placeholders are
// split into the integer, fraction, exponent, numerator and denominator
// parts).
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

#include "xls/numfmt/format_code.h"

namespace xls::numfmt::detail {
namespace {

// Excel accepts at most 30 decimals; more only costs time.
constexpr int kMaxFracDigits = 30;
constexpr size_t kMaxCodeLength = 1024;

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool EqualsLower(std::u16string_view a, std::u16string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != lower[i]) return false;
  return true;
}

bool StartsWithIgnoreCase(std::u16string_view s, size_t at, std::u16string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Lower(s[at + i]) != Lower(word[i])) return false;
  return true;
}

// The letters a date code was written with, for a text section that shows
// them as they stand.
std::u16string DateCodeText(TKind kind, uint8_t n) {
  char16_t c = u'y';
  switch (kind) {
    case TKind::kMonth:
    case TKind::kMonth2:
    case TKind::kMonthAbbr:
    case TKind::kMonthName:
    case TKind::kMonthLetter:
    case TKind::kElapsedMinute:
      c = u'm';
      break;
    case TKind::kDay:
    case TKind::kDay2:
    case TKind::kDayAbbr:
    case TKind::kDayName:
      c = u'd';
      break;
    case TKind::kHour:
    case TKind::kHour2:
    case TKind::kElapsedHour:
      c = u'h';
      break;
    case TKind::kSecond:
    case TKind::kSecond2:
    case TKind::kElapsedSecond:
      c = u's';
      break;
    default:
      break;
  }
  return std::u16string(n == 0 ? 1 : n, c);
}

// The LCID of a locale prefix: hexadecimal ("407", "F800", "10407": the
// high bits name a calendar or digits, the low 16 the locale) or a
// language tag ("de-DE", "x-sysdate"); nothing for a text that is neither.
std::optional<uint16_t> LocaleId(std::u16string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t lcid = 0;
  bool hex = text.size() <= 8;
  for (char16_t c : text) {
    int d = (c >= u'0' && c <= u'9')   ? c - u'0'
            : (c >= u'a' && c <= u'f') ? c - u'a' + 10
            : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                       : -1;
    hex = hex && d >= 0;
    lcid = lcid * 16 + uint32_t(d < 0 ? 0 : d);
  }
  if (hex) return uint16_t(lcid & 0xFFFF);
  if (text == u"x-sysdate") return uint16_t(0xF800);
  if (text == u"x-systime") return uint16_t(0xF400);
  // A language tag: its language names the month and day names.
  static const struct {
    std::u16string_view language;
    uint16_t lcid;
  } kLanguages[] = {{u"en", 0x409}, {u"de", 0x407}, {u"fr", 0x40C}, {u"es", 0xC0A}, {u"it", 0x410},
                    {u"nl", 0x413}, {u"pt", 0x416}, {u"sv", 0x41D}, {u"da", 0x406}, {u"nb", 0x414},
                    {u"nn", 0x814}, {u"no", 0x414}, {u"fi", 0x40B}};
  const std::u16string_view language = text.substr(0, text.find(u'-'));
  for (char16_t c : language)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return std::nullopt;
  if (language.size() < 2 || language.size() > 3) return std::nullopt;
  for (const auto& l : kLanguages)
    if (EqualsLower(language, l.language)) return l.lcid;
  return uint16_t(0x409);  // another language: its names are not ours to show, English stands in
}

// A token before its meaning in the section is settled.
enum class TRaw : uint8_t {
  kLiteral,   // text
  kDigitLit,  // an unquoted 1-9 (a fixed denominator after a fraction bar)
  kPlaceholder,
  kPoint,
  kComma,
  kPercent,
  kExp,
  kSlash,
  kText,
  kFill,
  kGeneral,
  kDate,  // date token with its kind
  kAmPm,
  kElapsed,
};

struct TRawToken {
  TRaw raw = TRaw::kLiteral;
  TKind kind = TKind::kLiteral;
  char16_t ch = 0;
  uint8_t n = 0;
  bool plus = false;
  std::u16string text;
};

class TSectionParser {
 public:
  TSectionParser(std::u16string_view code, TSection& section, std::string& error)
      : code_(code), s_(section), error_(error) {}

  // Parses code_[pos..) up to the next unquoted ';' or the end; returns the
  // position after the section (at the ';').
  size_t Run(size_t pos);

 private:
  bool Bracket(size_t& pos);
  void Lit(char16_t c) {
    if (!raw_.empty() && raw_.back().raw == TRaw::kLiteral) {
      raw_.back().text.push_back(c);
      return;
    }
    TRawToken t;
    t.raw = TRaw::kLiteral;
    t.text.push_back(c);
    raw_.push_back(std::move(t));
  }
  void LitText(std::u16string_view text) {
    for (char16_t c : text) Lit(c);
  }
  void Push(TRaw raw, TKind kind = TKind::kLiteral, char16_t ch = 0, uint8_t n = 0) {
    TRawToken t;
    t.raw = raw;
    t.kind = kind;
    t.ch = ch;
    t.n = n;
    raw_.push_back(std::move(t));
  }
  bool DateRun(size_t& pos);
  void SettleDate();
  void SettleNumber();
  void SettleText();
  void Emit(TKind kind, char16_t ch = 0, uint8_t n = 0, TPart part = TPart::kNone, uint16_t index = 0) {
    TToken t;
    t.kind = kind;
    t.ch = ch;
    t.n = n;
    t.part = part;
    t.index = index;
    s_.tokens.push_back(t);
  }
  void EmitLiteral(std::u16string_view text) {
    if (text.empty()) return;
    if (!s_.tokens.empty() && s_.tokens.back().kind == TKind::kLiteral &&
        s_.tokens.back().off + s_.tokens.back().len == s_.literals.size()) {
      s_.literals.append(text);
      s_.tokens.back().len += uint32_t(text.size());
      return;
    }
    TToken t;
    t.kind = TKind::kLiteral;
    t.off = uint32_t(s_.literals.size());
    t.len = uint32_t(text.size());
    s_.literals.append(text);
    s_.tokens.push_back(t);
  }
  void Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
  }

  std::u16string_view code_;
  TSection& s_;
  std::string& error_;
  std::vector<TRawToken> raw_;
  bool has_date_ = false;
  bool has_text_ = false;
};

size_t TSectionParser::Run(size_t pos) {
  while (pos < code_.size() && error_.empty()) {
    char16_t c = code_[pos];
    if (c == u';') break;
    switch (c) {
      case u'"': {
        size_t end = code_.find(u'"', pos + 1);
        if (end == std::u16string_view::npos) {
          Fail("a quoted text is not closed");
          return code_.size();
        }
        LitText(code_.substr(pos + 1, end - pos - 1));
        pos = end + 1;
        continue;
      }
      case u'\\':
        if (pos + 1 >= code_.size()) {
          Fail("a backslash at the end escapes nothing");
          return code_.size();
        }
        Lit(code_[pos + 1]);
        pos += 2;
        continue;
      case u'_':
        if (pos + 1 >= code_.size()) {
          Fail("'_' at the end has no character to take the width of");
          return code_.size();
        }
        Lit(u' ');
        pos += 2;
        continue;
      case u'*':
        if (pos + 1 >= code_.size()) {
          Fail("'*' at the end has no character to fill with");
          return code_.size();
        }
        if (!s_.has_fill) Push(TRaw::kFill, TKind::kFill, code_[pos + 1]);
        s_.has_fill = true;
        pos += 2;
        continue;
      case u'[':
        if (!Bracket(pos)) return code_.size();
        continue;
      case u'0':
      case u'#':
      case u'?':
        Push(TRaw::kPlaceholder, TKind::kDigit, c);
        ++pos;
        continue;
      case u'.':
        Push(TRaw::kPoint);
        ++pos;
        continue;
      case u',':
        Push(TRaw::kComma);
        ++pos;
        continue;
      case u'%':
        Push(TRaw::kPercent);
        ++pos;
        continue;
      case u'/':
        Push(TRaw::kSlash);
        ++pos;
        continue;
      case u'@':
        Push(TRaw::kText, TKind::kText);
        has_text_ = true;
        ++pos;
        continue;
      case u'E':
      case u'e':
        if (pos + 1 < code_.size() && (code_[pos + 1] == u'+' || code_[pos + 1] == u'-')) {
          Push(TRaw::kExp, TKind::kExpMark, c);
          raw_.back().plus = code_[pos + 1] == u'+';
          pos += 2;
          continue;
        }
        if (c == u'e') {  // the era year, which in the Gregorian calendar is the year
          Push(TRaw::kDate, TKind::kYear4);
          has_date_ = true;
          ++pos;
          continue;
        }
        Lit(c);
        ++pos;
        continue;
      default:
        break;
    }
    if (c >= u'1' && c <= u'9') {
      Push(TRaw::kDigitLit, TKind::kLiteral, c);
      ++pos;
      continue;
    }
    if (StartsWithIgnoreCase(code_, pos, u"general")) {
      Push(TRaw::kGeneral, TKind::kGeneral);
      pos += 7;
      continue;
    }
    if (StartsWithIgnoreCase(code_, pos, u"am/pm")) {
      Push(TRaw::kAmPm, TKind::kAmPm, 0);
      s_.twelve_hour = has_date_ = true;
      pos += 5;
      continue;
    }
    if (StartsWithIgnoreCase(code_, pos, u"a/p")) {
      Push(TRaw::kAmPm, TKind::kAmPm, c);
      s_.twelve_hour = has_date_ = true;
      pos += 3;
      continue;
    }
    if (DateRun(pos)) continue;
    Lit(c);
    ++pos;
  }
  if (!error_.empty()) return code_.size();
  if (s_.kind == TSection::kText)
    SettleText();
  else if (has_date_)
    SettleDate();
  else
    SettleNumber();
  return pos;
}

// y, m, d, h, s runs (any case).
bool TSectionParser::DateRun(size_t& pos) {
  char16_t c = Lower(code_[pos]);
  if (c != u'y' && c != u'm' && c != u'd' && c != u'h' && c != u's') return false;
  size_t n = 1;
  while (pos + n < code_.size() && Lower(code_[pos + n]) == c) ++n;
  pos += n;
  TKind kind = TKind::kLiteral;
  switch (c) {
    case u'y':
      kind = n <= 2 ? TKind::kYear2 : TKind::kYear4;
      break;
    case u'm':
      kind = n == 1   ? TKind::kMonth
             : n == 2 ? TKind::kMonth2
             : n == 3 ? TKind::kMonthAbbr
             : n == 5 ? TKind::kMonthLetter
                      : TKind::kMonthName;
      break;
    case u'd':
      kind = n == 1 ? TKind::kDay : n == 2 ? TKind::kDay2 : n == 3 ? TKind::kDayAbbr : TKind::kDayName;
      break;
    case u'h':
      kind = n == 1 ? TKind::kHour : TKind::kHour2;
      break;
    case u's':
      kind = n == 1 ? TKind::kSecond : TKind::kSecond2;
      break;
  }
  Push(TRaw::kDate, kind, 0, uint8_t(n > 255 ? 255 : n));
  has_date_ = true;
  return true;
}

// Reads one [...] at code_[pos]; false (with the error set) when malformed.
bool TSectionParser::Bracket(size_t& pos) {
  size_t end = code_.find(u']', pos + 1);
  if (end == std::u16string_view::npos) {
    Fail("a '[' is not closed");
    return false;
  }
  std::u16string_view in = code_.substr(pos + 1, end - pos - 1);
  pos = end + 1;
  if (in.empty()) {
    Fail("an empty '[]'");
    return false;
  }
  char16_t first = Lower(in[0]);
  // Elapsed time: [h] [hh] [m] [mm] [s] [ss].
  if (first == u'h' || first == u'm' || first == u's') {
    bool same = true;
    for (char16_t c : in) same = same && Lower(c) == first;
    if (same) {
      TKind kind = first == u'h'   ? TKind::kElapsedHour
                   : first == u'm' ? TKind::kElapsedMinute
                                   : TKind::kElapsedSecond;
      Push(TRaw::kElapsed, kind, 0, uint8_t(in.size() > 255 ? 255 : in.size()));
      s_.elapsed = has_date_ = true;
      return true;
    }
  }
  // Conditions.
  if (first == u'<' || first == u'>' || first == u'=') {
    size_t i = 1;
    TCondOp op = TCondOp::kNone;
    if (first == u'<' && in.size() > 1 && in[1] == u'=') {
      op = TCondOp::kLe, i = 2;
    } else if (first == u'<' && in.size() > 1 && in[1] == u'>') {
      op = TCondOp::kNe, i = 2;
    } else if (first == u'>' && in.size() > 1 && in[1] == u'=') {
      op = TCondOp::kGe, i = 2;
    } else {
      op = first == u'<' ? TCondOp::kLt : first == u'>' ? TCondOp::kGt : TCondOp::kEq;
    }
    std::string number;
    for (; i < in.size(); ++i) {
      if (in[i] > 0x7F) break;
      if (in[i] != u' ') number.push_back(char(in[i]));
    }
    double v = 0;
    auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (number.empty() || i < in.size() || ec != std::errc() || p != number.data() + number.size()) {
      Fail("the condition [" + std::string(number) + "] is not a comparison with a number");
      return false;
    }
    if (s_.cond != TCondOp::kNone) {
      Fail("a section has two conditions");
      return false;
    }
    s_.cond = op;
    s_.cond_value = v;
    return true;
  }
  // Currency and locale: [$SYMBOL-LCID], [$-LCID], [$SYMBOL], and the
  // language tags newer files write ([$-en-US], [$-de-DE,1]).
  if (in[0] == u'$') {
    std::u16string_view rest = in.substr(1);
    size_t dash = rest.find(u'-');
    std::u16string_view symbol = rest;
    if (dash != std::u16string_view::npos) {
      std::u16string_view locale = rest.substr(dash + 1);
      locale = locale.substr(0, locale.find(u','));
      if (std::optional<uint16_t> lcid = LocaleId(locale)) {
        s_.lcid = *lcid;
        symbol = rest.substr(0, dash);
      }
    }
    LitText(symbol);
    return true;
  }
  // Colours and the rest ([Red], [Color12], [DBNum1], [NatNum1], [~buddhist]): nothing to show.
  return true;
}

// A date section: every date code keeps its meaning, m after an hour or
// before a second is minutes, a point followed by zeros is the second's
// fraction, and everything else is literal text.
void TSectionParser::SettleDate() {
  s_.kind = TSection::kDate;
  for (size_t i = 0; i < raw_.size(); ++i) {
    TRawToken& t = raw_[i];
    if (t.raw != TRaw::kDate || (t.kind != TKind::kMonth && t.kind != TKind::kMonth2)) continue;
    bool minute = false;
    for (size_t j = i; j-- > 0;) {
      if (raw_[j].raw == TRaw::kDate || raw_[j].raw == TRaw::kElapsed) {
        TKind k = raw_[j].kind;
        minute = k == TKind::kHour || k == TKind::kHour2 || k == TKind::kElapsedHour;
        break;
      }
    }
    for (size_t j = i + 1; !minute && j < raw_.size(); ++j) {
      if (raw_[j].raw == TRaw::kDate || raw_[j].raw == TRaw::kElapsed) {
        TKind k = raw_[j].kind;
        minute = k == TKind::kSecond || k == TKind::kSecond2 || k == TKind::kElapsedSecond;
        break;
      }
    }
    if (minute) t.kind = t.kind == TKind::kMonth ? TKind::kMinute : TKind::kMinute2;
  }
  for (size_t i = 0; i < raw_.size(); ++i) {
    const TRawToken& t = raw_[i];
    switch (t.raw) {
      case TRaw::kLiteral:
        EmitLiteral(t.text);
        break;
      case TRaw::kDate:
      case TRaw::kElapsed:
        Emit(t.kind, 0, t.n);
        if (t.kind == TKind::kDay || t.kind == TKind::kDay2) s_.has_day = true;
        if (t.kind >= TKind::kHour) s_.has_time = true;
        break;
      case TRaw::kAmPm:
        Emit(TKind::kAmPm, t.ch);
        s_.has_time = true;
        break;
      case TRaw::kFill:
        Emit(TKind::kFill, t.ch);
        break;
      case TRaw::kText:
        Emit(TKind::kText);
        break;
      case TRaw::kGeneral:
        EmitLiteral(u"General");
        break;
      case TRaw::kPoint: {
        size_t n = 0;
        while (i + 1 + n < raw_.size() && raw_[i + 1 + n].raw == TRaw::kPlaceholder &&
               raw_[i + 1 + n].ch == u'0')
          ++n;
        if (n == 0) {
          EmitLiteral(u".");
          break;
        }
        int digits = int(n > 3 ? 3 : n);
        Emit(TKind::kSubSecond, 0, uint8_t(digits));
        s_.has_time = true;
        if (digits > s_.sub_second_digits) s_.sub_second_digits = digits;
        i += n;
        break;
      }
      case TRaw::kPlaceholder:
      case TRaw::kDigitLit:
        EmitLiteral(std::u16string(1, t.ch));
        break;
      case TRaw::kComma:
        EmitLiteral(u",");
        break;
      case TRaw::kPercent:
        EmitLiteral(u"%");
        break;
      case TRaw::kSlash:
        EmitLiteral(u"/");
        break;
      case TRaw::kExp:
        EmitLiteral(std::u16string(1, t.ch) + (t.plus ? u"+" : u"-"));
        break;
    }
  }
}

// A text section: '@' and literals; placeholders and the rest are text.
void TSectionParser::SettleText() {
  for (const TRawToken& t : raw_) {
    switch (t.raw) {
      case TRaw::kText:
        Emit(TKind::kText);
        break;
      case TRaw::kFill:
        Emit(TKind::kFill, t.ch);
        break;
      case TRaw::kLiteral:
        EmitLiteral(t.text);
        break;
      case TRaw::kGeneral:
        EmitLiteral(u"General");
        break;
      case TRaw::kPoint:
        EmitLiteral(u".");
        break;
      case TRaw::kComma:
        EmitLiteral(u",");
        break;
      case TRaw::kPercent:
        EmitLiteral(u"%");
        break;
      case TRaw::kSlash:
        EmitLiteral(u"/");
        break;
      case TRaw::kExp:
        EmitLiteral(std::u16string(1, t.ch) + (t.plus ? u"+" : u"-"));
        break;
      case TRaw::kDate:
        EmitLiteral(DateCodeText(t.kind, t.n));
        break;
      case TRaw::kAmPm:
        EmitLiteral(t.ch == 0 ? u"AM/PM" : t.ch == u'a' ? u"a/p" : u"A/P");
        break;
      case TRaw::kElapsed:
        EmitLiteral(u"[" + DateCodeText(t.kind, t.n) + u"]");
        break;
      default:
        EmitLiteral(std::u16string(1, t.ch));
        break;
    }
  }
}

// A number section: find the fraction bar, the exponent and the point, and
// give every placeholder its part; commas between integer placeholders
// group thousands, commas after the last placeholder scale by 1000.
void TSectionParser::SettleNumber() {
  s_.kind = TSection::kNumber;
  const size_t n = raw_.size();
  auto is_ph = [&](size_t i) { return i < n && raw_[i].raw == TRaw::kPlaceholder; };
  size_t exp_at = n, point_at = n, slash_at = n;
  for (size_t i = 0; i < n; ++i) {
    if (raw_[i].raw == TRaw::kExp && exp_at == n) exp_at = i;
    if (raw_[i].raw == TRaw::kPoint && point_at == n && i < exp_at) point_at = i;
  }
  // A fraction: a bar with placeholders right before it and placeholders or
  // a number right after it (and no point or exponent).
  size_t num_begin = n, den_end = n;
  if (exp_at == n && point_at == n) {
    for (size_t i = 1; i + 1 < n; ++i) {
      if (raw_[i].raw != TRaw::kSlash || !is_ph(i - 1)) continue;
      if (!is_ph(i + 1) && raw_[i + 1].raw != TRaw::kDigitLit) continue;
      slash_at = i;
      num_begin = i;
      while (num_begin > 0 && is_ph(num_begin - 1)) --num_begin;
      den_end = i + 1;
      bool fixed = raw_[i + 1].raw == TRaw::kDigitLit;
      while (den_end < n && (fixed ? (raw_[den_end].raw == TRaw::kDigitLit ||
                                      (raw_[den_end].raw == TRaw::kPlaceholder && raw_[den_end].ch == u'0'))
                                   : is_ph(den_end)))
        ++den_end;
      break;
    }
  }
  s_.fraction = slash_at != n;
  s_.scientific = exp_at != n;
  // The last mantissa placeholder (integer or fraction part), for commas.
  size_t mantissa_end = s_.fraction ? num_begin : exp_at;
  size_t last_ph = n;
  for (size_t i = 0; i < mantissa_end; ++i)
    if (is_ph(i)) last_ph = i;
  size_t first_ph = n;
  for (size_t i = 0; i < mantissa_end && first_ph == n; ++i)
    if (is_ph(i)) first_ph = i;

  int int_index = 0, frac_index = 0, exp_index = 0, num_index = 0, den_index = 0;
  for (size_t i = 0; i < n; ++i) {
    const TRawToken& t = raw_[i];
    switch (t.raw) {
      case TRaw::kPlaceholder: {
        s_.has_digits = true;
        if (s_.fraction && i >= num_begin && i < slash_at) {
          Emit(TKind::kDigit, t.ch, 0, TPart::kNum, uint16_t(num_index++));
        } else if (s_.fraction && i > slash_at && i < den_end) {
          if (s_.fixed_den > 0 || raw_[slash_at + 1].raw == TRaw::kDigitLit) {
            s_.fixed_den = s_.fixed_den * 10;  // a 0 inside a fixed denominator (100)
            if (s_.fixed_den > 1000000) s_.fixed_den = 1000000;
            continue;
          }
          Emit(TKind::kDigit, t.ch, 0, TPart::kDen, uint16_t(den_index++));
        } else if (i > exp_at) {
          Emit(TKind::kDigit, t.ch, 0, TPart::kExp, uint16_t(exp_index++));
          ++s_.exp_digits;
        } else if (i > point_at && i < exp_at) {
          if (frac_index >= kMaxFracDigits) continue;
          Emit(TKind::kDigit, t.ch, 0, TPart::kFrac, uint16_t(frac_index++));
        } else {
          Emit(TKind::kDigit, t.ch, 0, TPart::kInt, uint16_t(int_index++));
        }
        break;
      }
      case TRaw::kDigitLit:
        if (s_.fraction && i > slash_at && i < den_end) {
          // The whole number is the denominator, shown by its kFixedDen token.
          if (s_.fixed_den < 1000000) s_.fixed_den = s_.fixed_den * 10 + (t.ch - u'0');
          break;
        }
        EmitLiteral(std::u16string(1, t.ch));
        break;
      case TRaw::kPoint:
        if (i == point_at)
          Emit(TKind::kPoint);
        else
          EmitLiteral(u".");
        break;
      case TRaw::kComma:
        if (first_ph < i && i < last_ph && (point_at == n || i < point_at) &&
            !(s_.fraction && i >= num_begin)) {
          s_.thousands = true;
        } else if (last_ph != n && i > last_ph && i < mantissa_end) {
          bool only_commas_after = true;  // scaling commas follow the last placeholder directly
          for (size_t j = last_ph + 1; j < i; ++j)
            only_commas_after = only_commas_after && raw_[j].raw == TRaw::kComma;
          if (only_commas_after)
            s_.scale -= 3;
          else
            EmitLiteral(u",");
        } else if (first_ph < i && i < last_ph) {
          // A comma among the decimals shows nothing.
        } else {
          EmitLiteral(u",");
        }
        break;
      case TRaw::kPercent:
        s_.scale += 2;
        EmitLiteral(u"%");
        break;
      case TRaw::kSlash:
        if (i == slash_at) {
          Emit(TKind::kSlash);
          if (raw_[i + 1].raw == TRaw::kDigitLit) {
            TToken t2;
            t2.kind = TKind::kFixedDen;
            s_.tokens.push_back(t2);
          }
        } else {
          EmitLiteral(u"/");
        }
        break;
      case TRaw::kExp:
        if (i == exp_at) {
          Emit(TKind::kExpMark, t.ch);
          s_.tokens.back().plus = t.plus;
        } else {
          EmitLiteral(std::u16string(1, t.ch) + (t.plus ? u"+" : u"-"));
        }
        break;
      case TRaw::kText:
        Emit(TKind::kText);
        break;
      case TRaw::kFill:
        Emit(TKind::kFill, t.ch);
        break;
      case TRaw::kGeneral:
        s_.has_general = true;
        Emit(TKind::kGeneral);
        break;
      case TRaw::kLiteral:
        EmitLiteral(t.text);
        break;
      default:
        break;
    }
  }
  if (s_.fraction) {
    s_.int_digits = 0;
    for (const TToken& t : s_.tokens)
      if (t.kind == TKind::kDigit && t.part == TPart::kInt) ++s_.int_digits;
    s_.num_digits = num_index;
    s_.den_digits = den_index;
    if (s_.fixed_den == 0 && den_index == 0) s_.fraction = false;
  } else {
    s_.int_digits = int_index;
  }
  s_.frac_digits = frac_index;
  if (s_.scale > 60) s_.scale = 60;
  if (s_.scale < -60) s_.scale = -60;
}

}  // namespace

namespace {

TSection GeneralSection() {
  TSection s;
  s.has_general = true;
  TToken t;
  t.kind = TKind::kGeneral;
  s.tokens.push_back(t);
  return s;
}

// The whole code as General, with the reason when it is malformed.
void MakeGeneral(TCompiled& out, std::string error) {
  out = TCompiled{};
  out.sections.push_back(GeneralSection());
  out.number_sections = 1;
  out.general_only = true;
  out.error = std::move(error);
}

// The sections as the first pass reads them; `starts` gets where each
// section's text begins. False (with `error`) for a malformed code.
bool SplitSections(std::u16string_view code, TCompiled& out, std::vector<size_t>& starts,
                   std::string& error) {
  size_t pos = 0;
  for (;;) {
    if (out.sections.size() == 4) {
      error = "more than four sections";
      return false;
    }
    starts.push_back(pos);
    out.sections.emplace_back();
    pos = TSectionParser(code, out.sections.back(), error).Run(pos);
    if (!error.empty()) return false;
    if (pos >= code.size()) return true;
    ++pos;  // the ';'
  }
}

// The section for texts: the fourth, or the last of fewer when it holds
// '@'. It is read again as text, where digits and points are plain
// characters.
void SettleTextSection(std::u16string_view code, const std::vector<size_t>& starts, TCompiled& out) {
  const int count = int(out.sections.size());
  out.text_section = -1;
  out.number_sections = count;
  if (count == 4) {
    out.text_section = 3;
  } else {
    const TSection& last = out.sections.back();
    bool has_at = false;
    for (const TToken& t : last.tokens) has_at = has_at || t.kind == TKind::kText;
    if (has_at && last.kind != TSection::kDate) out.text_section = count - 1;
  }
  if (out.text_section < 0) return;
  out.number_sections = out.text_section;
  TSection text;
  text.kind = TSection::kText;
  std::string ignored;  // the first pass read it without an error
  TSectionParser(code, text, ignored).Run(starts[size_t(out.text_section)]);
  out.sections[size_t(out.text_section)] = std::move(text);
  if (out.number_sections == 0) {  // only a text section: numbers show in General
    out.sections.insert(out.sections.begin(), GeneralSection());
    out.number_sections = 1;
    out.text_section = 1;
  }
}

// [$-F800] and [$-F400] ask for the system's long date and its time
// whatever the rest of the section says: the en-US ones.
void ApplySystemFormat(TSection& s) {
  if (s.lcid != 0xF800 && s.lcid != 0xF400) return;
  TSection system;
  std::string ignored;
  TSectionParser(s.lcid == 0xF800 ? u"dddd, mmmm d, yyyy" : u"h:mm:ss AM/PM", system, ignored).Run(0);
  system.cond = s.cond;
  system.cond_value = s.cond_value;
  s = std::move(system);
}

}  // namespace

void Parse(std::u16string_view code, TCompiled& out) {
  if (code.size() > kMaxCodeLength) {
    MakeGeneral(out, "the code is longer than " + std::to_string(kMaxCodeLength) + " characters");
    return;
  }
  // Quick road for the commonest code.
  if (code.empty() || (code.size() == 7 && StartsWithIgnoreCase(code, 0, u"general"))) {
    MakeGeneral(out, "");
    return;
  }
  out = TCompiled{};
  std::vector<size_t> starts;
  std::string error;
  if (!SplitSections(code, out, starts, error)) {
    MakeGeneral(out, std::move(error));
    return;
  }
  SettleTextSection(code, starts, out);
  for (int i = 0; i < out.number_sections; ++i) {
    TSection& s = out.sections[size_t(i)];
    ApplySystemFormat(s);
    if (s.cond != TCondOp::kNone) out.any_condition = true;
    if (s.kind == TSection::kDate) out.is_date = true;
  }
}

}  // namespace xls::numfmt::detail
