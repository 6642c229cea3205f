// Little-endian loads from a byte pointer: the one place where the byte
// order of file data is decoded. Every field of a compound file and of a
// workbook stream is little-endian and need not be aligned.
//
// The loads are written as shifts of single bytes, so that neither the
// host's byte order nor the alignment of the data matters; the compiler
// turns each into one unaligned load (and a byte swap on a big-endian
// host). None checks bounds: callers hold a pointer they have checked
// (ByteReader, the record bodies) or a buffer of known size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace xls {

inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint64_t LoadU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline double LoadDouble(const uint8_t* p) { return std::bit_cast<double>(LoadU64(p)); }
// One UTF-16 code unit.
inline char16_t LoadUtf16(const uint8_t* p) { return static_cast<char16_t>(LoadU16(p)); }

// `count` UTF-16 code units from p (2 * count bytes) into out.
inline void LoadUtf16Units(const uint8_t* p, size_t count, char16_t* out) {
  for (size_t i = 0; i < count; ++i) out[i] = LoadUtf16(p + 2 * i);
}

// A value of T (an integer, character or double of 1, 2, 4 or 8 bytes)
// stored little-endian at p.
template <typename T>
inline T LoadLE(const uint8_t* p) {
  static_assert(std::is_arithmetic_v<T>);
  if constexpr (sizeof(T) == 1) {
    return std::bit_cast<T>(p[0]);
  } else if constexpr (sizeof(T) == 2) {
    return std::bit_cast<T>(LoadU16(p));
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(LoadU32(p));
  } else {
    static_assert(sizeof(T) == 8);
    return std::bit_cast<T>(LoadU64(p));
  }
}

}  // namespace xls
