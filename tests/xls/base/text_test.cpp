/*
 * Checks the text helpers: writing numbers in General form, rounding, converting between UTF-16,
 * windows-1252 and UTF-8, changing case, and ordering texts. The longer tests walk tables of
 * inputs and expected results and print the row's input on failure. The two orderings differ:
 * CompareIgnoreCase puts é after z, while CollateIgnoreCase puts it between e and f.
 */
#include "xls/base/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xls {
namespace {

// At most fifteen significant digits are kept, so 0.1 + 0.2 gives 0.3. Plain notation ends where
// the integer part needs a sixteenth digit: 999999999999999 is written out, 1e15 becomes 1E15. On
// the small side 0.0001 is still plain and 1e-5 is not.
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
  // Ties go to the even neighbour, 2.5 to 2 and 3.5 to 4, while 2.4 and -3.6 go to the nearest
  // integer.
  const double cases[][2] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {2.4, 2}, {-3.6, -4}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c[0]), c[1]) << c[0];
}

TEST(CodePage, Windows1252RoundTrip) {
  const std::string all = [] {
    std::string s;
    // Bytes such as 0x81 have no character in windows-1252 and must still come back unchanged.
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
  // The literal is split because a hex escape would otherwise take the following a as another
  // digit.
  EXPECT_EQ(Utf8ToWide("\xFF"
                       "a"),
            u"\uFFFDa");
  // A cut three-byte sequence gives one U+FFFD for each of its two bytes, not one for the whole.
  EXPECT_EQ(Utf8ToWide("\xE2\x82"), u"\uFFFD\uFFFD");
}

// Appending stops at the cap and never leaves half a surrogate pair behind.
TEST(CodePage, Utf8AppendedUpToACap) {
  std::u16string out = u"x";
  AppendUtf8ToWide(
      "ab\xF0\x9F\x98\x80"
      "c",
      out, 3);
  EXPECT_EQ(out, u"xab");
  // The cap counts the units already in out: from three units the surrogate pair fills it to five,
  // and c is dropped.
  AppendUtf8ToWide(
      "\xF0\x9F\x98\x80"
      "c",
      out, 5);
  EXPECT_EQ(out, u"xab\U0001F600");
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(AsciiUpper(std::string("abz\xE9")), "ABZ\xE9");
  EXPECT_EQ(AsciiLower(std::u16string(u"SHEET\u00C9")), u"sheet\u00C9");
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"Workbook", u"WORKBOOK"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00E9", u"\u00C9"));
}

// Each rule of the letter tables at its edges, the letters outside every
// rule, and what has no case.
TEST(LetterCase, EveryScriptAndItsExceptions) {
  struct Row {
    char16_t upper;
    char16_t lower;
  };
  const Row pairs[] = {
      {u'A', u'a'},     {u'Z', u'z'},     {0x00C0, 0x00E0}, {0x00D6, 0x00F6}, {0x00D8, 0x00F8},
      {0x00DE, 0x00FE}, {0x0178, 0x00FF}, {0x0100, 0x0101}, {0x012E, 0x012F}, {0x0132, 0x0133},
      {0x0139, 0x013A}, {0x0147, 0x0148}, {0x014A, 0x014B}, {0x0160, 0x0161}, {0x0176, 0x0177},
      {0x0179, 0x017A}, {0x017D, 0x017E}, {0x0386, 0x03AC}, {0x0388, 0x03AD}, {0x038A, 0x03AF},
      {0x038C, 0x03CC}, {0x038E, 0x03CD}, {0x038F, 0x03CE}, {0x0391, 0x03B1}, {0x03A1, 0x03C1},
      {0x03A3, 0x03C3}, {0x03AB, 0x03CB}, {0x0400, 0x0450}, {0x040F, 0x045F}, {0x0410, 0x0430},
      {0x042F, 0x044F}, {0x0460, 0x0461}, {0x048A, 0x048B}, {0x04C0, 0x04CF}, {0x04C1, 0x04C2},
      {0x04CD, 0x04CE}, {0x04D0, 0x04D1}, {0x052E, 0x052F},
  };
  for (const Row& row : pairs) {
    EXPECT_EQ(LetterUpper(row.lower), row.upper) << std::hex << int{row.lower};
    EXPECT_EQ(LetterLower(row.upper), row.lower) << std::hex << int{row.upper};
    EXPECT_EQ(LetterUpper(row.upper), row.upper) << std::hex << int{row.upper};
    EXPECT_EQ(LetterLower(row.lower), row.lower) << std::hex << int{row.lower};
  }
  // One way only.
  EXPECT_EQ(LetterUpper(0x0131), u'I');    // dotless i
  EXPECT_EQ(LetterLower(0x0130), u'i');    // I with dot above
  EXPECT_EQ(LetterUpper(0x017F), u'S');    // long s
  EXPECT_EQ(LetterUpper(0x03C2), 0x03A3);  // final sigma
  EXPECT_EQ(LetterLower(u'I'), u'i');
  EXPECT_EQ(LetterLower(u'S'), u's');
  // No case, or no partner of one unit.
  for (char16_t c :
       {u'0', u'@', u'[', u'{', char16_t{0x00B5}, char16_t{0x00D7}, char16_t{0x00DF}, char16_t{0x00F7},
        char16_t{0x0138}, char16_t{0x0149}, char16_t{0x20AC}, char16_t{0x4E2D}, char16_t{0xD83D}}) {
    EXPECT_EQ(LetterUpper(c), c) << std::hex << int{c};
    EXPECT_EQ(LetterLower(c), c) << std::hex << int{c};
  }
  // The mapping works unit by unit, so ß stays: its capital form SS would need two units.
  EXPECT_EQ(TextUpper(u"stra\u00dfe \u00e9t\u00e9"), u"STRA\u00dfE \u00c9T\u00c9");
  EXPECT_EQ(TextLower(u"\u0413\u0420\u0410\u0414 \u0160KODA"), u"\u0433\u0440\u0430\u0434 \u0161koda");
}

TEST(LetterCase, CompareIgnoreCase) {
  EXPECT_EQ(CompareIgnoreCase(u"abc", u"ABC"), 0);
  EXPECT_EQ(CompareIgnoreCase(u"\u00c9T\u00c9", u"\u00e9t\u00e9"), 0);
  EXPECT_EQ(
      CompareIgnoreCase(u"\u041f\u041e\u0411\u0415\u0414\u0410", u"\u043f\u043e\u0431\u0435\u0434\u0430"), 0);
  // By raw code a (0x61) would follow B (0x42); folding the case first puts it ahead.
  EXPECT_EQ(CompareIgnoreCase(u"a", u"B"), -1);
  EXPECT_EQ(CompareIgnoreCase(u"B", u"a"), 1);
  EXPECT_EQ(CompareIgnoreCase(u"abc", u"ABCD"), -1);  // a prefix sorts first
  EXPECT_EQ(CompareIgnoreCase(u"", u""), 0);
  // Once case is folded the order is by code unit, so é comes after z.
  EXPECT_EQ(CompareIgnoreCase(u"z", u"\u00e9"), -1);
}

// Letters are compared first and accents only settle a tie: éb follows ea because b follows a, and
// łódź precedes Lodzz because it is one letter shorter.
TEST(LetterCase, CollateIgnoreCase) {
  struct Row {
    const char16_t* a;
    const char16_t* b;
    int order;
  };
  const Row rows[] = {
      {u"\u00e9", u"f", -1},        // é before f
      {u"\u00c9mile", u"Zoe", -1},  // Émile before Zoe
      {u"\u0160koda", u"Seat", 1},  // Škoda after Seat
      {u"\u017e", u"z", 1},         // ž next to z, after it
      {u"\u017e", u"\u017d", 0},    // ž and Ž are one letter
      {u"e", u"\u00e9", -1},        // the plain letter first
      {u"\u00e9b", u"ea", 1},       // the letter counts before the accent
      {u"abc", u"ABC", 0},
      {u"\u00fcber", u"Uber", 1},
      {u"\u00e6", u"z", 1},                  // a letter of its own stays where it is
      {u"\u0142\u00f3d\u017a", u"Lodz", 1},  // łódź after Lodz
      {u"\u0142\u00f3d\u017a", u"Lodzz", -1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CollateIgnoreCase(row.a, row.b), row.order) << WideToUtf8(row.a) << " " << WideToUtf8(row.b);
    // Swapping the arguments must flip the sign, which a sort relies on.
    EXPECT_EQ(CollateIgnoreCase(row.b, row.a), -row.order) << WideToUtf8(row.b) << " " << WideToUtf8(row.a);
  }
}

}  // namespace
}  // namespace xls
