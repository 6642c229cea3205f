/*
 * Turns the short strings of Open XML sheet parts into values, with no state kept between calls. A
 * cell reference goes through TakeColumn for its letters and then a digit loop for its row; a
 * range is two such cells put in order. Text becomes UTF-16 with its escapes decoded in place, and
 * a formula passes through that same decoding before its separators are rewritten. Dates and times
 * take digits off the front of a view with TakeNumber. The parsers report malformed text through
 * their return value.
 */
#include "xls/read/ooxml/ooxml_text.h"

#include <charconv>
#include <cmath>

#include "xls/base/civil_date.h"
#include "xls/base/text.h"
#include "xls/base/variant.h"

namespace xls {

namespace {

// Past the largest sheet (16,384 columns, 1,048,576 rows) with room: larger
// numbers are not references at all.
constexpr uint32_t kMaxRowNumber = 1u << 24;
constexpr uint32_t kMaxColumnNumber = 1u << 20;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The column letters at the start of `text` (after a '$'), 0-based, and
// where they end; 0 when there are none or too many.
size_t TakeColumn(std::string_view text, uint32_t& col) {
  size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  uint32_t c = 0;
  const size_t start = i;
  while (i < text.size() && IsAsciiLetter(text[i])) {
    // Base 26 with A as 1, so "A" and "AA" differ: XFD runs 24, 24 * 26 + 6 = 630, 630 * 26 + 4 =
    // 16384, and is stored as 16383. The 0x20 bit folds capitals to small letters.
    c = c * 26 + static_cast<uint32_t>((text[i] | 0x20) - 'a' + 1);
    // Checked after each letter, so c is at most 2^20 before the next multiplication and cannot
    // overflow, however long the text.
    if (c > kMaxColumnNumber) return 0;
    ++i;
  }
  // Zero can mean failure because a success has taken at least one letter.
  if (i == start) return 0;
  col = c - 1;
  return i;
}

int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes exactly `digits` digits off the front of s. The view moves on only on success; value may
// hold a partial number after a failure.
bool TakeNumber(std::string_view& s, size_t digits, unsigned& value) {
  if (s.size() < digits) return false;
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(s[i] - '0');
  }
  s.remove_prefix(digits);
  return true;
}

// "HH:MM[:SS[.fff]]" and a zone suffix, as a fraction of a day.
bool ParseTime(std::string_view s, double& fraction) {
  unsigned h = 0, m = 0, sec = 0;
  if (!TakeNumber(s, 2, h) || s.empty() || s.front() != ':') return false;
  s.remove_prefix(1);
  if (!TakeNumber(s, 2, m)) return false;
  double seconds = 0;
  if (!s.empty() && s.front() == ':') {
    s.remove_prefix(1);
    if (!TakeNumber(s, 2, sec)) return false;
    seconds = sec;
    if (!s.empty() && s.front() == '.') {
      double scale = 0.1;
      s.remove_prefix(1);
      while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
        seconds += (s.front() - '0') * scale;
        scale /= 10;
        s.remove_prefix(1);
      }
    }
  }
  // A zone is dropped: the sheet shows the wall-clock time it was given.
  if (!s.empty() && s != "Z" && s.front() != '+' && s.front() != '-') return false;
  // Seconds below 61 let a leap second through.
  if (h > 24 || m > 59 || seconds >= 61) return false;
  // 12:30:00 is 45000 seconds, and 45000 / 86400 is about 0.5208.
  fraction = (h * 3600.0 + m * 60.0 + seconds) / 86400.0;
  return true;
}

}  // namespace

bool ParseOoxmlColumn(std::string_view text, uint32_t& col) { return TakeColumn(text, col) != 0; }

bool ParseOoxmlCell(std::string_view text, TOoxmlCell& cell) {
  uint32_t col = 0;
  size_t i = TakeColumn(text, col);
  if (i == 0) return false;
  if (i < text.size() && text[i] == '$') ++i;
  uint32_t row = 0;
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    row = row * 10 + static_cast<uint32_t>(text[i] - '0');
    if (row > kMaxRowNumber) return false;
    ++i;
  }
  // Refuses a missing row, trailing text as in "B7x", and row 0, for which row - 1 would wrap. The
  // caller's cell is written only after this.
  if (i == digits || i != text.size() || row == 0) return false;
  cell.row = row - 1;
  cell.col = col;
  return true;
}

bool ParseOoxmlRange(std::string_view text, TOoxmlRange& range) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    if (!ParseOoxmlCell(text, range.first)) return false;
    range.last = range.first;
    return true;
  }
  if (!ParseOoxmlCell(text.substr(0, colon), range.first) ||
      !ParseOoxmlCell(text.substr(colon + 1), range.last))
    return false;
  // Rows and columns are ordered separately, so "C1:A3" becomes A1:C3; exchanging whole corners
  // would not do that.
  if (range.last.row < range.first.row) std::swap(range.first.row, range.last.row);
  if (range.last.col < range.first.col) std::swap(range.first.col, range.last.col);
  return true;
}

