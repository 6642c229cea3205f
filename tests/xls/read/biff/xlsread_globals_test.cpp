// Workbook-globals records: sheets, font and XF keys, number formats,
// styles, palette, protection and 3-D sheet spans.
#include <gtest/gtest.h>

#include "support/biff_builder.h"
#include "xls/read/biff/xlsread_reader.h"

namespace {

using namespace biff_test;
using Lines = std::vector<std::string>;

// Wraps the records in a globals substream with no worksheet after it, so the calls under test
// come from the globals alone. The expected result is 1 for a stream that opens and -1 for one a
// bad record stops. It is checked with EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
RecordingTarget ReadGlobals(const Stream& records, uint16_t version = kBiff8, int expect = 1) {
  Stream s;
  s.Bof(version, kGlobals).RawBytes(records.bytes()).Eof();
  RecordingTarget t;
  EXPECT_EQ(ReadRecords(s.bytes(), t), expect);
  return t;
}

// Builds the 14 fixed bytes of a FONT record and leaves out the name. The caller appends the
// length, for BIFF8 the width flag, and then the characters, since that tail is where the two
// versions differ.
Body FontBody(uint16_t height, uint16_t attributes, uint16_t colour, uint16_t weight, uint16_t escapement,
              uint8_t underline, uint8_t family, uint8_t charset) {
  Body b;
  b.U16(height).U16(attributes).U16(colour).U16(weight).U16(escapement);
  b.U8(underline).U8(family).U8(charset).U8(0);
  return b;
}

// The key is fixed-width hex followed by the name. In font 1, 00F0 is height 240, 000A colour 10,
// 11111 the five style flags led by bold, 02 the underline, 1 and 0 the subscript and superscript
// flags, 01 the family and CC charset 204.
TEST(FontRecords, Keys) {
  Stream r;
  r.Record(0x31, FontBody(200, 0, 0x7FFF, 400, 0, 0, 2, 0).U8(5).U8(0).Ansi("Arial"));
  // Bold, italic, strikeout, outline, shadow, double underline, subscript.
  r.Record(0x31, FontBody(240, 0x3A, 10, 700, 2, 2, 1, 204).U8(2).U8(1).Wide(u"\u0416\u0416"));
  // Weight 401 sets the bold digit while 400 in the first font leaves it clear, so this record
  // pins the threshold as well as superscript.
  r.Record(0x31, FontBody(160, 0, 8, 401, 1, 0, 0, 0).U8(1).U8(0).Ansi("X"));  // superscript
  EXPECT_EQ(ReadGlobals(r).With("font "),
            (Lines{"font 0 00C87FFF0000000000200Arial", "font 1 00F0000A11111021001CC\xD0\x96\xD0\x96",
                   "font 2 00A000081000000010000X"}));
}

// A BIFF5 name follows its length byte directly. A width flag here would be taken as the first
// character, yet the key must equal the BIFF8 one.
TEST(FontRecords, Biff5NameIsEightBit) {
  Stream r;
  r.Record(0x31, FontBody(200, 0, 0x7FFF, 400, 0, 0, 2, 0).U8(5).Ansi("Arial"));
  EXPECT_EQ(ReadGlobals(r, kBiff5).With("font "), (Lines{"font 0 00C87FFF0000000000200Arial"}));
}

// The declared name has to fill the body exactly: a spare byte is as fatal as a missing one. The
// broken record still takes its index, as a default font, before reading stops with -1.
TEST(FontRecords, MalformedFontStoresTheDefaultAndEndsTheOpen) {
  struct Case {
    const char* name;
    Bytes body;
    uint16_t version;
  } cases[] = {
      {"shorter than 15 bytes", Bytes(14), kBiff8},
      {"16-bit name with a padding byte", FontBody(200, 0, 0, 400, 0, 0, 0, 0).U8(2).U8(1).Wide(u"ab").U8(0),
       kBiff8},
      {"8-bit name longer than the record", FontBody(200, 0, 0, 400, 0, 0, 0, 0).U8(9).U8(0).Ansi("ab"),
       kBiff8},
      {"BIFF5 name with a padding byte", FontBody(200, 0, 0, 400, 0, 0, 0, 0).U8(1).Ansi("ab"), kBiff5},
  };
  for (const Case& c : cases) {
    Stream r;
    // A valid font comes first to show that what was delivered before the failure is kept. Only
    // BIFF8 gets the zero flag byte; in BIFF5 it would itself make this record malformed.
    r.Record(
        0x31,
        FontBody(200, 0, 0, 400, 0, 0, 0, 0).U8(1).Raw(c.version == kBiff8 ? Bytes{0} : Bytes{}).Ansi("A"));
    r.Record(0x31, c.body);
    r.Record(0x31, FontBody(200, 0, 0, 400, 0, 0, 0, 0).U8(1).U8(0).Ansi("B"));  // never reached
    RecordingTarget t = ReadGlobals(r, c.version, -1);
    EXPECT_EQ(t.With("font "), (Lines{"font 0 00C800000000000000000A", "font 1 <default>"})) << c.name;
  }
}

// A BIFF8 XF body from its fields.
Body Xf8(uint16_t font, uint16_t format, uint16_t type, uint8_t align, uint8_t rotation, uint8_t indent,
         uint8_t used, uint32_t border1, uint32_t border2, uint16_t pattern) {
  // The fields add up to 20 bytes, the smallest XF body these tests see accepted; the 19-byte
  // record in the test below falls one short.
  Body b;
  b.U16(font).U16(format).U16(type).U8(align).U8(rotation).U8(indent).U8(used);
  b.U32(border1).U32(border2).U16(pattern);
  return b;
}

// Several fields are repacked for the key. Type FFF5 splits into its low digit 5 and the parent
// 0FFF, the used byte loses its two low bits (F4 becomes 3D), and the top six bits of the second
// border word move to a field of their own, so FC001234 gives 00001234 and 3F.
TEST(XFRecords, Biff8Keys) {
  Stream r;
  r.Record(0xE0, Xf8(0, 0, 0xFFF5, 0x20, 0, 0, 0xF4 << 0, 0, 0, 0x20C0));
  r.Record(0xE0, Xf8(6, 0xA4, 0x0001, 0x23, 90, 0x11, 0x04, 0x12345678, 0xFC001234, 0x0001));
  r.Record(0xE0, Xf8(4, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0));
  r.Record(0xE0, Bytes(19));  // too short: stores nothing, keeps the numbering
  // Font index 5 becomes position 4, the same as index 4 two records earlier: index 4 is skipped
  // in the numbering, so higher ones shift down by one. The key is numbered 4 because the short
  // record used up 3.
  r.Record(0xE0, Xf8(5, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(ReadGlobals(r).With("xf "),
            (Lines{// style XF, parent FFF; used flags F4 read as 3D
                   "xf 0 0000000050FFF20000000000000000000000020C03D",
                   // font index 6 is position 5; rotation 90 is 5A; used 01
                   "xf 1 000500A4"
                   "1"
                   "0000"
                   "23"
                   "5A"
                   "11"
                   "12345678"
                   "00001234"
                   "3F"
                   "0001"
                   "01",
                   // font index 4 stays 4; all used flags
                   "xf 2 000400000000000000000000000000000000000003F",
                   "xf 4 0004000000000000000000000000000000000000000"}));
}

// Both versions must give one key for the same formatting, although BIFF5 packs its borders,
// colours and fill in a different order. The values differ from side to side so that a swapped
// edge or colour changes the key.
TEST(XFRecords, Biff5KeyEqualsItsBiff8Equivalent) {
  // Pattern colours 40/41, fill 1, borders: top 1, left 3, right 5, bottom 2;
  // colours top 9, bottom 8, left 10, right 11.
  const uint32_t d8 = 0x40 | (0x41 << 7) | (1u << 16) | (2u << 22) | (8u << 25);
  // BIFF5 line styles are three bits wide and start with the top edge, whereas the BIFF8 word
  // below uses four bits and starts with the left. The bottom edge is not here but in d8.
  const uint32_t d12 = 1 | (3u << 3) | (5u << 6) | (9u << 9) | (10u << 16) | (11u << 23);
  Body b5;
  // One byte holds the orientation in its low two bits and the used flags in the upper six. BIFF8
  // keeps these in separate bytes, which is why the matching Xf8 call passes 90 and 0x3F << 2.
  b5.U16(6).U16(0x0E).U16(0x0011).U8(0x21).U8(0x02 | (0x3F << 2)).U32(d8).U32(d12);
  const uint32_t border1 = 3 | (5 << 4) | (1 << 8) | (2 << 12) | (10u << 16) | (11u << 23);
  const uint32_t border2 = 9 | (8 << 7) | (1u << 26);
  Stream r5;
  r5.Record(0xE0, b5);
  Stream r8;
  r8.Record(0xE0, Xf8(6, 0x0E, 0x0011, 0x21, 90, 0, 0x3F << 2, border1, border2, 0x40 | (0x41 << 7)));
  const Lines k5 = ReadGlobals(r5, kBiff5).With("xf ");
  // Without this check two empty lists would compare equal below, and k5[0] would be read out of
  // range.
  ASSERT_EQ(k5.size(), 1u);
  EXPECT_EQ(k5, ReadGlobals(r8).With("xf "));
  EXPECT_EQ(k5[0].substr(5 + 15, 2), "5A");  // orientation 2 is 90 degrees
}

TEST(XFRecords, Biff5Rotations) {
  // Indexed by the BIFF5 orientation: none, stacked letters (FF), 90 degrees (5A) and 180 (B4),
  // which is how BIFF8 writes a quarter turn clockwise.
  const char* expected[4] = {"00", "FF", "5A", "B4"};
  for (uint8_t orientation = 0; orientation < 4; ++orientation) {
    Stream r;
    r.Record(0xE0, Body().U16(0).U16(0).U16(0).U8(0).U8(orientation).U32(0).U32(0));
    const Lines keys = ReadGlobals(r, kBiff5).With("xf ");
    ASSERT_EQ(keys.size(), 1u);
    // Skips the five characters of "xf 0 " and then 15 key digits: font 4, format 4, type 1,
    // parent 4 and alignment 2. The next two are the rotation, so a change in key layout moves
    // this offset.
    EXPECT_EQ(keys[0].substr(5 + 15, 2), expected[orientation]);
  }
}

TEST(GlobalsRecords, SheetsFormatsStylesPalette) {
  Stream r;
  // Only type 0 entries become sheets. The macro sheet and the chart produce no call.
  r.BoundSheet(u"First").BoundSheet(u"Macro", 1).BoundSheet(u"Chart", 2).BoundSheet(u"Second");
  r.Record(0x041E, Body().U16(164).Str16(u"0.000", false));
  r.Record(0x041E, Body().U16(165).Str16(u"\u20AC #", true));
  // The high bit marks a built-in style, whose body carries an id byte instead of a name; the
  // remaining bits are the XF index, so 0x8010 gives style 3 with XF 16.
  r.Record(0x0293, Body().U16(0x8000 | 0x10).U8(3).U8(0xFF));  // built-in Comma, XF 16
  r.Record(0x0293, Body().U16(0x0011).Str16(u"Mine", false));  // user-defined, XF 17
  r.Record(0x0293, Body().U16(0x0012).Str16(u"", false));      // empty name: nothing
  // Each entry is four bytes read as a little-endian number: 1, 2, 3, 0 gives 1 + 2 * 256 + 3 *
  // 65536 = 197121. Palette numbers start at 1.
  r.Record(0x0092, Body().U16(2).U8(1).U8(2).U8(3).U8(0).U8(0xFF).U8(0).U8(0).U8(0));
  Lines calls = ReadGlobals(r).calls;
  calls.pop_back();  // the after-loop first tab
  EXPECT_EQ(calls, (Lines{"sheet First", "sheet Second", "format 164 0.000", "format 165 \xE2\x82\xAC #",
                          "style 3 16", "namedstyle Mine 17", "palette 1 197121", "palette 2 255"}));
}

TEST(GlobalsRecords, DateMode) {
  Stream r;
  r.Record(0x22, Body().U16(1)).Record(0x22, Body().U16(0)).Record(0x22, Body().U8(1));  // the last too short
  EXPECT_EQ(ReadGlobals(r).With("datemode"), (Lines{"datemode1904 1", "datemode1904 0"}));
}

// A BIFF5 (or BIFF8) workbook whose 8-bit texts are the given bytes, under
// CODEPAGE `code_page` (none when 0): a sheet name, a number format, a font
// name, a style name, then a LABEL, an RSTRING, a NOTE and a HEADER.
Bytes CodePageBook(uint16_t code_page, const std::string& bytes, uint16_t version = kBiff5) {
  // This is a count of bytes, not characters, and most records below store it in a single byte, so
  // the text must stay short.
  const auto n = static_cast<uint32_t>(bytes.size());
  Stream s;
  s.Bof(version, kGlobals);
  if (code_page != 0) s.Record(0x42, Body().U16(code_page));
  if (version == kBiff5) {
    s.Record(0x31,
             Body().U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0).U8(n).Ansi(bytes));
    s.Record(0x85, Body().U32(0).U8(0).U8(0).U8(n).Ansi(bytes));
    s.Record(0x041E, Body().U16(170).U8(n).Ansi(bytes));
    s.Record(0x0293, Body().U16(0x0011).U8(n).Ansi(bytes));
  } else {
    s.Record(0x85, Body().U32(0).U8(0).U8(0).U8(n).U8(0).Ansi(bytes));
    s.Record(0x041E, Body().U16(170).U16(n).U8(0).Ansi(bytes));
  }
  s.Eof().Bof(version, kWorksheet);
  if (version == kBiff5) {
    s.Record(0x0204, Body().U16(0).U16(0).U16(15).U16(n).Ansi(bytes));
    s.Record(0x00D6, Body().U16(0).U16(1).U16(15).U16(n).Ansi(bytes).U8(0));
    s.Record(0x001C, Body().U16(0).U16(2).U16(n).Ansi(bytes));
    // The length covers the two characters of the centre code "&C" as well, so the text is
    // expected in the middle of the three header sections.
    s.Record(0x0014, Body().U8(n + 2).Ansi("&C" + bytes));
  } else {
    s.Record(0x0204, Body().U16(0).U16(0).U16(15).U16(n).U8(0).Ansi(bytes));
  }
  return s.Eof().bytes();
}

TEST(GlobalsRecords, CodePageDecodesEveryEightBitTextOfABiff5File) {
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(CodePageBook(1251, "\xCF\xF0\xE8"), t), 1);  // three Cyrillic letters
  const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8";               // the same in UTF-8
  EXPECT_EQ(t.With("codepage "), (Lines{"codepage 1251 decoded"}));
  EXPECT_EQ(t.With("sheet "), (Lines{"sheet " + text}));
  EXPECT_EQ(t.With("format "), (Lines{"format 170 " + text}));
  EXPECT_EQ(t.With("font "), (Lines{"font 0 00C87FFF0000000000000" + text}));
  EXPECT_EQ(t.With("namedstyle "), (Lines{"namedstyle " + text + " 17"}));
  EXPECT_EQ(t.With("text "), (Lines{"text 1 0 0 15 " + text, "text 1 0 1 15 " + text}));
  EXPECT_EQ(t.With("comment "), (Lines{"comment 1 0 2 " + text}));
  EXPECT_EQ(t.With("header "), (Lines{"header 1 [][" + text + "][]"}));
}

TEST(GlobalsRecords, TextsThatStayWindows1252) {
  const std::string latin = "\xC3\x8F\xC3\xB0\xC3\xA8";  // the bytes CF F0 E8 as Windows-1252
  struct Case {
    uint16_t code_page;
    uint16_t version;
    const char* codepage_line;
  } cases[] = {
      {0, kBiff5, nullptr},  // no CODEPAGE
      {1252, kBiff5, "codepage 1252 1252"},
      {9999, kBiff5, "codepage 9999 1252"},  // one iconv does not know
      {1251, kBiff8, "codepage 1251 1252"},  // BIFF8 texts are never recoded
  };
  for (const Case& c : cases) {
    RecordingTarget t;
    ASSERT_EQ(ReadRecords(CodePageBook(c.code_page, "\xCF\xF0\xE8", c.version), t), 1);
    EXPECT_EQ(t.With("codepage "), c.codepage_line ? Lines{c.codepage_line} : Lines{}) << c.code_page;
    EXPECT_EQ(t.With("sheet "), (Lines{"sheet " + latin})) << c.code_page;
    EXPECT_EQ(t.With("text 1 0 0 "), (Lines{"text 1 0 0 15 " + latin})) << c.code_page;
  }
}

TEST(GlobalsRecords, CodePage1200IsGnumericsUtf16) {
  RecordingTarget t;
  // The explicit length 4 keeps the trailing NUL, which a plain literal would drop. The bytes A9
  // 03 20 00 are U+03A9 and a space in little-endian UTF-16.
  ASSERT_EQ(ReadRecords(CodePageBook(1200, std::string("\xA9\x03 \0", 4)), t), 1);
  EXPECT_EQ(t.With("sheet "), (Lines{"sheet \xCE\xA9 "}));
  RecordingTarget ascii;
  // Under the same code page, plain 8-bit text must survive. Taken as UTF-16, these four bytes
  // would turn into the two characters U+6554 and U+7478.
  ASSERT_EQ(ReadRecords(CodePageBook(1200, "Text"), ascii), 1);
  EXPECT_EQ(ascii.With("text 1 0 0 "), (Lines{"text 1 0 0 15 Text"}));
}

TEST(GlobalsRecords, AFileCreatesAtMost10000Worksheets) {
  Stream r;
  // Five more than the limit. The surplus is dropped without failing the open, since ReadGlobals
  // still expects 1.
  for (int i = 0; i < 10005; ++i) r.BoundSheet(u"S");
  EXPECT_EQ(ReadGlobals(r).sheets, 10000);
}

TEST(GlobalsRecords, Biff5Layouts) {
  Stream r;
  r.BoundSheet(u"Eins", 0, false);
  r.Record(0x041E, Body().U16(5).U8(3).Ansi("0.0"));
  r.Record(0x0293, Body().U16(0x0011).U8(2).Ansi("My"));
  r.Record(0x0017, Body().U16(1).U16(0).U16(0).U16(0));  // EXTERNSHEET: BIFF8 only
  // Comparing the whole call list, not one kind of call, also proves that EXTERNSHEET left no
  // trace.
  Lines calls = ReadGlobals(r, kBiff5).calls;
  calls.pop_back();  // the after-loop first tab
  EXPECT_EQ(calls, (Lines{"sheet Eins", "format 5 0.0", "namedstyle My 17"}));
}

TEST(GlobalsRecords, PaletteTakesOnlyEntriesPresentAndAtMost56) {
  Body big;
  // The body really holds 60 entries, so the stop at 56 comes from the limit and not from running
  // out of data. The second record then adds just one, numbered from 1 again, which makes 57.
  big.U16(60);
  for (int i = 0; i < 60; ++i) big.U32(i);
  Stream r;
  r.Record(0x0092, big);
  r.Record(0x0092, Body().U16(5).U32(7));  // announces 5, holds 1
  const Lines p = ReadGlobals(r).With("palette ");
  ASSERT_EQ(p.size(), 57u);
  EXPECT_EQ(p[55], "palette 56 55");
  EXPECT_EQ(p[56], "palette 1 7");
}

TEST(GlobalsRecords, ProtectionOfWorkbookAndSheet) {
  Stream s;
  s.Bof(kBiff8, kGlobals).BoundSheet(u"A");
  // In the globals these calls carry sheet number 0. A PROTECT value of 2 yields no call, while a
  // zero password is still passed on.
  s.Record(0x12, Body().U16(1)).Record(0x13, Body().U16(0)).Record(0x12, Body().U16(2));
  s.Eof();
  // The same two records inside a worksheet carry that sheet's number, 1. The password word 0xCE4B
  // is 52811 in decimal.
  s.Bof(kBiff8, kWorksheet).Record(0x12, Body().U16(1)).Record(0x13, Body().U16(0xCE4B)).Eof();
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 1);
  EXPECT_EQ(t.With("p"), (Lines{"protect 0", "password 0 0", "protect 1", "password 1 52811"}));
}

