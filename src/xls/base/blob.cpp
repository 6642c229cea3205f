/*
 * Keeps a byte buffer's length and recorded capacity in step, and decodes strings found at an
 * offset. The blob's string methods wrap its bytes in a fresh ByteReader and hand that to the free
 * functions, which take it by value, so a caller's own reader never moves. A short string ends in
 * one of the two plain character reads.
 */
#include "xls/base/blob.h"

#include "xls/base/codepage.h"
#include "xls/base/text.h"

namespace xls {

void TXLSBlob::SetLength(size_t n) {
  data_.resize(n);
  // Capacity only grows: with 16 recorded, a length of 4 leaves it at 16.
  if (n > capacity_) capacity_ = n;
}

void TXLSBlob::Append(const uint8_t* bytes, size_t n) {
  // The source must not lie inside this blob, as insert may move the storage.
  data_.insert(data_.end(), bytes, bytes + n);
  if (data_.size() > capacity_) capacity_ = data_.size();
}

void TXLSBlob::Assign(const uint8_t* bytes, size_t n) {
  data_.assign(bytes, bytes + n);
  if (n > capacity_) capacity_ = n;
}

bool ReadAnsiCharsAt(ByteReader r, size_t off, size_t n, std::u16string& out, const TXLSCodePage* code_page) {
  const uint8_t* p = nullptr;
  if (!r.Seek(off) || !r.Bytes(n, p)) return false;
  DecodeAnsi(code_page, p, n, out);
  return true;
}

bool ReadWideCharsAt(ByteReader r, size_t off, size_t n, std::u16string& out) {
  const uint8_t* p = nullptr;
  if (!r.Seek(off) || !r.Bytes(n, p)) return false;
  out.resize(n / 2);
  LoadUtf16Units(p, n / 2, out.data());
  return true;
}

bool ReadShortStringAt(ByteReader r, size_t& off, bool count16, bool has_options, std::u16string& out,
                       const TXLSCodePage* code_page) {
  if (!r.Seek(off)) return false;
  size_t count = 0;
  if (count16) {
    uint16_t c;
    if (!r.U16(c)) return false;
    count = c;
  } else {
    uint8_t c;
    if (!r.U8(c)) return false;
    count = c;
  }
  bool wide = false;
  if (has_options) {
    uint8_t opt;
    if (!r.U8(opt)) return false;
    wide = (opt & 1) != 0;
  }
  const size_t bytes = wide ? count * 2 : count;
  const size_t start = r.Position();
  const bool ok =
      wide ? ReadWideCharsAt(r, start, bytes, out) : ReadAnsiCharsAt(r, start, bytes, out, code_page);
  if (!ok) return false;
  // Moved only on success, so a failed read leaves the caller at the string's start. From offset
  // 10, a 16-bit count of 3 plus an option byte puts start at 13; wide characters take 6 bytes,
  // giving 19.
  off = start + bytes;
  return true;
}

bool TXLSBlob::ReadAnsiChars(size_t off, size_t n, std::u16string& out) const {
  return ReadAnsiCharsAt(Reader(), off, n, out);
}

bool TXLSBlob::ReadWideChars(size_t off, size_t n, std::u16string& out) const {
  return ReadWideCharsAt(Reader(), off, n, out);
}

bool TXLSBlob::ReadShortString(size_t& off, bool count16, bool has_options, std::u16string& out,
                               const TXLSCodePage* code_page) const {
  return ReadShortStringAt(Reader(), off, count16, has_options, out, code_page);
}

}  // namespace xls
