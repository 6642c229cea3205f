#include "xls/base/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xls {
namespace {

TEST(FormatGeneral, Table) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {12, "12"},
      {3.5, "3.5"},
      {-0.25, "-0.25"},
      {1.0 / 3.0, "0.333333333333333"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {1e-5, "1E-5"},
      {1e-4, "0.0001"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {999999999999999.0, "999999999999999"},
      {0, "0"},
      {-0.0, "0"},
      {2.0 / 3.0, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {-1234.5678, "-1234.5678"},
      {1.7976931348623157e308, "1.79769313486232E308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatGeneral(c.value, '.'), c.text) << c.value;
  }
  EXPECT_EQ(FormatGeneral(3.5, ','), "3,5");
  EXPECT_EQ(FormatGeneral(1.5e-7, ','), "1,5E-7");
}

TEST(RoundHalfEven, Table) {
  const double cases[][2] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {2.4, 2}, {-3.6, -4}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c[0]), c[1]) << c[0];
}

TEST(CodePage, Windows1252RoundTrip) {
  const std::string all = [] {
    std::string s;
    for (int b = 1; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
  }();
  EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
  EXPECT_EQ(AnsiToWide("\x80"), u"\u20AC");
  EXPECT_EQ(AnsiToWide("\xA3"), u"\u00A3");
  EXPECT_EQ(WideToAnsi(u"\u20AC\u0416x"), "\x80?x");
  EXPECT_EQ(WideToAnsi(u"\U0001F600"), "?");  // one character, one '?'
}

TEST(CodePage, Utf8) {
  EXPECT_EQ(WideToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(Utf8ToWide("\xFF"
                       "a"),
            u"\uFFFDa");
  EXPECT_EQ(Utf8ToWide("\xE2\x82"), u"\uFFFD\uFFFD");
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(AsciiUpper(std::string("abz\xE9")), "ABZ\xE9");
  EXPECT_EQ(AsciiLower(std::u16string(u"SHEET\u00C9")), u"sheet\u00C9");
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"Workbook", u"WORKBOOK"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00E9", u"\u00C9"));
}

}  // namespace
}  // namespace xls