TEST(GlobalsRecords, ExternSheetRegistersOwnWorkbookEntries) {
  Stream r;
  // An entry is a SUPBOOK index and a zero-based first and last sheet, so 0, 0, 2 becomes sheets 1
  // to 3. The second entry names another SUPBOOK and is skipped but keeps its number, which is why
  // the next one is extern 3. With no SUPBOOK record present, index 0 counts as this workbook.
  r.Record(0x0017, Body().U16(4).U16(0).U16(0).U16(2).U16(1).U16(0).U16(0).U16(0).U16(3).U16(3).U16(
                       0));  // the fourth entry is cut off
  EXPECT_EQ(ReadGlobals(r).With("extern "), (Lines{"extern 1 1 3", "extern 3 4 4"}));
}

// Gnumeric writes an add-in's SUPBOOK before the workbook's own: the entries
// of the one with the internal marker are the sheets.
TEST(GlobalsRecords, ExternSheetFindsTheWorkbooksOwnSupBook) {
  Stream r;
  r.Record(0x01AE, Body().U16(1).U16(0x3A01));  // an add-in
  r.Record(0x01AE, Body().U16(7).U16(0x0401));  // this workbook, seven sheets
  // The own SUPBOOK is the second one, index 1, so only the second entry registers: sheets 2 to 3
  // from zero are 3 to 4 from one. The first entry points at the add-in.
  r.Record(0x0017, Body().U16(2).U16(0).U16(0xFFFE).U16(0xFFFE).U16(1).U16(2).U16(3));
  EXPECT_EQ(ReadGlobals(r).With("extern "), (Lines{"extern 2 3 4"}));
}

TEST(GlobalsRecords, Window1NeedsMoreThan15Bytes) {
  Stream s;
  s.Bof(kBiff8, kGlobals).BoundSheet(u"A").BoundSheet(u"B");
  // The words after the ten zero bytes both hold 1. Had they been read, the second sheet would be
  // active and the first tab would be 1; the results below are the defaults instead.
  s.Record(0x3D, Body().Zeros(10).U16(1).U16(1).U8(0));  // 15 bytes: not read
  s.Eof().Bof(kBiff8, kWorksheet).Eof().Bof(kBiff8, kWorksheet).Eof();
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 1);
  EXPECT_EQ(t.With("activate "), (Lines{"activate 1"}));
  EXPECT_EQ(t.With("firsttab "), (Lines{"firsttab 0"}));
}

}  // namespace
