#include "xls/read/odf/odf_formula.h"

#include <charconv>
#include <string>

namespace xls {

namespace {

bool is_letter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char16_t c) { return c >= '0' && c <= '9'; }
bool is_blank(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool starts_with(std::u16string_view s, std::u16string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Prefixes a document puts before the engine's own name of a function: the
// documents of one program name the other's variants "COM.MICROSOFT.X",
// and the functions whose arguments the standard changed are "LEGACY.X".
constexpr std::u16string_view kNamePrefixes[] = {u"COM.MICROSOFT.", u"LEGACY."};

// A sheet name as the engine's lexer takes it before "!": bare when it is
// letters, digits and "_" starting with a letter, else quoted with each
// apostrophe doubled.
void append_sheet(std::u16string_view name, std::u16string& out) {
  bool bare = !name.empty() && (is_letter(name[0]) || name[0] == '_');
  for (char16_t c : name) bare = bare && (is_letter(c) || is_digit(c) || c == '_');
  if (bare) {
    out += name;
    return;
  }
  out += u'\'';
  for (char16_t c : name) {
    if (c == '\'') out += u'\'';
    out += c;
  }
  out += u'\'';
}

class TTranslator {
 public:
  TTranslator(std::u16string_view text, std::u16string& out) : text_(text), out_(out) {}

  // OpenFormula (also the older "oooc:" form, which writes references the
  // same way).
  bool OpenFormula() {
    while (i_ < text_.size()) {
      const char16_t c = text_[i_];
      bool ok = true;
      if (c == '[') {
        ok = reference();
      } else if (c == '"') {
        ok = string();
      } else if (is_letter(c) || c == '_') {
        name();
      } else if (is_digit(c) || (c == '.' && i_ + 1 < text_.size() && is_digit(text_[i_ + 1]))) {
        ok = number();
      } else if (is_blank(c)) {
        out_ += u' ';
        ++i_;
      } else if (c == '~' || c == '!') {
        return false;  // union and intersection of references
      } else {
        out_ += c;  // operators, brackets, ";"; the engine's parser judges the rest
        ++i_;
      }
      if (!ok) return false;
    }
    return true;
  }

  // A formula in the other program's own syntax, which is the engine's but
  // for "," between arguments.
  bool ExcelSyntax() {
    char16_t quote = 0;
    for (char16_t c : text_) {
      if (quote != 0) {
        if (c == quote) quote = 0;  // a doubled quote closes and opens again
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ',') {
        c = u';';
      } else if (is_blank(c)) {
        c = u' ';
      }
      out_ += c;
    }
    return quote == 0;
  }

 private:
  // A string literal, copied as it is: both syntaxes double a quote inside.
  bool string() {
    const size_t start = i_++;
    while (i_ < text_.size()) {
      if (text_[i_++] != '"') continue;
      if (i_ < text_.size() && text_[i_] == '"') {
        ++i_;
        continue;
      }
      out_ += text_.substr(start, i_ - start);
      return true;
    }
    return false;
  }

  // A function name, a defined name or a truth value.
  void name() {
    const size_t start = i_;
    while (i_ < text_.size() &&
           (is_letter(text_[i_]) || is_digit(text_[i_]) || text_[i_] == '_' || text_[i_] == '.')) {
      ++i_;
    }
    std::u16string_view name = text_.substr(start, i_ - start);
    size_t after = i_;
    while (after < text_.size() && is_blank(text_[after])) ++after;
    const bool call = after < text_.size() && text_[after] == '(';
    if (call) {
      std::u16string upper;
      for (char16_t c : name) upper += (c >= 'a' && c <= 'z') ? char16_t(c - 'a' + 'A') : c;
      for (std::u16string_view prefix : kNamePrefixes) {
        if (starts_with(upper, prefix) && upper.size() > prefix.size()) {
          name.remove_prefix(prefix.size());
          break;
        }
      }
      out_ += name;
      return;
    }
    // The constants are functions to the engine, as they are in most
    // documents ("TRUE()"); a bare one is read as one too.
    if (name.size() == 4 || name.size() == 5) {
      std::u16string upper;
      for (char16_t c : name) upper += (c >= 'a' && c <= 'z') ? char16_t(c - 'a' + 'A') : c;
      if (upper == u"TRUE" || upper == u"FALSE") {
        out_ += upper;
        out_ += u"()";
        return;
      }
    }
    out_ += name;
  }

  // A number; the engine's lexer has no exponent, so a number written with
  // one is written out in full.
  bool number() {
    const size_t start = i_;
    while (i_ < text_.size() && (is_digit(text_[i_]) || text_[i_] == '.')) ++i_;
    size_t end = i_;
    if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
      size_t k = end + 1;
      if (k < text_.size() && (text_[k] == '+' || text_[k] == '-')) ++k;
      if (k < text_.size() && is_digit(text_[k])) {
        while (k < text_.size() && is_digit(text_[k])) ++k;
        end = k;
      }
    }
    if (end == i_) {
      out_ += text_.substr(start, end - start);
      return true;
    }
    std::string ascii;
    for (size_t k = start; k < end; ++k) ascii += static_cast<char>(text_[k]);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec != std::errc() || ptr != ascii.data() + ascii.size()) return false;
    char buffer[400];
    const auto [last, ec2] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec2 != std::errc()) return false;
    for (const char* p = buffer; p != last; ++p) out_ += static_cast<char16_t>(*p);
    i_ = end;
    return true;
  }

