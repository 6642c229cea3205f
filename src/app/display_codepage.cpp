/*
 * Converts text between UTF-16, Windows-1252 and a display's 8-bit page through one lookup table
 * per direction. Open builds a page's tables on first use by decoding all 256 byte values, and the
 * objects it returns share them. Windows-1252 carries a null table pointer instead, which sends
 * the conversions to the xls text functions or passes the bytes through unchanged.
 */
#include "app/display_codepage.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "xls/base/codepage.h"
#include "xls/base/text.h"

namespace hollmere {

namespace {

struct Known {
  int32_t number;
  const char* name;
};
constexpr Known kKnown[] = {
    {1250, "Central European"},
    {1251, "Cyrillic"},
    {1252, "Western European"},
    {1253, "Greek"},
    {1254, "Turkish"},
    {1255, "Hebrew"},
    {1256, "Arabic"},
    {1257, "Baltic"},
    {1258, "Vietnamese"},
    {874, "Thai"},
    {437, "DOS United States"},
    {737, "DOS Greek"},
    {775, "DOS Baltic"},
    {850, "DOS Western"},
    {852, "DOS Central European"},
    {855, "DOS Cyrillic"},
    {857, "DOS Turkish"},
    {866, "DOS Russian"},
};

// The length is tested before text[i + 1] is read, so a high surrogate at the very end counts as
// unpaired.
bool IsSurrogatePair(std::u16string_view text, size_t i) {
  return text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
         text[i + 1] <= 0xDFFF;
}

}  // namespace

const std::vector<int32_t>& DisplayCodePages() {
  static const std::vector<int32_t> pages = [] {
    std::vector<int32_t> v;
    for (const Known& k : kKnown) v.push_back(k.number);
    return v;
  }();
  return pages;
}

std::string DisplayCodePageName(int32_t number) {
  for (const Known& k : kKnown)
    if (k.number == number) return std::to_string(number) + " " + k.name;
  return std::to_string(number);
}

const DisplayCodePage& DisplayCodePage::Windows1252() {
  static const DisplayCodePage page(1252, nullptr);
  return page;
}

std::optional<DisplayCodePage> DisplayCodePage::Open(int32_t number) {
  if (number == 1252) return Windows1252();
  const auto& pages = DisplayCodePages();
  // This also guards the cast to uint16_t below: 66786 would otherwise be cut to 1250 and open the
  // wrong page.
  if (std::find(pages.begin(), pages.end(), number) == pages.end()) return std::nullopt;
  // The tables are made once per page and shared: a poll opens the page
  // for every workbook it reads.
  static std::mutex mutex;
  static std::map<int32_t, std::shared_ptr<const Tables>> cache;
  // Held while the tables are built too, so threads asking for the same new page build it once.
  const std::lock_guard lock(mutex);
  if (auto it = cache.find(number); it != cache.end()) return DisplayCodePage(number, it->second);
  const std::unique_ptr<xls::TXLSCodePage> decoder = xls::TXLSCodePage::Open(static_cast<uint16_t>(number));
  // A failure is not cached; the next call tries again.
  if (!decoder) return std::nullopt;
  auto tables = std::make_shared<Tables>();
  std::u16string one;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    decoder->Decode(&byte, 1, one);
    // Anything but exactly one UTF-16 unit becomes U+FFFD, which is kept out of the encode table.
    const char16_t c = one.size() == 1 ? one[0] : u'\uFFFD';
    tables->decode[byte] = c;
    // A byte the page leaves undefined decodes to its own value in the C1
    // range; no text character is sent as one of those.
    const bool undefined = b >= 0x80 && c == static_cast<char16_t>(b) && b < 0xA0;
    // emplace keeps the first entry, so of two bytes with the same character the lower one is
    // sent.
    if (c != u'\uFFFD' && !undefined) tables->encode.emplace(c, static_cast<char>(byte));
  }
  cache.emplace(number, tables);
  return DisplayCodePage(number, std::move(tables));
}

std::string DisplayCodePage::FromWide(std::u16string_view text) const {
  if (!tables_) return xls::WideToAnsi(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsSurrogatePair(text, i)) {
      // Steps over the low half, so the pair yields one '?'.
      ++i;
      out.push_back('?');
      continue;
    }
    const auto it = tables_->encode.find(text[i]);
    out.push_back(it == tables_->encode.end() ? '?' : it->second);
  }
  return out;
}

std::string DisplayCodePage::FromWindows1252(std::string_view bytes) const {
  if (!tables_) return std::string(bytes);
  // Goes by way of UTF-16: byte 0xE9 (é) becomes '?' on page 1251, which lacks it.
  return FromWide(xls::AnsiToWide(bytes));
}

std::string DisplayCodePage::ToUtf8(std::string_view bytes) const {
  if (!tables_) return xls::AnsiToUtf8(bytes);
  std::u16string wide;
  wide.reserve(bytes.size());
  // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
  for (char c : bytes) wide.push_back(tables_->decode[static_cast<uint8_t>(c)]);
  return xls::WideToUtf8(wide);
}

}  // namespace hollmere
