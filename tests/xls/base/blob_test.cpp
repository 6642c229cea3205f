/*
 * Checks the bounds and byte order of blob reads, the unaligned loaders and the short-string
 * reader. MakeBlob supplies the blobs, while the loader test works on a plain array. Blob reads
 * return success and hand the value out by reference, so both are checked.
 */
#include "xls/base/blob.h"

#include <gtest/gtest.h>

#include "xls/base/bytes.h"

namespace xls {
namespace {

TXLSBlob MakeBlob(std::initializer_list<uint8_t> bytes) {
  TXLSBlob b(bytes.size());
  b.Assign(bytes.begin(), bytes.size());
  return b;
}

TEST(Blob, LittleEndianReadsAndBounds) {
  const TXLSBlob b = MakeBlob({0x01, 0x02, 0x03, 0x04, 0x05});
  uint16_t w = 0;
  uint32_t d = 0;
  EXPECT_TRUE(b.ReadU16(0, w));
  EXPECT_EQ(w, 0x0201);
  EXPECT_TRUE(b.ReadU32(1, d));
  EXPECT_EQ(d, 0x05040302u);
  EXPECT_FALSE(b.ReadU32(2, d));  // one byte short
  EXPECT_EQ(d, 0x05040302u);      // failure leaves the output alone
  uint8_t c = 0;
  EXPECT_FALSE(b.ReadU8(5, c));
  // A check written as offset + 2 would wrap round to 1 here and let the read through.
  EXPECT_FALSE(b.ReadU16(SIZE_MAX, w));
  double x;
  EXPECT_FALSE(b.ReadDouble(0, x));
}

// The decoder reads little-endian at any alignment: every field below starts
// at an odd offset.
TEST(Bytes, LittleEndianLoadsAtOddOffsets) {
  const uint8_t b[] = {0xAA, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0xF8, 0xBF, 0x41, 0x00, 0x3A, 0x04, 0x00};
  EXPECT_EQ(LoadU16(b + 1), 0x1234);
  EXPECT_EQ(LoadLE<int32_t>(b + 3), -2);
  EXPECT_EQ(LoadLE<int16_t>(b + 3), -2);
  EXPECT_EQ(LoadDouble(b + 7), -1.5);
  EXPECT_EQ(LoadU64(b + 7), 0xBFF8000000000000u);
  EXPECT_EQ(LoadUtf16(b + 15), u'A');
  // The zeroed third unit ends the text when it is built from the bare array below.
  char16_t units[3] = {};
  LoadUtf16Units(b + 15, 2, units);
  EXPECT_EQ(std::u16string(units), u"A\u043A");
}

TEST(Blob, ShortStringForms) {
  // count 3, options 0 -> 8-bit "abc"; then count 2, options 1 -> UTF-16.
  const TXLSBlob b = MakeBlob({3, 0, 'a', 'b', 0x80, 2, 1, 'x', 0, 0x3B, 0x04});
  size_t off = 0;
  std::u16string s;
  ASSERT_TRUE(b.ReadShortString(off, false, true, s));
  EXPECT_EQ(s, u"ab\u20AC");
  EXPECT_EQ(off, 5u);
  ASSERT_TRUE(b.ReadShortString(off, false, true, s));
  EXPECT_EQ(s, u"x\u043B");
  EXPECT_EQ(off, 11u);
  size_t bad = 5;
  // The header promises two UTF-16 units, four bytes, but only three follow, so the read fails and
  // the offset must stay at 0.
  const TXLSBlob truncated = MakeBlob({2, 1, 'x', 0, 'y'});
  bad = 0;
  EXPECT_FALSE(truncated.ReadShortString(bad, false, true, s));
  EXPECT_EQ(bad, 0u);
}

}  // namespace
}  // namespace xls