  // One corner of a reference: an optional sheet (with "$" when absolute,
  // quoted or not), "." and the cell, column or row as written.
  struct TCorner {
    bool has_sheet = false;
    std::u16string sheet;
    std::u16string address;
  };

  bool corner(TCorner& c) {
    if (i_ < text_.size() && text_[i_] == '$') ++i_;
    if (i_ < text_.size() && text_[i_] == '\'') {
      c.has_sheet = true;
      ++i_;
      for (;;) {
        if (i_ >= text_.size()) return false;
        const char16_t ch = text_[i_++];
        if (ch != '\'') {
          c.sheet += ch;
        } else if (i_ < text_.size() && text_[i_] == '\'') {
          c.sheet += u'\'';
          ++i_;
        } else {
          break;
        }
      }
      if (i_ >= text_.size() || text_[i_] != '.') return false;  // "#": another document
    } else {
      while (i_ < text_.size() && text_[i_] != '.' && text_[i_] != ']' && text_[i_] != ':') {
        c.sheet += text_[i_++];
      }
      if (i_ >= text_.size() || text_[i_] != '.') return false;
      c.has_sheet = !c.sheet.empty();
    }
    ++i_;  // "."
    while (i_ < text_.size() && (is_letter(text_[i_]) || is_digit(text_[i_]) || text_[i_] == '$')) {
      const char16_t ch = text_[i_++];
      c.address += (ch >= 'a' && ch <= 'z') ? char16_t(ch - 'a' + 'A') : ch;
    }
    return !c.address.empty();
  }

  bool reference() {
    ++i_;  // "["
    TCorner first, second;
    if (!corner(first)) return false;
    bool area = false;
    if (i_ < text_.size() && text_[i_] == ':') {
      ++i_;
      if (!corner(second)) return false;
      area = true;
    }
    if (i_ >= text_.size() || text_[i_] != ']') return false;  // "#REF!", a name in brackets...
    ++i_;
    if (first.has_sheet) {
      append_sheet(first.sheet, out_);
      if (area && second.has_sheet && second.sheet != first.sheet) {
        out_ += u':';
        append_sheet(second.sheet, out_);
      }
      out_ += u'!';
    } else if (area && second.has_sheet) {
      return false;  // from this sheet to another: no such span
    }
    out_ += first.address;
    if (area) {
      out_ += u':';
      out_ += second.address;
    }
    return true;
  }

  std::u16string_view text_;
  std::u16string& out_;
  size_t i_ = 0;
};

}  // namespace

bool TranslateOpenFormula(std::u16string_view formula, std::u16string& out) {
  out.clear();
  bool excel = false;
  if (starts_with(formula, u"of:")) {
    formula.remove_prefix(3);
  } else if (starts_with(formula, u"oooc:")) {
    formula.remove_prefix(5);
  } else if (starts_with(formula, u"msoxl:")) {
    formula.remove_prefix(6);
    excel = true;
  }
  if (!formula.empty() && formula[0] == '=') formula.remove_prefix(1);
  while (!formula.empty() && is_blank(formula.front())) formula.remove_prefix(1);
  if (formula.empty()) return false;
  TTranslator translator(formula, out);
  return excel ? translator.ExcelSyntax() : translator.OpenFormula();
}

}  // namespace xls
