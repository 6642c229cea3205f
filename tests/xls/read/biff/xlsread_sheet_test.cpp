// Window, printing, note and hyperlink records of a worksheet.
#include <gtest/gtest.h>

#include "support/biff_builder.h"
#include "xls/base/text.h"
#include "xls/read/biff/xlsread_reader.h"

namespace {

using namespace biff_test;
using Lines = std::vector<std::string>;

// Wraps the given records in a minimal one-sheet book, so that each test lists only the records it
// is about. The only sheet is number 1, which is the 1 after the keyword in the logged lines
// expected below. The result check does not end the test, so the target comes back even when the
// read fails.
RecordingTarget ReadSheet(const Stream& records, uint16_t version = kBiff8) {
  Stream s;
  s.Bof(version, kGlobals).BoundSheet(u"Sheet1", 0, version == kBiff8).Eof();
  s.Bof(version, kWorksheet).RawBytes(records.bytes()).Eof();
  RecordingTarget t;
  EXPECT_EQ(ReadRecords(s.bytes(), t), 1);
  return t;
}

TEST(HeaderFooter, SectionSplitting) {
  // Sections are recognised only in the order left, centre, right: after "&R" a later "&L" is
  // plain text, so the right section becomes "Right&LLeft". Text with no section code, such as
  // "Report", yields three empty sections.
  struct Case {
    std::u16string text;
    std::u16string left, centre, right;
  } cases[] = {
      {u"&LLeft&CMiddle&RRight", u"Left", u"Middle", u"Right"},
      {u"&CPage &P of &N", u"", u"Page &P of &N", u""},
      {u"Report", u"", u"", u""},
      {u"&LA&&RB", u"A&&RB", u"", u""},    // the escaped ampersand opens no right section
      {u"&LLeft&R", u"Left&R", u"", u""},  // an empty section stays with the one before
      {u"&RRight&LLeft", u"", u"", u"Right&LLeft"},
      {u"&R", u"", u"", u""},
      {u"&lsmall&rcase", u"", u"", u""},  // codes are upper-case only
  };
  for (const Case& c : cases) {
    const xls::THeaderSections s = xls::SplitHeaderSections(c.text);
    EXPECT_EQ(s.left, c.left) << xls::WideToUtf8(c.text);
    EXPECT_EQ(s.centre, c.centre) << xls::WideToUtf8(c.text);
    EXPECT_EQ(s.right, c.right) << xls::WideToUtf8(c.text);
  }
}

TEST(HeaderFooter, RecordsInBothVersions) {
  Stream r8;
  r8.Record(0x14, Body().Str16(u"&LA&CB&RC", false)).Record(0x15, Body().Str16(u"&C\u00E9", true));
  EXPECT_EQ(ReadSheet(r8).With("header "), (Lines{"header 1 [A][B][C]"}));
  EXPECT_EQ(ReadSheet(r8).With("footer "), (Lines{"footer 1 [][\xC3\xA9][]"}));
  Stream r5;
  // The older version stores a one-byte length and 8-bit characters, here 4 for "&RPg".
  r5.Record(0x14, Body().U8(4).Ansi("&RPg")).Record(0x15, {});  // empty: no footer
  EXPECT_EQ(ReadSheet(r5, kBiff5).With("header "), (Lines{"header 1 [][][Pg]"}));
  EXPECT_TRUE(ReadSheet(r5, kBiff5).With("footer ").empty());
}

TEST(PrintSettings, MarginsFlagsSetup) {
  Stream r;
  // The margin's index is its record id less 0x26, so 0x29 is logged as 3. The 0x27 body has four
  // bytes where a double needs eight, and it leaves no margin line.
  r.Record(0x26, Body().F64(0.75)).Record(0x29, Body().F64(1.5)).Record(0x27, Body().U32(0));
  // The value 2 in record 0x2B is logged as 0, so a flag is not simply "anything but zero".
  r.Record(0x2A, Body().U16(1)).Record(0x2B, Body().U16(2)).Record(0x83, Body().U16(1));
  r.Record(0x84, Body().U16(0));
  r.Record(0x81, Body().U16(0x0100 | 0x04C1));  // fit to pages
  // Paper, scale, first page, fit width and fit height come first, then the option bits: 0x02
  // gives orient 1, while the next test's 0 gives 2. The fit bit 0x0100 set in record 0x81 turns
  // zoomflag to 0.
  r.Record(0xA1,
           Body().U16(9).U16(85).U16(1).U16(2).U16(3).U16(0x02).U16(600).U16(600).F64(0.5).F64(0.25).U16(1));
  const RecordingTarget t = ReadSheet(r);
  EXPECT_EQ(t.With("margin "), (Lines{"margin 1 0 0.75", "margin 1 3 1.5"}));
  EXPECT_EQ(t.With("print "), (Lines{"print 1 0 1", "print 1 1 0", "print 1 2 1", "print 1 3 0"}));
  EXPECT_EQ(t.With("setup "),
            (Lines{"setup 1 paper 9 scale 85 fit 2x3 orient 1 margins 0.5/0.25 zoomflag 0"}));
}

TEST(PrintSettings, SetupWithoutFitKeepsTheZoom) {
  Stream r;
  r.Record(0x81, Body().U16(0x04C1));
  r.Record(0xA1, Body().U16(1).U16(100).U16(1).U16(1).U16(1).U16(0).U16(0).U16(0).F64(0.3).F64(0.3).U16(1));
  r.Record(0xA1, Bytes(20));  // too short: skipped
  EXPECT_EQ(ReadSheet(r).With("setup "),
            (Lines{"setup 1 paper 1 scale 100 fit 1x1 orient 2 margins 0.3/0.3 zoomflag 1"}));
}

TEST(PrintSettings, PageBreaks) {
  Stream r8;
  // Each entry here takes six bytes: the break position and the range it spans. Positions are
  // zero-based in the record and one-based in the log, so 10 becomes 11.
  r8.Record(0x1B, Body().U16(2).U16(10).U16(0).U16(255).U16(20).U16(0).U16(255));
  r8.Record(0x1A, Body().U16(3).U16(4).U16(0).U16(65535));  // only one entry present
  EXPECT_EQ(ReadSheet(r8).With("hbreak "), (Lines{"hbreak 1 11", "hbreak 1 21"}));
  EXPECT_EQ(ReadSheet(r8).With("vbreak "), (Lines{"vbreak 1 5"}));
  Stream r5;
  // The older version lists bare two-byte positions without a range. A count of 0 reports no
  // breaks.
  r5.Record(0x1B, Body().U16(2).U16(10).U16(20)).Record(0x1A, Body().U16(0));
  EXPECT_EQ(ReadSheet(r5, kBiff5).With("hbreak "), (Lines{"hbreak 1 11", "hbreak 1 21"}));
  EXPECT_TRUE(ReadSheet(r5, kBiff5).With("vbreak ").empty());
}

TEST(WindowSettings, Zoom) {
  Stream r;
  r.Record(0xA0, Body().U16(3).U16(4)).Record(0xA0, Body().U16(1).U16(20));
  // A zero denominator is dropped without a log line, which is why four records give three zooms.
  r.Record(0xA0, Body().U16(1).U16(0)).Record(0xA0, Body().U16(1).U16(8));  // 12.5 -> 12
  EXPECT_EQ(ReadSheet(r).With("zoom "), (Lines{"zoom 1 75", "zoom 1 5", "zoom 1 12"}));
}

TEST(WindowSettings, Window2AndPanes) {
  Stream r;
  // Bit 0x0002 shows the grid, 0x0008 freezes the panes and 0x0200 selects the sheet. Column 300
  // lies beyond the 256 columns of a sheet and is logged as -1.
  r.Record(0x023E, Body().U16(0x0002 | 0x0008 | 0x0200).U16(5).U16(300).U16(0));
  r.Record(0x41, Body().U16(2).U16(3).U16(3).U16(2).U8(0));
  // With the freeze bit clear, the next pane record is reported as a split instead. Its 1000 is
  // then a distance, not a column count: (1000 - 390) / 113.879 is about 5.36 columns.
  r.Record(0x023E, Body().U16(0x0000).U16(0).U16(2).U16(0));
  r.Record(0x41, Body().U16(1000).U16(455).U16(7).U16(8).U8(0));
  const RecordingTarget t = ReadSheet(r);
  EXPECT_EQ(t.With("window "), (Lines{"window 1 grid 1 sel 1 5 -1", "window 1 grid 0 sel 0 0 2"}));
  EXPECT_EQ(t.With("freeze "), (Lines{"freeze 1 3 2 3 2"}));
  EXPECT_EQ(t.With("split "), (Lines{"split 1 " + NumF((1000.0f - 390.0f) / 113.879f) + " 10 7 8"}));
}

TEST(WindowSettings, Selection) {
  Stream r;
  // Two references, the second active: B3:D4.
  r.Record(0x1D,
           Body().U8(3).U16(0).U16(0).U16(1).U16(2).U16(0).U16(0).U8(0).U8(0).U16(2).U16(3).U8(1).U8(3));
  // Row 0x3FFF is the last of a 16384-row sheet. A range from row 0 down to it stands for the
  // whole column, so the last row is logged as 65536, not 16384.
  r.Record(0x1D, Body().U8(3).U16(0).U16(0).U16(0).U16(1).U16(0).U16(0x3FFF).U8(2).U8(2));
  r.Record(0x1D, Body().U8(3).U16(0).U16(0).U16(5).U16(1).U16(0).U16(1).U8(0).U8(0));  // no ref 5
  EXPECT_EQ(ReadSheet(r).With("select "), (Lines{"select 1 3 2 4 4", "select 1 1 3 65536 3"}));
}

// The drawing records in front of a NOTE that carry its text.
void NoteDrawing(Stream& s, uint16_t object_id, const std::u16string& text, bool wide) {
  s.Record(0xEC, Bytes(8));
  // The object id written here is the key by which the NOTE record later finds its text.
  s.Record(0x5D, Body().U16(0x15).U16(0x12).U16(0x19).U16(object_id).U16(0).Zeros(16));
  s.Record(0xEC, Body().U32(0xF00D0000).U32(0));
  // The text's length in characters comes first, then 16, the byte size of the formatting runs.
  s.Record(0x01B6, Body().U16(0x0212).Zeros(8).U16(static_cast<uint32_t>(text.size())).U16(16).U32(0));
  Body chars;
  chars.U8(wide ? 1 : 0);
  if (wide)
    chars.Wide(text);
  else
    chars.Ansi(xls::WideToAnsi(text));
  // The first CONTINUE holds the width byte and the characters, the second the 16 bytes of runs.
  s.Record(0x3C, chars).Record(0x3C, Bytes(16));
}

TEST(Notes, EachNoteFindsTheTextCollectedUnderItsObjectId) {
  Stream r;
  NoteDrawing(r, 1, u"first note", false);
  NoteDrawing(r, 2, u"zweite \u00FC", true);
  // Asks for object 2 before object 1, so that matching by order of arrival would swap the texts.
  // The fields are row, column, flags, object id and author.
  r.Record(0x1C, Body().U16(3).U16(1).U16(0).U16(2).Str16(u"me", false).U8(0));
  r.Record(0x1C, Body().U16(0).U16(0).U16(0).U16(1).Str16(u"me", false).U8(0));
  r.Record(0x1C, Body().U16(9).U16(9).U16(0).U16(7).Str16(u"me", false).U8(0));  // no text
  EXPECT_EQ(ReadSheet(r).With("comment "),
            (Lines{"comment 1 3 1 zweite \xC3\xBC", "comment 1 0 0 first note", "comment 1 9 9 "}));
}

TEST(Notes, TrackerLosesTheTextWhenTheSequenceBreaks) {
  Stream r;
  r.Record(0xEC, Bytes(8));
  r.Record(0x5D, Body().U16(0x15).U16(0x12).U16(0x19).U16(4).U16(0));
  r.Number(0, 0, 0, 1);  // breaks the sequence: the object id is dropped
  r.Record(0xEC, Body().U32(0xF00D0000).U32(0));
  r.Record(0x01B6, Bytes(18)).Record(0x3C, Body().U8(0).Ansi("lost"));
  r.Record(0x1C, Body().U16(0).U16(0).U16(0).U16(4).U16(0));
  EXPECT_EQ(ReadSheet(r).With("comment "), (Lines{"comment 1 0 0 "}));
}

TEST(Notes, Biff5NoteCarriesItsText) {
  Stream r;
  r.Record(0x1C, Body().U16(2).U16(3).U16(5).Ansi("hello"));
  r.Record(0x1C, Body().U16(2).U16(3).U16(50).Ansi("cut"));  // past its body: skipped
  EXPECT_EQ(ReadSheet(r, kBiff5).With("comment "), (Lines{"comment 1 2 3 hello"}));
}

TEST(Hyperlinks, OnlyAHyperlinkWithoutContinueIsHandedOn) {
  Stream r;
  // The CONTINUE joins the second hyperlink's group, so only the 40-byte one is reported.
  r.Record(0x01B8, Bytes(40)).Record(0x01B8, Bytes(30)).Record(0x3C, Bytes(5));
  r.Record(0x0800, Bytes(12));
  const RecordingTarget t = ReadSheet(r);
  EXPECT_EQ(t.With("hlink "), (Lines{"hlink 1 40"}));
  EXPECT_EQ(t.With("tooltip "), (Lines{"tooltip 1 12"}));
}

}  // namespace

