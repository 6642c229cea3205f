#include "xls/base/blob.h"

#include <gtest/gtest.h>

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
  EXPECT_FALSE(b.ReadU16(SIZE_MAX, w));
  double x;
  EXPECT_FALSE(b.ReadDouble(0, x));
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
  const TXLSBlob truncated = MakeBlob({2, 1, 'x', 0, 'y'});
  bad = 0;
  EXPECT_FALSE(truncated.ReadShortString(bad, false, true, s));
  EXPECT_EQ(bad, 0u);
}

}  // namespace
}  // namespace xls
