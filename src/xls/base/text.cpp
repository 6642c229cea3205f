#include "xls/base/text.h"

#include <langinfo.h>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xls {
namespace {

// Code points of bytes 0x80..0x9F in Windows-1252. The undefined bytes
// (81, 8D, 8F, 90, 9D) keep their own value.
constexpr char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char WideUnitToAnsi(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh1252[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

LocaleSettings& MutableLocale() {
  static LocaleSettings settings;
  return settings;
}

// Converts a C library date or time format (as nl_langinfo gives it) into
// what strftime needs: the same string, kept apart so that a later change
// of the process locale cannot alter what was read at start.
std::string LangInfo(nl_item item, const char* fallback) {
  const char* s = nl_langinfo(item);
  if (s == nullptr || *s == '\0') return fallback;
  return s;
}

}  // namespace

void AnsiToWide(const uint8_t* bytes, size_t n, std::u16string& out) {
  out.resize(n);
  char16_t* units = out.data();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    units[i] = b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : char16_t{b};
  }
}

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out;
  AnsiToWide(reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size(), out);
  return out;
}

std::string WideToAnsi(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      ++i;  // one character, one '?'
      out.push_back('?');
      continue;
    }
    out.push_back(WideUnitToAnsi(c));
  }
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t cp = wide[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

void AppendUtf8ToWide(std::string_view s, std::u16string& out, size_t cap) {
  size_t i = 0;
  while (i < s.size() && out.size() < cap) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      bool ok = i + len <= s.size();
      uint32_t v = b & (0xFF >> (len + 1));
      for (size_t k = 1; ok && k < len; ++k) {
        const unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (c & 0x3F);
      }
      const uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && v >= min[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
      } else {
        len = 1;
      }
    }
    if (cp >= 0x10000) {
      if (out.size() + 2 > cap) break;  // half a pair is no character
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
}

std::u16string Utf8ToWide(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  AppendUtf8ToWide(s, out);
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) { return WideToUtf8(AnsiToWide(ansi)); }
std::string Utf8ToAnsi(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}
std::u16string AsciiUpper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}
std::u16string AsciiLower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Letters that pair an upper-case unit with its lower-case one. Most blocks
// pair neighbours (upper even, lower odd, or the other way) or a whole
// alphabet at a fixed distance; the few letters outside a rule are listed
// one by one.
namespace {

struct CasePair {
  char16_t upper;
  char16_t lower;
};

constexpr CasePair kSingles[] = {
    {0x0178, 0x00FF},  // Y with diaeresis
    {0x0130, 0x0069},  // capital I with dot above lower-cases to plain i
    {0x0049, 0x0131},  // dotless i upper-cases to plain I (one way only)
    {0x0053, 0x017F},  // long s upper-cases to S (one way only)
    {0x0386, 0x03AC}, {0x038C, 0x03CC}, {0x038E, 0x03CD},
    {0x038F, 0x03CE}, {0x03A3, 0x03C2},  // final sigma upper-cases to sigma (one way only)
    {0x04C0, 0x04CF},
};

// A block of neighbours from `first` to `last`: `upper_odd` says whether the
// upper-case letter of each pair is the odd unit.
struct PairRun {
  char16_t first;
  char16_t last;
  bool upper_odd;
};

constexpr PairRun kPairRuns[] = {
    {0x0100, 0x012F, false}, {0x0132, 0x0137, false}, {0x0139, 0x0148, true},  {0x014A, 0x0177, false},
    {0x0179, 0x017E, true},  {0x03D8, 0x03EF, false}, {0x0460, 0x0481, false}, {0x048A, 0x04BF, false},
    {0x04C1, 0x04CE, true},  {0x04D0, 0x052F, false},
};

// A whole alphabet: upper-case letters first..last, lower ones `distance`
// above them.
struct ShiftRun {
  char16_t first;
  char16_t last;
  char16_t distance;
};

constexpr ShiftRun kShiftRuns[] = {
    {0x0041, 0x005A, 0x20}, {0x00C0, 0x00D6, 0x20}, {0x00D8, 0x00DE, 0x20}, {0x0388, 0x038A, 0x25},
    {0x0391, 0x03A1, 0x20}, {0x03A3, 0x03AB, 0x20}, {0x0400, 0x040F, 0x50}, {0x0410, 0x042F, 0x20},
};

}  // namespace

char16_t LetterUpper(char16_t c) {
  if (c < 0x61) return c;
  if (c <= 0x7A) return static_cast<char16_t>(c - 0x20);
  if (c < 0xB5) return c;
  for (const ShiftRun& run : kShiftRuns) {
    if (c >= run.first + run.distance && c <= run.last + run.distance) {
      return static_cast<char16_t>(c - run.distance);
    }
  }
  for (const PairRun& run : kPairRuns) {
    if (c >= run.first && c <= run.last) {
      const bool odd = (c & 1) != 0;
      if (odd != run.upper_odd) return static_cast<char16_t>(c - 1);  // the upper letter comes first
      return c;
    }
  }
  for (const CasePair& pair : kSingles) {
    if (pair.lower == c) return pair.upper;
  }
  return c;
}

