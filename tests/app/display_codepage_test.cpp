// The display's code page: texts into its bytes and back. The expected bytes
// come from Python's codecs (`text.encode("cp1250")`), not from this code.
#include "app/display_codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "app/varconv.h"
#include "xls/base/text.h"

namespace {

using hollmere::DisplayCodePage;

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(DisplayCodePage, TextsBecomeThePagesBytesAndComeBack) {
  struct Case {
    int32_t page;
    const char* utf8;
    const char* hex;  // python3: text.encode("cp<page>").hex()
  };
  const Case cases[] = {
      {1250, "Łódź ŻÓŁW €", "a3f3649f20afd3a3572080"},
      {1251, "Привет ёЁ", "cff0e8e2e5f220b8a8"},
      {1253, "Ωμέγα", "d9ecdde3e1"},
      {1257, "Ąžuolas", "c0fe756f6c6173"},
      {437, "Ä½ ╬ü", "8eab20ce81"},
      {850, "Ä½ ÿ", "8eab2098"},
  };
  for (const Case& c : cases) {
    const std::optional<DisplayCodePage> page = DisplayCodePage::Open(c.page);
    ASSERT_TRUE(page) << c.page;
    const std::string bytes = page->FromWide(xls::Utf8ToWide(c.utf8));
    EXPECT_EQ(Hex(bytes), c.hex) << c.page;
    EXPECT_EQ(page->ToUtf8(bytes), c.utf8) << c.page;
  }
}

TEST(DisplayCodePage, ACharacterThePageLacksIsAQuestionMark) {
  const DisplayCodePage page = *DisplayCodePage::Open(1250);
  EXPECT_EQ(page.FromWide(xls::Utf8ToWide("aΩb")), "a?b");  // python: b'a?b' with errors="replace"
  EXPECT_EQ(page.FromWide(xls::Utf8ToWide("x😀y")), "x?y");  // one character, one '?'
  // A model text in Windows-1252 bytes ("é" is E9 there and in 1250 alike;
  // "œ" 9C has no place in 1250).
  EXPECT_EQ(Hex(page.FromWindows1252("\xE9\x9C")), "e93f");
}

// Windows-1252 is the road of earlier versions, byte for byte.
TEST(DisplayCodePage, Windows1252KeepsItsBytes) {
  const DisplayCodePage& page = DisplayCodePage::Windows1252();
  EXPECT_EQ(DisplayCodePage::Open(1252)->Number(), 1252);
  const std::u16string text = xls::Utf8ToWide("Ünïcödé € Ω 😀 \x01");
  EXPECT_EQ(page.FromWide(text), xls::WideToAnsi(text));
  EXPECT_EQ(hollmere::VariantToText(xls::Variant::Wide(text)), xls::WideToAnsi(text));
  EXPECT_EQ(page.ToUtf8("\x80\xE9"), xls::AnsiToUtf8("\x80\xE9"));
}

TEST(DisplayCodePage, OnlyEightBitPagesOpen) {
  for (int32_t page : {1250, 1251, 1252, 1253, 1254, 1257, 437, 850})
    EXPECT_TRUE(DisplayCodePage::Open(page)) << page;
  for (int32_t page : {0, 932, 936, 65001, 1200, 12345, -1})
    EXPECT_FALSE(DisplayCodePage::Open(page)) << page;
}

}  // namespace