namespace {

using namespace biff_test;

// An HLINK body: area, the hyperlink class id, version 2, flags, then the
// parts the flags announce.
Body HLinkHead(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2, uint32_t flags) {
  Body b;
  // The fixed head takes 32 bytes, with both rows ahead of both columns.
  b.U16(r1).U16(r2).U16(c1).U16(c2).Zeros(16).U32(2).U32(flags);
  return b;
}

Body& CountedWide(Body& b, const std::u16string& s) {
  // The count is in characters and includes the closing zero: "Click" is written as 6, followed by
  // 12 bytes.
  return b.U32(static_cast<uint32_t>(s.size() + 1)).Wide(s).U16(0);
}

TEST(Hyperlinks, UrlWithDescriptionAndLocation) {
  // The order of the parts is fixed and does not follow the bit values: description (0x10),
  // address (0x01), then location (0x08).
  Body b = HLinkHead(1, 2, 3, 4, 0x01 | 0x02 | 0x08 | 0x10 | 0x04);
  CountedWide(b, u"Click");
  b.Raw({0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B});
  const std::u16string url = u"http://example.com/";
  // This length is in bytes, unlike CountedWide's: 19 characters and the closing zero give 40.
  b.U32(static_cast<uint32_t>(2 * (url.size() + 1))).Wide(url).U16(0);
  CountedWide(b, u"Sheet1!A1");
  const Bytes bytes = b.bytes();
  xls::TXLSHyperlinkFields f;
  ASSERT_TRUE(xls::DecodeHyperlink(xls::TXLSRecordBody(bytes.data(), bytes.size()), f));
  // Rows and columns stay zero-based here, unlike those logged for a selection.
  EXPECT_EQ(f.first_row, 1);
  EXPECT_EQ(f.last_row, 2);
  EXPECT_EQ(f.first_col, 3);
  EXPECT_EQ(f.last_col, 4);
  EXPECT_EQ(f.description, u"Click");
  EXPECT_EQ(f.address, url);
  EXPECT_EQ(f.sub_address, u"Sheet1!A1");
}

TEST(Hyperlinks, FileMonikerAndTooltip) {
  Body b = HLinkHead(0, 0, 0, 0, 0x01);
  b.Raw({0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46});
  // The leading 1 counts the levels to go up and becomes one "..\" in the address. The 9 counts
  // the eight characters of the name plus its closing zero. The final 0 announces no wide path, so
  // the 8-bit name is used.
  b.U16(1).U32(9).Ansi("data.xls").U8(0).U16(0xFFFF).U16(0xDEAD).Zeros(20).U32(0);
  const Bytes bytes = b.bytes();
  xls::TXLSHyperlinkFields f;
  ASSERT_TRUE(xls::DecodeHyperlink(xls::TXLSRecordBody(bytes.data(), bytes.size()), f));
  EXPECT_EQ(f.address, u"..\\data.xls");

  Body tip;
  // The text follows twelve bytes of head and has no count; the closing zero ends it.
  tip.U16(0x0800).U16(0).U16(0).U16(0).U16(0).U16(0).Wide(u"Tip").U16(0);
  const Bytes tb = tip.bytes();
  ASSERT_TRUE(xls::DecodeHyperlinkTooltip(xls::TXLSRecordBody(tb.data(), tb.size()), f));
  EXPECT_EQ(f.tooltip, u"Tip");
}

TEST(Hyperlinks, TruncatedBodiesAreRefused) {
  Body b = HLinkHead(0, 0, 0, 0, 0x10);
  // Doubled into bytes, this count is 0xFFFFFFFE, which no longer fits a signed 32-bit integer.
  b.U32(0x7FFFFFFF).Wide(u"x");  // a count far past the body
  const Bytes bytes = b.bytes();
  xls::TXLSHyperlinkFields f;
  EXPECT_FALSE(xls::DecodeHyperlink(xls::TXLSRecordBody(bytes.data(), bytes.size()), f));
  // Cuts the 38-byte body at each shorter length: below 32 inside the fixed head, from 32 to 35
  // inside the count, and at 36 and 37 before the one character is complete.
  for (size_t n = 0; n < bytes.size(); ++n) {
    xls::DecodeHyperlink(xls::TXLSRecordBody(bytes.data(), n), f);  // never reads past n
  }
}

}  // namespace
