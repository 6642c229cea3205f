// Byte buffers and the one bounds-checked way to read untrusted bytes.
//
// Every read of file data goes through ByteReader (sequential) or the
// offset accessors of TXLSBlob, which share its checks: a read that would
// pass the end returns false and leaves the output untouched, so a short or
// hostile body is a reported failure, never a read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xls/base/bytes.h"

namespace xls {

class TXLSCodePage;

// One stretch of contiguous bytes that another object owns (a stream laid
// out over several stretches of a file is a list of them).
struct TXLSByteRun {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Hands out a stream's bytes stretch by stretch, in order, so that a
// reader never needs the whole stream in memory at once. Every stretch
// stays valid until Recycle; the one handed out last stays valid after
// that too, since a reader is always positioned inside it.
class IXLSByteSource {
 public:
  virtual ~IXLSByteSource() = default;
  // The bytes the stream promises. A source may end earlier (a file cut
  // short while it is read); it never delivers more.
  virtual uint64_t Size() const = 0;
  // The next non-empty stretch; false at the end.
  virtual bool Next(TXLSByteRun& out) = 0;
  // Every stretch but the last one handed out may be let go.
  virtual void Recycle() = 0;
};

// A source over stretches that are already in memory and outlive it.
class TXLSRunSource final : public IXLSByteSource {
 public:
  TXLSRunSource(const TXLSByteRun* runs, size_t count) : runs_(runs), count_(count) {
    for (size_t i = 0; i < count; ++i) size_ += runs[i].size;
  }
  uint64_t Size() const override { return size_; }
  bool Next(TXLSByteRun& out) override {
    while (next_ < count_) {
      const TXLSByteRun& run = runs_[next_++];
      if (run.size > 0) {
        out = run;
        return true;
      }
    }
    return false;
  }
  void Recycle() override {}

 private:
  const TXLSByteRun* runs_;
  size_t count_;
  size_t next_ = 0;
  uint64_t size_ = 0;
};

// A view over bytes that it does not own; the bytes must outlive it.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  const uint8_t* Data() const { return data_; }

  bool Seek(size_t pos) {
    if (pos > size_) return false;
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (n > Remaining()) return false;
    pos_ += n;
    return true;
  }

  bool U8(uint8_t& out) { return Fixed(out); }
  bool U16(uint16_t& out) { return Fixed(out); }
  bool U32(uint32_t& out) { return Fixed(out); }
  bool I16(int16_t& out) { return Fixed(out); }
  bool I32(int32_t& out) { return Fixed(out); }
  bool F64(double& out) { return Fixed(out); }
  // n raw bytes; the pointer stays valid as long as the underlying bytes.
  bool Bytes(size_t n, const uint8_t*& out) {
    if (n > Remaining()) return false;
    out = data_ + pos_;
    pos_ += n;
    return true;
  }

 private:
  // Little-endian, whatever the host's byte order and the alignment of
  // the data.
  template <typename T>
  bool Fixed(T& out) {
    if (sizeof(T) > Remaining()) return false;
    out = LoadLE<T>(data_ + pos_);
    pos_ += sizeof(T);
    return true;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
};

// Character reads over any bytes, shared by every kind of record body so
// that the string forms are decoded in one place.
//
// n bytes of 8-bit characters at `off`, converted through `code_page`, or
// the ANSI code page when it is null.
bool ReadAnsiCharsAt(ByteReader bytes, size_t off, size_t n, std::u16string& out,
                     const TXLSCodePage* code_page = nullptr);
// n bytes of UTF-16 code units at `off` (n / 2 units; an odd last byte is
// ignored).
bool ReadWideCharsAt(ByteReader bytes, size_t off, size_t n, std::u16string& out);
// The short string form at `off`: a character count of 8 or 16 bits, then,
// when `has_options` (BIFF8), an option byte whose bit 0 selects 16-bit
// characters, then the characters. On success `off` advances past them.
// 8-bit characters go through `code_page` (ANSI when null).
bool ReadShortStringAt(ByteReader bytes, size_t& off, bool count16, bool has_options, std::u16string& out,
                       const TXLSCodePage* code_page = nullptr);

// Growable byte buffer: a record body while reading, one stream's bytes in
// the VBA storage copy. Length never exceeds capacity; every reading path is
// little-endian (`big_endian` stays false and exists for the writer's sake).
class TXLSBlob {
 public:
  TXLSBlob() = default;
  explicit TXLSBlob(size_t capacity) {
    data_.reserve(capacity);
    capacity_ = capacity;
  }

  size_t Capacity() const { return capacity_; }
  size_t Length() const { return data_.size(); }
  const uint8_t* Data() const { return data_.data(); }
  uint8_t* MutableData() { return data_.data(); }
  bool BigEndian() const { return big_endian_; }

  // Sets the length, growing the capacity if needed; new bytes are zero.
  void SetLength(size_t n);
  void Append(const uint8_t* bytes, size_t n);
  void Assign(const uint8_t* bytes, size_t n);

  ByteReader Reader() const { return ByteReader(data_.data(), data_.size()); }
  ByteReader ReaderAt(size_t offset) const {
    ByteReader r = Reader();
    if (!r.Seek(offset)) r.Seek(r.Size());  // past the end: nothing to read
    return r;
  }

  // Offset accessors; false when the field does not lie inside the length.
  bool ReadU8(size_t off, uint8_t& out) const {
    auto r = At(off);
    return r.second && r.first.U8(out);
  }
  bool ReadU16(size_t off, uint16_t& out) const {
    auto r = At(off);
    return r.second && r.first.U16(out);
  }
  bool ReadU32(size_t off, uint32_t& out) const {
    auto r = At(off);
    return r.second && r.first.U32(out);
  }
  bool ReadI16(size_t off, int16_t& out) const {
    auto r = At(off);
    return r.second && r.first.I16(out);
  }
  bool ReadI32(size_t off, int32_t& out) const {
    auto r = At(off);
    return r.second && r.first.I32(out);
  }
  bool ReadDouble(size_t off, double& out) const {
    auto r = At(off);
    return r.second && r.first.F64(out);
  }

  // n bytes of 8-bit characters, converted through the ANSI code page.
  bool ReadAnsiChars(size_t off, size_t n, std::u16string& out) const;
  // n bytes of UTF-16 code units (n / 2 units; an odd last byte is ignored).
  bool ReadWideChars(size_t off, size_t n, std::u16string& out) const;
  // The short string form: a character count of 8 or 16 bits, then, when
  // `has_options` (BIFF8), an option byte whose bit 0 selects 16-bit
  // characters, then the characters. On success `off` advances past them.
  bool ReadShortString(size_t& off, bool count16, bool has_options, std::u16string& out,
                       const TXLSCodePage* code_page = nullptr) const;

 private:
  std::pair<ByteReader, bool> At(size_t off) const {
    ByteReader r = Reader();
    const bool ok = r.Seek(off);
    return {r, ok};
  }

  std::vector<uint8_t> data_;
  size_t capacity_ = 0;
  bool big_endian_ = false;
};

}  // namespace xls