char16_t LetterLower(char16_t c) {
  if (c < 0x41) return c;
  if (c <= 0x5A) return static_cast<char16_t>(c + 0x20);
  if (c < 0xC0) return c;
  for (const ShiftRun& run : kShiftRuns) {
    if (c >= run.first && c <= run.last) return static_cast<char16_t>(c + run.distance);
  }
  for (const PairRun& run : kPairRuns) {
    if (c >= run.first && c <= run.last) {
      const bool odd = (c & 1) != 0;
      if (odd == run.upper_odd) return static_cast<char16_t>(c + 1);
      return c;
    }
  }
  // The one-way pairs (dotless i, long s, final sigma) have no lower form
  // to go back to: their upper-case letter lower-cases by its own rule.
  for (const CasePair& pair : kSingles) {
    if (pair.upper == c && pair.upper != 0x0049 && pair.upper != 0x0053 && pair.upper != 0x03A3) {
      return pair.lower;
    }
  }
  return c;
}

std::u16string TextUpper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = LetterUpper(c);
  return out;
}

std::u16string TextLower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = LetterLower(c);
  return out;
}

namespace {

// The plain lower-case letter of each Latin letter with an accent, from
// U+00C0 and from U+0100; '.' for a letter of its own (AE, thorn, sharp s,
// IJ, OE) and for the two signs among them.
constexpr char kLatin1Base[] =
    "aaaaaa.ceeeeiiiidnooooo.ouuuuy.."
    "aaaaaa.ceeeeiiiidnooooo.ouuuuy.y";
constexpr char kExtendedABase[] =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii..jjkkkllllllllllnnnnnnnnnoooooo..rrrrrrsssssssstttttt"
    "uuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(sizeof(kLatin1Base) == 64 + 1 && sizeof(kExtendedABase) == 128 + 1);

// The letter a text sorts by first: lower case, accents dropped.
char16_t primary_letter(char16_t c) {
  char base = '.';
  if (c >= 0xC0 && c <= 0xFF) base = kLatin1Base[c - 0xC0];
  if (c >= 0x100 && c <= 0x17F) base = kExtendedABase[c - 0x100];
  return base != '.' ? static_cast<char16_t>(base) : LetterLower(c);
}

}  // namespace

int CollateIgnoreCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const char16_t x = primary_letter(a[i]);
    const char16_t y = primary_letter(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return CompareIgnoreCase(a, b);
}

int CompareIgnoreCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const char16_t x = LetterLower(a[i]);
    const char16_t y = LetterLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

const LocaleSettings& Locale() { return MutableLocale(); }
void SetLocale(const LocaleSettings& settings) { MutableLocale() = settings; }

void InitLocaleFromEnvironment() {
  LocaleSettings s;
  // Read the conventions under the user's locale, then put the C locale back
  // so that nothing else in the process (printf, strtod) changes behaviour.
  if (std::setlocale(LC_ALL, "") != nullptr) {
    const std::lconv* lc = std::localeconv();
    if (lc && lc->decimal_point && lc->decimal_point[0] != '\0' && lc->decimal_point[1] == '\0') {
      s.decimal_separator = lc->decimal_point[0];
    }
    s.short_date_format = LangInfo(D_FMT, "%m/%d/%y");
    s.time_format = LangInfo(T_FMT, "%H:%M:%S");
    std::setlocale(LC_ALL, "C");
  }
  SetLocale(s);
}

std::string FormatGeneral(double value, char sep) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // 15 significant digits: one before the point, fourteen after, exponent.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", value);
  std::string s(buf);
  const size_t e = s.find('e');
  const int exponent = std::atoi(s.c_str() + e + 1);
  const bool negative = s[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i) {
    if (s[i] >= '0' && s[i] <= '9') digits.push_back(s[i]);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  if (exponent < -4 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += '0';
    out += sep;
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  const size_t int_len = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= int_len) {
    out += digits;
    out.append(int_len - digits.size(), '0');
  } else {
    out.append(digits, 0, int_len);
    out += sep;
    out.append(digits, int_len, std::string::npos);
  }
  return out;
}

std::string FormatGeneral(double value) { return FormatGeneral(value, Locale().decimal_separator); }

double RoundHalfEven(double value) {
  // The default floating-point environment rounds to nearest, ties to even;
  // nearbyint honours it without raising the inexact flag.
  return std::nearbyint(value);
}

std::u16string IntToWide(int64_t value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

}  // namespace xls