void AppendOoxmlText(std::string_view s, std::u16string& out) {
  const size_t start = out.size();
  AppendUtf8ToWide(s, out);
  // An underscore is a single byte in UTF-8 and never part of a longer sequence, so the raw bytes
  // tell whether a decoding pass is needed.
  const bool escapes = s.find('_') != std::string_view::npos;
  if (!escapes) return;
  // _xHHHH_ -> the code unit, left to right, so "_x005F_x0041_" is the
  // text "_x0041_".
  size_t w = start;
  // Compacts in place from start, leaving what the caller already had in out. Seven units shrink
  // to one, so w never passes r and no unread unit is overwritten.
  for (size_t r = start; r < out.size();) {
    if (out[r] == u'_' && r + 6 < out.size() && out[r + 1] == u'x' && out[r + 6] == u'_') {
      const int d0 = HexDigit(out[r + 2]), d1 = HexDigit(out[r + 3]), d2 = HexDigit(out[r + 4]),
                d3 = HexDigit(out[r + 5]);
      if (d0 >= 0 && d1 >= 0 && d2 >= 0 && d3 >= 0) {
        out[w++] = static_cast<char16_t>((d0 << 12) | (d1 << 8) | (d2 << 4) | d3);
        r += 7;
        continue;
      }
    }
    out[w++] = out[r++];
  }
  out.resize(w);
}

std::u16string OoxmlText(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  AppendOoxmlText(utf8, out);
  return out;
}

int OoxmlErrorCode(std::string_view text) {
  static constexpr struct {
    std::string_view text;
    uint8_t code;
  } kErrors[] = {
      {"#NULL!", ecNull}, {"#DIV/0!", ecDiv0}, {"#VALUE!", ecValue}, {"#REF!", ecRef},
      {"#NAME?", ecName}, {"#NUM!", ecNum},    {"#N/A", ecNA},
  };
  for (const auto& e : kErrors)
    if (e.text == text) return e.code;
  return -1;
}

bool OoxmlDateSerial(std::string_view s, bool date1904, double& serial) {
  if (s.empty()) return false;
  double fraction = 0;
  if (s.front() == 'T') return ParseTime(s.substr(1), serial);
  // A colon at index 2 marks a bare time, since a date has a year digit there. Bare times get no
  // whole days in either date system: "08:00:00" gives 0.3333.
  if (s.size() >= 3 && s[2] == ':') return ParseTime(s, serial);
  unsigned y = 0, m = 0, d = 0;
  if (!TakeNumber(s, 4, y) || s.empty() || s.front() != '-') return false;
  s.remove_prefix(1);
  if (!TakeNumber(s, 2, m) || s.empty() || s.front() != '-') return false;
  s.remove_prefix(1);
  if (!TakeNumber(s, 2, d)) return false;
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  if (!s.empty()) {
    if (s.front() != 'T' || !ParseTime(s.substr(1), fraction)) return false;
  }
  const int64_t days = DaysFromCivil(y, m, d);
  double whole;
  if (date1904) {
    whole = static_cast<double>(days - DaysFromCivil(1904, 1, 1));
  } else {
    whole = static_cast<double>(days - DaysFromCivil(1899, 12, 30));
    // 1900-01-01 is 2 days after the base and becomes 1; 1900-02-28 becomes 59 while 1900-03-01
    // stays 61, so no real date gets 60.
    if (days < DaysFromCivil(1900, 3, 1)) whole -= 1;  // before the 29 Feb 1900 that the system counts
  }
  serial = whole + fraction;
  return true;
}

std::u16string OoxmlFormulaToEngine(std::string_view formula) {
  // Escapes are decoded first, so the scan below sees the real quotes, commas and line breaks.
  std::u16string text = OoxmlText(formula);
  std::u16string out;
  out.reserve(text.size());
  int braces = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\'') {
      // A string or quoted sheet name, its doubled quotes included.
      const size_t start = i;
      for (++i; i < text.size(); ++i) {
        if (text[i] != c) continue;
        if (i + 1 < text.size() && text[i + 1] == c) {
          ++i;
          continue;
        }
        break;
      }
      // With no closing quote i equals text.size(), and append cuts the length to what is left, so
      // the rest is copied unchanged.
      out.append(text, start, i - start + 1);
      continue;
    }
    if (c == u'{') ++braces;
    if (c == u'}' && braces > 0) --braces;
    // Commas inside braces belong to an array constant and are kept; the count never drops below
    // zero on a stray closing brace.
    if (c == u',' && braces == 0) {
      out.push_back(u';');
    } else if (c == u'\n' || c == u'\r' || c == u'\t') {
      out.push_back(u' ');
    } else if (c == u'_' && (text.compare(i, 6, u"_xlfn.") == 0 || text.compare(i, 6, u"_xlws.") == 0)) {
      // Five here and one from the loop skip the six units of the prefix, so "_xlfn._xlws.SORT"
      // loses both prefixes and leaves "SORT".
      i += 5;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace xls
