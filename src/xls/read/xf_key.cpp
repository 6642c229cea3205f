#include "xls/read/xf_key.h"

namespace xls {

namespace {

void AppendHex(std::u16string& key, uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i)
    key.push_back(static_cast<char16_t>(kDigits[(value >> (4 * i)) & 0xF]));
}

}  // namespace

std::u16string BuildCellXFKey(uint16_t format_id, TXLSHorizontalCode horizontal, bool wrap) {
  constexpr uint32_t kBottom = 2 << 4;  // vertical alignment in bits 4-6
  std::u16string key;
  key.reserve(43);
  AppendHex(key, 0, 4);  // font position
  AppendHex(key, format_id, 4);
  AppendHex(key, 1, 1);  // locked, not hidden, a cell format
  AppendHex(key, 0, 4);  // parent style: Normal
  AppendHex(key, (horizontal & 7u) | (wrap ? 8u : 0u) | kBottom, 2);
  AppendHex(key, 0, 2);  // rotation
  AppendHex(key, 0, 2);  // indent
  AppendHex(key, 0, 8);  // borders
  AppendHex(key, 0, 8);
  AppendHex(key, 0, 2);       // fill pattern
  AppendHex(key, 0x20C0, 4);  // pattern colours: automatic
  AppendHex(key, 0x3F, 2);    // every attribute its own
  return key;
}

}  // namespace xls
