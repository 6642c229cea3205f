// 8-bit texts of a file's own code page (its CODEPAGE record), decoded to
// UTF-16 through the C library's iconv.
//
// A decoder is opened once for a whole read and used for every text of it:
// a code page of one byte per character becomes a table of 256 code units
// when it is opened, so a text costs one lookup per byte; one with lead
// bytes (932, 936, 949, 950) goes through iconv text by text. Code page 1200
// is UTF-16LE as Gnumeric writes it into BIFF5 files. Windows-1252 needs no
// decoder: Open gives none for it, nor for a code page the C library does
// not know, and the callers keep the Windows-1252 road of text.h for both.
//
// A decoder is used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "xls/base/text.h"

namespace xls {

class TXLSCodePage {
 public:
  // The decoder of `code_page`; nullptr for 1252 (and 0x8001, its other
  // number), for 0 and for a code page iconv does not know.
  static std::unique_ptr<TXLSCodePage> Open(uint16_t code_page);
  // The name iconv knows the code page by ("CP1251", "MACINTOSH", ...);
  // empty for 1200, which needs none.
  static std::string IconvName(uint16_t code_page);

  ~TXLSCodePage();
  TXLSCodePage(const TXLSCodePage&) = delete;
  TXLSCodePage& operator=(const TXLSCodePage&) = delete;

  uint16_t Number() const noexcept { return number_; }
  // n bytes of text to UTF-16 (replacing `out`). A byte the code page does
  // not define keeps its own value as the code unit, as Windows-1252's
  // undefined bytes do; a broken multi-byte sequence gives U+FFFD.
  void Decode(const uint8_t* bytes, size_t n, std::u16string& out) const;

 private:
  enum class Kind { kTable, kIconv, kUtf16 };
  TXLSCodePage(uint16_t number, Kind kind) : number_(number), kind_(kind) {}
  void decode_iconv(const uint8_t* bytes, size_t n, std::u16string& out) const;

  uint16_t number_;
  Kind kind_;
  std::array<char16_t, 256> table_{};
  void* iconv_ = nullptr;  // iconv_t of a multi-byte code page; its shift state changes per text
};

// 8-bit text through `code_page`, or through Windows-1252 when it is null
// (inline: the Windows-1252 road is the common one, one call less per text).
inline void DecodeAnsi(const TXLSCodePage* code_page, const uint8_t* bytes, size_t n, std::u16string& out) {
  if (code_page == nullptr) {
    AnsiToWide(bytes, n, out);
    return;
  }
  code_page->Decode(bytes, n, out);
}

}  // namespace xls
