#include "xls/base/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "xls/base/bytes.h"
#include "xls/base/text.h"

namespace xls {

namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);  // what iconv_open gives on failure

// The Mac code pages by the names glibc's iconv gives them; Windows and
// DOS code pages are "CP" and their number.
const char* MacName(uint16_t code_page) {
  switch (code_page) {
    case 10000:
    case 32768:  // BIFF's own number for Mac Roman
      return "MACINTOSH";
    case 10007:
      return "MAC-CYRILLIC";
    case 10017:
      return "MACUKRAINIAN";
    case 10029:
      return "MAC-CENTRALEUROPE";
    case 10079:
      return "MAC-IS";
    default:
      return nullptr;
  }
}

// Gnumeric writes a BIFF5 text under code page 1200 as UTF-16LE, counted
// in bytes, unless it is plain ASCII, which it writes a byte a character:
// a run of an even number of bytes with a NUL or a byte above 0x7F is
// UTF-16LE, anything else ASCII.
bool LooksWide(const uint8_t* bytes, size_t n) {
  if (n % 2 != 0) return false;
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] == 0 || bytes[i] >= 0x80) return true;
  return false;
}

// One iconv call over a whole input; false on anything but complete
// success, with the reason in `error`.
bool ConvertAll(iconv_t cd, const char* in, size_t n, char16_t* out, size_t out_units, size_t& produced,
                int& error) {
  char* src = const_cast<char*>(in);
  size_t src_left = n;
  char* dst = reinterpret_cast<char*>(out);
  size_t dst_left = out_units * sizeof(char16_t);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  error = r == static_cast<size_t>(-1) ? errno : 0;
  // Code pages that combine characters (1255, 1258) hold the last one back
  // until the end of the input is declared.
  if (r != static_cast<size_t>(-1)) r = iconv(cd, nullptr, nullptr, &dst, &dst_left);
  produced = (out_units * sizeof(char16_t) - dst_left) / sizeof(char16_t);
  return r != static_cast<size_t>(-1) && src_left == 0;
}

}  // namespace

std::string TXLSCodePage::IconvName(uint16_t code_page) {
  if (code_page == 1200) return {};
  if (const char* mac = MacName(code_page)) return mac;
  return "CP" + std::to_string(code_page);
}

std::unique_ptr<TXLSCodePage> TXLSCodePage::Open(uint16_t code_page) {
  if (code_page == 0 || code_page == 1252 || code_page == 0x8001) return nullptr;
  if (code_page == 1200) return std::unique_ptr<TXLSCodePage>(new TXLSCodePage(code_page, Kind::kUtf16));
  const std::string name = IconvName(code_page);
  const iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == kNoIconv) return nullptr;
  std::unique_ptr<TXLSCodePage> page(new TXLSCodePage(code_page, Kind::kTable));
  // Each byte alone: a byte that needs a following one is a lead byte, and
  // the code page then goes through iconv text by text.
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    char16_t units[4];
    size_t produced = 0;
    int error = 0;
    if (ConvertAll(cd, &byte, 1, units, 4, produced, error) && produced == 1) {
      page->table_[size_t(b)] = units[0];
      continue;
    }
    if (error == EINVAL) {
      page->kind_ = Kind::kIconv;
      break;
    }
    page->table_[size_t(b)] = static_cast<char16_t>(b);  // undefined in the code page
  }
  if (page->kind_ == Kind::kIconv) {
    page->iconv_ = cd;
  } else {
    iconv_close(cd);
  }
  return page;
}

TXLSCodePage::~TXLSCodePage() {
  if (iconv_ != nullptr) iconv_close(static_cast<iconv_t>(iconv_));
}

void TXLSCodePage::Decode(const uint8_t* bytes, size_t n, std::u16string& out) const {
  switch (kind_) {
    case Kind::kTable:
      out.resize(n);
      for (size_t i = 0; i < n; ++i) out[i] = table_[bytes[i]];
      return;
    case Kind::kUtf16:
      if (LooksWide(bytes, n)) {
        out.resize(n / 2);
        LoadUtf16Units(bytes, n / 2, out.data());
      } else {
        out.assign(bytes, bytes + n);
      }
      return;
    case Kind::kIconv:
      decode_iconv(bytes, n, out);
      return;
  }
}

void TXLSCodePage::decode_iconv(const uint8_t* bytes, size_t n, std::u16string& out) const {
  const iconv_t cd = static_cast<iconv_t>(iconv_);
  // A byte never gives more than two code units.
  out.resize(2 * n);
  char* src = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
  size_t src_left = n;
  char* dst = reinterpret_cast<char*>(out.data());
  size_t dst_left = out.size() * sizeof(char16_t);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) {
      iconv(cd, nullptr, nullptr, &dst, &dst_left);  // what a shift state or a combining code page holds back
      break;
    }
    if (errno != EILSEQ && errno != EINVAL) break;  // no room: cannot happen, the output is large enough
    // A byte that starts no character, or a sequence cut by the end of the
    // text: one replacement character, and on after the byte.
    if (dst_left < sizeof(char16_t)) break;
    const char16_t replacement = 0xFFFD;
    std::memcpy(dst, &replacement, sizeof replacement);
    dst += sizeof replacement;
    dst_left -= sizeof replacement;
    ++src;
    --src_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - dst_left / sizeof(char16_t));
}

}  // namespace xls
