// The small texts of Open XML parts: references, escapes, errors, ISO
// dates and formulas in the engine's syntax.
#include "xls/read/ooxml/ooxml_text.h"

#include <gtest/gtest.h>

#include "xls/base/text.h"

namespace {

TEST(OoxmlText, CellReferences) {
  // Rows and columns count from 0 although the text counts from 1, so $B$7 is row 6, column 1.
  // Letters are base 26 with A as 1: XFD is 24 * 676 + 6 * 26 + 4 = 16384, hence column 16383.
  // Case and dollar signs make no difference. The two long refusals hold values past 32 bits, so a
  // parser that let them wrap could return a plausible cell.
  struct Case {
    const char* text;
    bool ok;
    uint32_t row, col;
  } cases[] = {
      {"A1", true, 0, 0},
      {"$B$7", true, 6, 1},
      {"iv65536", true, 65535, 255},
      {"XFD1048576", true, 1048575, 16383},
      {"A0", false, 0, 0},
      {"1A", false, 0, 0},
      {"A", false, 0, 0},
      {"A1B", false, 0, 0},
      {"AAAAAAAA1", false, 0, 0},
      {"A99999999999", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    xls::TOoxmlCell cell;
    EXPECT_EQ(xls::ParseOoxmlCell(c.text, cell), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(cell.row, c.row) << c.text;
      EXPECT_EQ(cell.col, c.col) << c.text;
    }
  }
  xls::TOoxmlRange r;
  // The corners come in reverse order and must be sorted: first.row is 0 from A1 and last.col is 2
  // from C3.
  ASSERT_TRUE(xls::ParseOoxmlRange("C3:A1", r));
  EXPECT_EQ(r.first.row, 0u);
  EXPECT_EQ(r.last.col, 2u);
  EXPECT_FALSE(xls::ParseOoxmlRange("A1:", r));
}

TEST(OoxmlText, EscapesAndUtf8) {
  // An escape is _x, four hex digits in either case and a closing underscore; anything short of
  // that, such as _x12G4_, stays as written. Decoded text is not scanned again, otherwise
  // _x005F_x0041_ would end up as A. A UTF-8 sequence cut off at the end yields one U+FFFD for
  // each leftover byte, here two.
  struct Case {
    const char* utf8;
    std::u16string text;
  } cases[] = {
      {"plain", u"plain"},
      {"a_x000D__x000A_b", u"a\r\nb"},
      {"_x005F_x0041_", u"_x0041_"},  // the escaped underscore keeps the rest literal
      {"_x00e9_", u"\u00e9"},
      {"_x12G4_ and _x12", u"_x12G4_ and _x12"},
      {"\xCE\xA9\xF0\x9F\x98\x80", u"\u03A9\U0001F600"},
      {"cut \xE2\x82", u"cut \uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(xls::OoxmlText(c.utf8), c.text) << c.utf8;
}

// Serials as Excel counts them (its documentation: 1 Jan 1900 is 1, 1 Jan
// 1904 is 0 in the 1904 system, and 29 Feb 1900 exists).
TEST(OoxmlText, IsoDates) {
  // The 1904 system is the 1900 serial less 1462, which is the 1900 serial of 1904-01-01, so
  // 2024-03-01 becomes 45352 - 1462 = 43890. A time without a date gives just the fraction, with
  // or without the T: 06:30 is 6.5 / 24. A date needs its day, so 2024-03 is refused.
  struct Case {
    const char* text;
    bool date1904;
    bool ok;
    double serial;
  } cases[] = {
      {"1900-01-01", false, true, 1},
      {"1900-02-28", false, true, 59},
      {"1900-03-01", false, true, 61},
      {"2024-03-01T12:00:00", false, true, 45352.5},
      {"2024-03-01T06:00:00.5Z", false, true, 45352.25 + 0.5 / 86400},
      {"1904-01-01", true, true, 0},
      {"2024-03-01", true, true, 45352 - 1462},
      {"T18:00:00", false, true, 0.75},
      {"06:30", false, true, 0.2708333333333333},
      {"2024-13-01", false, false, 0},
      {"2024-03", false, false, 0},
      {"yesterday", false, false, 0},
  };
  for (const Case& c : cases) {
    double serial = -1;
    EXPECT_EQ(xls::OoxmlDateSerial(c.text, c.date1904, serial), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(serial, c.serial, 1e-9) << c.text;
    }
  }
}

TEST(OoxmlText, FormulasInTheEnginesSyntax) {
  // A comma becomes a semicolon only as an argument separator. Inside string literals, quoted
  // sheet names and braces it stays, and a doubled quote must not end the string, or the comma in
  // "hi," would be changed. The _xlfn. prefix goes in nested calls too, and a line break or tab
  // turns into a space.
  struct Case {
    const char* formula;
    const char* engine;
  } cases[] = {
      {"SUM(A1,B1:B3)", "SUM(A1;B1:B3)"},
      {"IF(A1=\"a,b\",'x,y'!A1,2)", "IF(A1=\"a,b\";'x,y'!A1;2)"},
      {"\"say \"\"hi,\"\"\"&A1", "\"say \"\"hi,\"\"\"&A1"},
      {"_xlfn.IFERROR(1/0,_xlfn.NA())", "IFERROR(1/0;NA())"},
      {"SUM({1,2;3,4})", "SUM({1,2;3,4})"},  // an array constant stays for the parser to refuse
      {"A1\n+\tB1", "A1 + B1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(xls::WideToUtf8(xls::OoxmlFormulaToEngine(c.formula)), c.engine) << c.formula;
}

TEST(OoxmlText, ErrorValues) {
  EXPECT_EQ(xls::OoxmlErrorCode("#N/A"), 0x2A);
  EXPECT_EQ(xls::OoxmlErrorCode("#DIV/0!"), 0x07);
  // An unknown error gives -1, which no byte-sized code can equal. Matching is case-sensitive, so
  // #n/a counts as unknown.
  EXPECT_EQ(xls::OoxmlErrorCode("#SPILL!"), -1);
  EXPECT_EQ(xls::OoxmlErrorCode("#n/a"), -1);
}

}  // namespace
