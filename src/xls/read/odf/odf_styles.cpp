/*
 * Turns style elements, fed in as parser events, into format codes and alignments. Start opens a
 * data style in builder_ or a cell style through cell_, Text gathers character data for the
 * element that wants it, and End appends that text and files the finished data style under its
 * name. Nothing is linked while reading: parents, data styles and conditions stay names until
 * Format asks resolve, which walks the parents and has Code join the sections. Results are kept in
 * resolved_, which is emptied whenever a style is added or the automatic ones are dropped. Events
 * must arrive balanced, since a depth count tells which end closes a data style.
 */
#include "xls/read/odf/odf_styles.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "xls/base/text.h"

namespace xls {

std::vector<std::pair<std::string, int>> OdfNamespaces() {
  return {
      {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", onOffice},
      {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", onTable},
      {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", onText},
      {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", onStyle},
      {"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0", onNumber},
      {"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0", onFo},
      {"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0", onCalcext},
      {"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0", onLoext},
  };
}

namespace {

// Characters the format-code language shows as they are, outside quotes.
bool is_bare_literal(char16_t c) {
  switch (c) {
    case '$':
    case '-':
    case '+':
    case '/':
    case '(':
    case ')':
    case ':':
    case '!':
    case '^':
    case '&':
    case '\'':
    case '~':
    case '{':
    case '}':
    case '<':
    case '>':
    case '=':
    case ' ':
      return true;
    default:
      return false;
  }
}

// A missing, negative, malformed or overflowing number gives the fallback, which is returned as it
// is, so a caller can pass -1 to learn that the attribute is absent. Trailing characters also
// count as malformed: "2x" is not 2.
int attribute_int(const TXmlAttributes& a, int ns, std::string_view local, int fallback) {
  const std::optional<std::string_view> v = a.Find(ns, local);
  if (!v) return fallback;
  int value = 0;
  const auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), value);
  if (ec != std::errc() || p != v->data() + v->size() || value < 0) return fallback;
  // Far more digits than any number has: a hostile count must not make
  // a code of a billion zeros.
  return value > 30 ? 30 : value;
}

bool attribute_true(const TXmlAttributes& a, int ns, std::string_view local) {
  return a.Get(ns, local) == "true";
}

bool is_long(const TXmlAttributes& a) { return a.Get(onNumber, "style") == "long"; }

// The colours the format-code language names, by their RGB text.
const char16_t* colour_name(std::string_view rgb) {
  struct Named {
    std::string_view rgb;
    const char16_t* name;
  };
  static constexpr Named kNamed[] = {
      {"#000000", u"[Black]"},   {"#0000ff", u"[Blue]"}, {"#00ffff", u"[Cyan]"},  {"#00ff00", u"[Green]"},
      {"#ff00ff", u"[Magenta]"}, {"#ff0000", u"[Red]"},  {"#ffffff", u"[White]"}, {"#ffff00", u"[Yellow]"},
  };
  // The table is in lower case, so "#FF0000" matches as well. A colour outside these eight gives
  // null and the section stays uncoloured.
  const std::string lower = AsciiLower(rgb);
  for (const Named& n : kNamed)
    if (n.rgb == lower) return n.name;
  return nullptr;
}

// A condition "value()>=0" as the code's "[>=0]", or empty.
std::u16string condition_text(std::string_view condition) {
  constexpr std::string_view kValue = "value()";
  if (condition.substr(0, kValue.size()) != kValue) return {};
  condition.remove_prefix(kValue.size());
  std::u16string out = u"[";
  for (char c : condition) {
    // "value() >= 10" becomes "[>=10]".
    if (c == ' ') continue;
    // Going through unsigned char keeps a byte above 127 from being sign-extended into an
    // unrelated character.
    out += static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  out += u']';
  return out;
}

// -1 for a value that is none of these.
int horizontal_of(std::string_view text_align) {
  if (text_align == "start" || text_align == "left") return hcLeft;
  if (text_align == "center") return hcCenter;
  if (text_align == "end" || text_align == "right") return hcRight;
  if (text_align == "justify") return hcJustify;
  return -1;
}

}  // namespace

// A quote cannot stand inside a quoted run, so the run is closed, the quote written with a
// backslash, and a new run opened for what follows: a"b becomes "a"\""b". Only a text of exactly
// one character can stay bare; empty text adds nothing.
void AppendFormatLiteral(std::u16string_view text, std::u16string& code) {
  if (text.size() == 1 && is_bare_literal(text[0])) {
    code += text[0];
    return;
  }
  bool open = false;
  for (char16_t c : text) {
    if (c == '"') {
      if (open) code += u'"';
      open = false;
      code += u"\\\"";
      continue;
    }
    if (!open) code += u'"';
    open = true;
    code += c;
  }
  if (open) code += u'"';
}

// The data style being read: its kind, and the element whose text is being
// collected.
struct TOdsStyles::TBuilder {
  std::string name;
  bool common = false;
  bool percentage = false;
  bool elapsed = false;    // truncate-on-overflow="false": [h] instead of h
  bool bracketed = false;  // the first time element has had its brackets
  TDataStyle style;
  // The element whose text becomes part of the code at its end.
  enum Collect { kNone, kText, kCurrency, kFill } collect = kNone;
  std::string text;
  int depth = 0;  // elements open inside the data style element

  // Only the first time element is bracketed, as it carries the whole elapsed amount and the later
  // ones its remainder: hours, ":" and long minutes give "[h]:mm".
  void time_part(std::u16string_view part) {
    if (elapsed && !bracketed) {
      bracketed = true;
      style.section += u'[';
      style.section += part;
      style.section += u']';
      return;
    }
    style.section += part;
  }
};

TOdsStyles::TOdsStyles() = default;
TOdsStyles::~TOdsStyles() = default;

void TOdsStyles::Start(const TXmlName& name, const TXmlAttributes& a, bool common) {
  if (builder_) {
    // While a data style is open every element belongs to it, known or not, and must be counted
    // here, or End would take an inner end for the data style's own.
    ++builder_->depth;
    TBuilder& b = *builder_;
    std::u16string& s = b.style.section;
    if (name.ns == onStyle) {
      if (name.local == "map") {
        // The target is kept by name because it may not have been read yet; Code looks it up.
        b.style.maps.emplace_back(std::string(a.Get(onStyle, "condition")),
                                  std::string(a.Get(onStyle, "apply-style-name")));
      } else if (name.local == "text-properties") {
        // A colour has to lead its section, so it goes in front of whatever has been collected
        // already.
        if (const char16_t* colour = colour_name(a.Get(onFo, "color"))) s.insert(0, colour);
      }
      return;
    }
    if (name.ns != onNumber) return;
    const std::string_view l = name.local;
    if (l == "number") {
      const bool no_decimals = !a.Find(onNumber, "decimal-places");
      const int decimals = attribute_int(a, onNumber, "decimal-places", 0);
      int min_decimals = attribute_int(a, onNumber, "min-decimal-places", -1);
      // The standard attribute wins, then the extension's, then the full count of decimals: 2
      // decimals with neither give ".00", with a minimum of 0 they give ".##".
      if (min_decimals < 0) min_decimals = attribute_int(a, onLoext, "min-decimal-places", decimals);
      // Keeps the subtraction below from going negative, which as a size_t would be an enormous
      // length.
      if (min_decimals > decimals) min_decimals = decimals;
      const int integers = attribute_int(a, onNumber, "min-integer-digits", 0);
      const bool grouping = attribute_true(a, onNumber, "grouping");
      // A percentage style is left out because it needs a digit placeholder next to its "%".
      if (no_decimals && !grouping && integers <= 1 && !b.percentage) {
        // A number without its decimals is the general format's.
        s += u"General";
        return;
      }
      // Grouping needs at least four positions for a comma to appear: one integer digit gives
      // "#,##0". Without grouping there is at least one position, "#" when no digit is required.
      const int width = grouping ? std::max(integers, 4) : std::max(integers, 1);
      for (int k = width - 1; k >= 0; --k) {
        s += k < integers ? u'0' : u'#';
        if (grouping && k > 0 && k % 3 == 0) s += u',';
      }
      if (decimals > 0) {
        s += u'.';
        s.append(static_cast<size_t>(min_decimals), u'0');
        s.append(static_cast<size_t>(decimals - min_decimals), u'#');
      }
      // A display factor of 1000 per "," after the digits.
      std::string_view factor = a.Get(onNumber, "display-factor");
      // "1000" gives one comma and "1000000" two. The size test stops before the leading digit, so
      // something always remains in front of the zeros removed.
      while (factor.size() > 3 && factor.substr(factor.size() - 3) == "000") {
        s += u',';
        factor.remove_suffix(3);
      }
    } else if (l == "scientific-number") {
      const int decimals = attribute_int(a, onNumber, "decimal-places", 0);
      const int integers = std::max(attribute_int(a, onNumber, "min-integer-digits", 1), 1);
      const int interval = attribute_int(a, onNumber, "exponent-interval", 1);
      const int exponent = std::max(attribute_int(a, onNumber, "min-exponent-digits", 1), 1);
      // The positions before the point set the step of the exponent: an interval of 3 with one
      // integer digit gives "##0", followed by the decimals and the exponent.
      for (int k = std::max(integers, interval) - 1; k >= 0; --k) s += k < integers ? u'0' : u'#';
      if (decimals > 0) {
        s += u'.';
        s.append(static_cast<size_t>(decimals), u'0');
      }
      s += a.Get(onNumber, "forced-exponent-sign") == "false" ? u"E-" : u"E+";
      s.append(static_cast<size_t>(exponent), u'0');
    } else if (l == "fraction") {
      // Absent and zero differ: without the attribute there is no whole part ("?/?"), 0 gives "#
      // ?/?" and 1 gives "0 ?/?".
      const int integers = attribute_int(a, onNumber, "min-integer-digits", -1);
      const int numerator = std::max(attribute_int(a, onNumber, "min-numerator-digits", 1), 1);
      const int denominator = std::max(attribute_int(a, onNumber, "min-denominator-digits", 1), 1);
      if (integers >= 0) {
        if (integers == 0) s += u'#';
        s.append(static_cast<size_t>(integers), u'0');
        s += u' ';
      }
      s.append(static_cast<size_t>(numerator), u'?');
      s += u'/';
      const std::string_view fixed = a.Get(onNumber, "denominator-value");
      // A fixed denominator is copied only when it is plain digits and short, so nothing else from
      // the attribute can reach the code; otherwise placeholders are used.
      if (!fixed.empty() && fixed.size() < 10 && fixed.find_first_not_of("0123456789") == fixed.npos) {
        for (char c : fixed) s += static_cast<char16_t>(c);
      } else {
        s.append(static_cast<size_t>(denominator), u'?');
      }
    } else if (l == "text") {
      // The text comes in later events, possibly in pieces, so only the kind is noted here and End
      // writes it to the section.
      b.collect = TBuilder::kText;
      b.text.clear();
    } else if (l == "currency-symbol") {
      b.collect = TBuilder::kCurrency;
      b.text.clear();
    } else if (l == "fill-character") {
      b.collect = TBuilder::kFill;
      b.text.clear();
    } else if (l == "text-content") {
      s += u'@';
      b.style.has_content = true;
    } else if (l == "boolean") {
      // Adds nothing to the section: a style with only this element has the code "General", and
      // the flag tells the caller that its numbers are truth values.
      b.style.boolean = true;
    } else if (l == "day") {
      s += is_long(a) ? u"dd" : u"d";
    } else if (l == "month") {
      if (attribute_true(a, onNumber, "textual")) {
        s += is_long(a) ? u"mmmm" : u"mmm";
      } else {
        s += is_long(a) ? u"mm" : u"m";
      }
    } else if (l == "year") {
      s += is_long(a) ? u"yyyy" : u"yy";
    } else if (l == "day-of-week") {
      s += is_long(a) ? u"dddd" : u"ddd";
    } else if (l == "hours") {
      b.time_part(is_long(a) ? u"hh" : u"h");
    } else if (l == "minutes") {
      b.time_part(is_long(a) ? u"mm" : u"m");
    } else if (l == "seconds") {
      b.time_part(is_long(a) ? u"ss" : u"s");
      const int decimals = attribute_int(a, onNumber, "decimal-places", 0);
      if (decimals > 0) {
        s += u'.';
        s.append(static_cast<size_t>(decimals), u'0');
      }
    } else if (l == "am-pm") {
      s += u"AM/PM";
    }
    // era, quarter, week-of-year: the format-code language has none of them
    return;
  }

  if (name.ns == onNumber) {
    const std::string_view l = name.local;
    if (l == "number-style" || l == "currency-style" || l == "percentage-style" || l == "date-style" ||
        l == "time-style" || l == "boolean-style" || l == "text-style") {
      builder_ = std::make_unique<TBuilder>();
      builder_->name = std::string(a.Get(onStyle, "name"));
      builder_->common = common;
      builder_->percentage = l == "percentage-style";
      builder_->elapsed = a.Get(onNumber, "truncate-on-overflow") == "false";
    }
    return;
  }
  if (name.ns != onStyle) return;
  if (name.local == "style" || name.local == "default-style") {
    // Closes the previous target first, so that the properties of a row, column or other family's
    // style cannot land in a cell style.
    cell_ = nullptr;
    if (a.Get(onStyle, "family") != "table-cell") return;
    if (name.local == "default-style") {
      default_cell_ = TCellStyle{};
      cell_ = &default_cell_;
    } else {
      auto& map = common ? common_cells_ : automatic_cells_;
      // A repeated name starts afresh and replaces the earlier style whole. The pointer survives
      // later insertions, since an unordered_map does not move its elements when it grows.
      cell_ = &(map[std::string(a.Get(onStyle, "name"))] = TCellStyle{});
      cell_->parent = std::string(a.Get(onStyle, "parent-style-name"));
    }
    cell_->data_style = std::string(a.Get(onStyle, "data-style-name"));
    cell_->data_style_common = common;
    resolved_.clear();
  } else if (cell_ != nullptr && name.local == "paragraph-properties") {
    if (const int h = horizontal_of(a.Get(onFo, "text-align")); h >= 0 && !cell_->by_value_type)
      cell_->horizontal = h;
  } else if (cell_ != nullptr && name.local == "table-cell-properties") {
    // Aligned by the value's type (numbers right, texts left): the general
    // alignment, whatever a text-align beside it says.
    if (a.Get(onStyle, "text-align-source") == "value-type") {
      // The flag makes the order of the two property elements irrelevant: a text-align read
      // earlier is overwritten here, one read later is skipped.
      cell_->horizontal = hcGeneral;
      cell_->by_value_type = true;
    }
  }
}

void TOdsStyles::End(const TXmlName& name) {
  if (builder_) {
    TBuilder& b = *builder_;
    if (b.depth > 0) {
      --b.depth;
      if (b.collect != TBuilder::kNone && name.ns == onNumber) {
        const std::u16string text = Utf8ToWide(b.text);
        std::u16string& s = b.style.section;
        if (b.collect == TBuilder::kFill) {
          // An empty fill adds nothing, because a lone "*" would take the next character of the
          // code as its fill.
          if (!text.empty()) {
            s += u'*';
            s += text[0];
          }
        } else if (b.collect == TBuilder::kCurrency && text.empty()) {
          s += u'$';  // the locale's own symbol, which the document leaves out
        } else if (b.collect == TBuilder::kText && b.percentage && text.find(u'%') != text.npos) {
          // The percent sign of a percentage style scales the value.
          size_t start = 0;
          // Each "%" stays outside the quotes, where it scales, and the text around it is quoted:
          // "ca. %" becomes "ca. " in quotes, then a bare %. In other kinds of style the sign is
          // quoted with the rest.
          for (size_t p = text.find(u'%'); p != text.npos; start = p + 1, p = text.find(u'%', start)) {
            if (p > start) AppendFormatLiteral(std::u16string_view(text).substr(start, p - start), s);
            s += u'%';
          }
          if (start < text.size()) AppendFormatLiteral(std::u16string_view(text).substr(start), s);
        } else {
          AppendFormatLiteral(text, s);
        }
        b.collect = TBuilder::kNone;
      }
      return;
    }
    // The style is filed only at its end, so a lookup never meets a half-read one.
    auto& map = b.common ? common_data_ : automatic_data_;
    map[b.name] = std::move(b.style);
    builder_.reset();
    resolved_.clear();
    return;
  }
  if (name.ns == onStyle && (name.local == "style" || name.local == "default-style")) cell_ = nullptr;
}

void TOdsStyles::Text(std::string_view text) {
  // A hostile document's text element cannot grow a code without bound.
  if (builder_ && builder_->collect != TBuilder::kNone && builder_->text.size() < 1024)
    builder_->text += text;
}

// The named styles and the default cell style stay. cell_ must be cleared too, as it may point
// into the map just emptied.
void TOdsStyles::ForgetAutomatic() {
  automatic_data_.clear();
  automatic_cells_.clear();
  resolved_.clear();
  builder_.reset();
  cell_ = nullptr;
}

// The two parts may use one name for different styles, so the side the reference came from is
// searched first and the other only as a fallback.
const TOdsStyles::TDataStyle* TOdsStyles::data_style(std::string_view name, bool from_common) const {
  const std::string key(name);
  const auto& first = from_common ? common_data_ : automatic_data_;
  const auto& second = from_common ? automatic_data_ : common_data_;
  if (auto it = first.find(key); it != first.end()) return &it->second;
  if (auto it = second.find(key); it != second.end()) return &it->second;
  return nullptr;
}

const TOdsStyles::TCellStyle* TOdsStyles::cell_style(std::string_view name, bool automatic_first) const {
  const std::string key(name);
  if (automatic_first) {
    if (auto it = automatic_cells_.find(key); it != automatic_cells_.end()) return &it->second;
  }
  if (auto it = common_cells_.find(key); it != common_cells_.end()) return &it->second;
  return nullptr;
}

// Only a target's own section is used, never its conditions, so styles that refer to each other
// cannot loop. The boolean flag likewise describes the named style alone.
std::u16string TOdsStyles::Code(std::string_view name, bool from_common, bool* boolean) const {
  const TDataStyle* style = data_style(name, from_common);
  if (boolean) *boolean = style != nullptr && style->boolean;
  if (style == nullptr) return u"General";
  auto own = [](const TDataStyle& s) { return s.section.empty() ? std::u16string(u"General") : s.section; };
  if (style->maps.empty()) return own(*style);
  // The sections the conditions send values to, then this style's own:
  // the usual layouts ("value()>=0": positive;negative; ">0", "<0":
  // positive;negative;zero; and a text style's "=0" third) need no
  // brackets, any other condition keeps its own.
  std::vector<std::pair<std::string_view, const TDataStyle*>> mapped;
  for (const auto& [condition, target] : style->maps) {
    // Three mapped sections and the style's own make four, the most a format code holds. Targets
    // that are unknown or the style itself do not count.
    if (mapped.size() == 3) break;
    const TDataStyle* t = data_style(target, from_common);
    if (t != nullptr && t != style) mapped.emplace_back(condition, t);
  }
  auto cond = [](std::string_view c) {
    std::string out;
    for (char ch : c)
      if (ch != ' ') out += ch;
    return out;
  };
  bool standard = false;
  if (mapped.size() == 1) standard = cond(mapped[0].first) == "value()>=0";
  if (mapped.size() >= 2)
    standard = cond(mapped[0].first) == "value()>0" && cond(mapped[1].first) == "value()<0";
  if (mapped.size() == 3) standard = standard && cond(mapped[2].first) == "value()=0";
  std::u16string code;
  for (const auto& [condition, target] : mapped) {
    // With "value()>=0" sent to "0.00" and an own section "-0.00" the result is "0.00;-0.00"; with
    // "value()>=100" sent to "0" it is "[>=100]0;-0.00".
    if (!standard) code += condition_text(condition);
    code += own(*target);
    code += u';';
  }
  code += own(*style);
  return code;
}

// Code and alignment are sought separately, each taken from the nearest style that sets it, so a
// child may set the alignment and inherit the number format. The default cell style comes after
// the last parent, and at once for an empty or unknown name.
TOdsCellFormat TOdsStyles::resolve(std::string_view name) const {
  TOdsCellFormat format;
  const TCellStyle* style = name.empty() ? nullptr : cell_style(name, true);
  bool have_data = false, have_align = false;
  // Parents are named styles; a loop of parents, which no program writes,
  // ends at the bound.
  for (int depth = 0; depth < 32 && (!have_data || !have_align); ++depth) {
    const TCellStyle& s = style != nullptr ? *style : default_cell_;
    if (!have_data && !s.data_style.empty()) {
      format.code = Code(s.data_style, s.data_style_common, &format.boolean);
      have_data = true;
    }
    if (!have_align && s.horizontal >= 0) {
      format.horizontal = static_cast<TXLSHorizontalCode>(s.horizontal);
      have_align = true;
    }
    if (style == nullptr) break;  // the default style was the last
    style = s.parent.empty() ? nullptr : cell_style(s.parent, false);
  }
  return format;
}

std::vector<std::string> TOdsStyles::CellStyleNames() const {
  std::vector<std::string> names;
  for (const auto& [name, style] : automatic_cells_) names.push_back(name);
  // A name in both maps is listed once, matching Format, which would find the automatic style. The
  // order is the hash map's, not the document's.
  for (const auto& [name, style] : common_cells_)
    if (automatic_cells_.count(name) == 0) names.push_back(name);
  return names;
}

// The reference holds until another style is read or ForgetAutomatic is called, as both empty the
// cache. A first lookup writes to the cache, so concurrent calls need a lock or a filled cache.
const TOdsCellFormat& TOdsStyles::Format(std::string_view name) {
  const std::string key(name);
  auto it = resolved_.find(key);
  if (it == resolved_.end()) it = resolved_.emplace(key, resolve(name)).first;
  return it->second;
}

}  // namespace xls
