// Decoders of the 8-bit texts of a file's code page.
#include "xls/base/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "xls/base/text.h"

namespace {

using xls::TXLSCodePage;

std::u16string Decode(uint16_t code_page, const std::string& bytes) {
  const std::unique_ptr<TXLSCodePage> page = TXLSCodePage::Open(code_page);
  std::u16string out;
  xls::DecodeAnsi(page.get(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  return out;
}

TEST(CodePages, DecodeTheCodePagesOfFiles) {
  struct Case {
    uint16_t code_page;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2 1", u"\u041F\u0440\u0438\u0432\u0435\u0442 1"},  // Привет
      {1250, "\x8El\x9D\xFD k\xF9\xF2", u"\u017Dl\u0165\u00FD k\u016F\u0148"},          // Žlťý kůň
      {1253, "\xC1\xAA", u"\u0391\u00AA"},  // AA is undefined in 1253: it keeps its value
      {850, "\x81\x9C", u"\u00FC\u00A3"},
      // Code pages whose converters wait for combining marks.
      {1255, "\xE0\xE1", u"\u05D0\u05D1"},
      {1258, "Ad\xE0", u"Ad\u00E0"},
      {866, "\x80\xE0", u"\u0410\u0440"},
      {10000, "\x8A\xA5", u"\u00E4\u2022"},  // Mac Roman
      {32768, "\x8A", u"\u00E4"},            // Mac Roman by its BIFF number
      {10007, "\x80\xDF", u"\u0410\u044F"},  // Mac Cyrillic
      {10029, "\x80\x88", u"\u00C4\u0105"},  // Mac Central European
      // Lead bytes: the text goes through iconv, a broken sequence gives U+FFFD.
      {932, "a\x82\xA0\xB1", u"a\u3042\uFF71"},
      {932, "\x82\xA0\x82", u"\u3042\uFFFD"},
      {936, "\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},
      // 1200: Gnumeric's BIFF5 texts, UTF-16LE unless plain ASCII.
      {1200, "Text", u"Text"},
      {1200, "\xA9\x03\x16\x04", u"\u03A9\u0416"},
      {1200, std::string("a\0b\0", 4), u"ab"},
      {1200, "od\xE9", u"od\u00E9"},  // an odd count of bytes is not UTF-16
      // Windows-1252 and what reads as it.
      {1252, "\x80\xE9", u"\u20AC\u00E9"},
      {0, "\x80", u"\u20AC"},
      {0x8001, "\x80", u"\u20AC"},
      {9999, "\x80", u"\u20AC"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Decode(c.code_page, c.bytes), c.text) << c.code_page << " " << c.bytes;
}

TEST(CodePages, WindowsAnsiAndUnknownCodePagesNeedNoDecoder) {
  for (uint16_t code_page : {0, 1252, 0x8001, 9999, 65535}) EXPECT_EQ(TXLSCodePage::Open(code_page), nullptr);
  for (uint16_t code_page : {1200, 1250, 1251, 437, 10000, 950}) {
    const std::unique_ptr<TXLSCodePage> page = TXLSCodePage::Open(code_page);
    ASSERT_NE(page, nullptr) << code_page;
    EXPECT_EQ(page->Number(), code_page);
  }
  EXPECT_EQ(TXLSCodePage::IconvName(1251), "CP1251");
  EXPECT_EQ(TXLSCodePage::IconvName(10007), "MAC-CYRILLIC");
}

TEST(CodePages, ADecoderServesManyTexts) {
  // The multi-byte road keeps no state from one text to the next.
  const std::unique_ptr<TXLSCodePage> page = TXLSCodePage::Open(932);
  ASSERT_NE(page, nullptr);
  std::u16string out;
  const uint8_t cut[] = {0x82};
  page->Decode(cut, 1, out);
  EXPECT_EQ(out, u"\uFFFD");
  const uint8_t whole[] = {0x82, 0xA0};
  page->Decode(whole, 2, out);
  EXPECT_EQ(out, u"\u3042");
  page->Decode(whole, 0, out);
  EXPECT_EQ(out, u"");
}

}  // namespace
