#include "xls/read/xf_key.h"

namespace xls {

void AppendKeyHex(std::u16string& key, uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i)
    key.push_back(static_cast<char16_t>(kDigits[(value >> (4 * i)) & 0xF]));
}

std::u16string BuildCellXFKey(uint16_t format_id, TXLSHorizontalCode horizontal, bool wrap) {
  constexpr uint32_t kBottom = 2 << 4;  // vertical alignment in bits 4-6
  std::u16string key;
  key.reserve(43);
  AppendKeyHex(key, 0, 4);  // font position
  AppendKeyHex(key, format_id, 4);
  AppendKeyHex(key, 1, 1);  // locked, not hidden, a cell format
  AppendKeyHex(key, 0, 4);  // parent style: Normal
  AppendKeyHex(key, (horizontal & 7u) | (wrap ? 8u : 0u) | kBottom, 2);
  AppendKeyHex(key, 0, 2);  // rotation
  AppendKeyHex(key, 0, 2);  // indent
  AppendKeyHex(key, 0, 8);  // borders
  AppendKeyHex(key, 0, 8);
  AppendKeyHex(key, 0, 2);       // fill pattern
  AppendKeyHex(key, 0x20C0, 4);  // pattern colours: automatic
  AppendKeyHex(key, 0x3F, 2);    // every attribute its own
  return key;
}

}  // namespace xls
