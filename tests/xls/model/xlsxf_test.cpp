#include "xls/model/xlsxf.h"

#include <gtest/gtest.h>

#include <string>

#include "xls/base/xlserror.h"

namespace xls {
namespace {

// An XF key from its fields, in key order.
std::u16string XFKey(uint32_t font, uint32_t format, uint32_t parent, uint32_t align, uint32_t flags,
                     uint32_t border1 = 0, uint32_t border2 = 0) {
  return HexDigits(font, 4) + HexDigits(format, 4) + u"1" + HexDigits(parent, 4) + HexDigits(align, 2) +
         u"0000" + HexDigits(border1, 8) + HexDigits(border2, 8) + u"00" + u"20C0" + HexDigits(flags, 2);
}

TEST(XFList, DefaultsOfANewWorkbook) {
  TXLSXFList xfs;
  EXPECT_EQ(xfs.Count(), 16);
  EXPECT_EQ(xfs.Key(0), u"000000001FFFF20000000000000000000000020C000");
  for (int i = 1; i <= 14; ++i) EXPECT_EQ(xfs.Key(i), u"000000001FFFF20000000000000000000000020C0F4") << i;
  EXPECT_EQ(xfs.Key(15), u"000000001000020000000000000000000000020C000");
  // Past the entries: the list's own default key, 31 digits and a name.
  EXPECT_EQ(xfs.Key(16), u"0000000000050000000000000000000Arial");
  EXPECT_EQ(xfs.FixedCount(), 16);

  // Styles by position: Comma, Currency, Comma [0], Currency [0], Percent, Normal.
  const int32_t style_xfs[] = {10, 12, 11, 13, 14, 0};
  for (int p = 0; p < 6; ++p) EXPECT_EQ(xfs.Styles().XFOfPosition(p), style_xfs[p]) << p;
  EXPECT_EQ(xfs.Styles().XFOfPosition(6), 0);
  EXPECT_EQ(xfs.Styles().XFOfPosition(0xFFFF), 0);
  EXPECT_EQ(xfs.Styles().IndexOf(u"03"), 0);
  EXPECT_EQ(xfs.Styles().IndexOf(u"00"), 5);

  // Fonts 0..3 are the Arial default, and the hash points the key at 0.
  EXPECT_EQ(TXLSFontList::ArialKey(), u"00C800000000000000000Arial");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(xfs.Fonts().Key(i), TXLSFontList::ArialKey());
  EXPECT_EQ(xfs.Fonts().Hash().Get(TXLSFontList::ArialKey()), 0);

  // The own currency formats hide the built-in texts of 5..8.
  EXPECT_EQ(xfs.NumFormats().Get(5), u"(\"$\"#,##0_);(\"$\"#,##0)");
  EXPECT_EQ(xfs.NumFormats().Get(8), u"(\"$\"#,##0.00_);[Red](\"$\"#,##0.00)");
  EXPECT_EQ(xfs.NumFormats().BuiltIns().Get(5), u"\"$\"#,##0_);(\"$\"#,##0)");

  // Calling Defaults again changes nothing.
  xfs.Defaults();
  EXPECT_EQ(xfs.Count(), 16);
  EXPECT_EQ(xfs.Styles().Count(), 6);
  EXPECT_EQ(xfs.Fonts().Count(), 4);
}

TEST(XFList, ResetEmptiesEveryTable) {
  TXLSXFList xfs;
  xfs.NumFormats().SetAt(164, u"0.000");
  xfs.Reset();
  EXPECT_EQ(xfs.Count(), 0);
  EXPECT_EQ(xfs.Styles().Count(), 0);
  EXPECT_EQ(xfs.Fonts().Count(), 0);
  EXPECT_EQ(xfs.NumFormats().Count(), 164);
  EXPECT_EQ(xfs.NumFormats().Get(164), u"");
  // Built-ins only: 5 shows the built-in text again.
  EXPECT_EQ(xfs.NumFormats().Get(5), u"\"$\"#,##0_);(\"$\"#,##0)");
  EXPECT_EQ(xfs.FixedCount(), 16);
  EXPECT_EQ(xfs.BaseIndex(), 0);

  // The reader then stores the file's XFs in order.
  xfs.SetAt(0, XFKey(0, 0, 0xFFF, 0x20, 0));
  xfs.SetAt(1, XFKey(0, 14, 0, 0x20, 0x01));
  EXPECT_EQ(xfs.NumberFormatOf(1), 14);
}

TEST(NumFormatList, BuiltInTableAndOwnIds) {
  TXLSNumFormatList formats;
  EXPECT_EQ(formats.Get(0), u"General");
  EXPECT_EQ(formats.Get(13), u"# ?\?/?\?");
  EXPECT_EQ(formats.Get(22), u"M/D/YY h:mm");
  EXPECT_EQ(formats.Get(23), u"");  // no built-in text
  EXPECT_EQ(formats.Get(49), u"@");
  EXPECT_EQ(formats.Get(50), u"");
  EXPECT_EQ(formats.Get(164), u"");
  EXPECT_EQ(formats.Get(-1), u"");
  EXPECT_EQ(formats.Get(41), formats.Get(42));

  // Add finds built-ins (41 and 42 share a text; the later id wins) ...
  EXPECT_EQ(formats.Add(u"General"), 0);
  EXPECT_EQ(formats.Add(formats.Get(41)), 42);
  // ... and appends other texts from 164 on.
  EXPECT_EQ(formats.Add(u"0.000"), 164);
  EXPECT_EQ(formats.Add(u"yyyy-mm-dd"), 165);
  EXPECT_EQ(formats.Add(u"0.000"), 164);

  // A FORMAT record replaces what the id held; an own text wins over the
  // built-in one of the same id, and an emptied id falls back to it.
  formats.SetAt(164, u"#,##0.0");
  EXPECT_EQ(formats.Get(164), u"#,##0.0");
  formats.SetAt(2, u"0.0");
  EXPECT_EQ(formats.Get(2), u"0.0");
  EXPECT_EQ(formats.Add(u"0.0"), 2);
  formats.SetAt(2, u"");
  EXPECT_EQ(formats.Get(2), u"0.00");
}

TEST(XFList, IndexZeroReadsTheDefaultCellFormat) {
  TXLSXFList xfs;
  xfs.SetAt(15, XFKey(0, 2, 0, 0x23, 0x05));  // 0.00, right, own
  EXPECT_EQ(xfs.NumberFormatOf(0), 2);
  EXPECT_EQ(xfs.HorizontalCode(0), 3);
  EXPECT_EQ(xfs.HorizontalCode(-5), 3);
}

TEST(XFList, InheritsUnusedGroupsFromXFZero) {
  TXLSXFList xfs;
  xfs.SetAt(0, XFKey(0, 14, 0xFFFF, 0x21, 0x00));    // Normal: M/D/YY, left
  xfs.SetAt(16, XFKey(0, 2, 0, 0x23, 0x00));         // uses nothing of its own
  xfs.SetAt(17, XFKey(0, 2, 0, 0x23, 0x01 | 0x04));  // its own format and alignment
  EXPECT_EQ(xfs.NumberFormatOf(16), 14);
  EXPECT_EQ(xfs.HorizontalCode(16), 1);
  EXPECT_EQ(xfs.NumberFormatOf(17), 2);
  EXPECT_EQ(xfs.HorizontalCode(17), 3);
  EXPECT_EQ(xfs.VerticalCode(17), 2);

  // A default style XF: parent FFFF is no style position, so XF 0 decides.
  TXLSXFList fresh;
  EXPECT_EQ(fresh.NumberFormatOf(1), 0);
  EXPECT_EQ(fresh.NumberFormatText(1), u"General");
}

TEST(XFList, InheritsFromTheStyleAtTheParentPosition) {
  TXLSXFList xfs;
  // Style position 2 is Comma [0] -> XF 11.
  xfs.SetAt(11, XFKey(0, 3, 0xFFFF, 0x22, 0x00));  // #,##0, centred; all valid in the style
  xfs.SetAt(16, XFKey(0, 0, 2, 0x20, 0x00));
  EXPECT_EQ(xfs.NumberFormatOf(16), 3);
  EXPECT_EQ(xfs.HorizontalCode(16), 2);

  // A parent whose flag is set for the group leaves the cell's own field.
  xfs.SetAt(11, XFKey(0, 3, 0xFFFF, 0x22, 0x01));
  EXPECT_EQ(xfs.NumberFormatOf(16), 0);
  EXPECT_EQ(xfs.HorizontalCode(16), 2);

  // Restyling the position moves the parent.
  xfs.Styles().AddBuiltIn(6, 14);  // same key "06", same position 2
  xfs.SetAt(14, XFKey(0, 9, 0xFFFF, 0x20, 0x00));
  EXPECT_EQ(xfs.Styles().XFOfPosition(2), 14);
  EXPECT_EQ(xfs.NumberFormatOf(16), 9);
}

TEST(XFList, AlignmentCodes) {
  TXLSXFList xfs;
  EXPECT_EQ(xfs.HorizontalCode(15), 0);
  EXPECT_EQ(xfs.VerticalCode(15), 2);
  xfs.SetAt(16, XFKey(0, 0, 0, 0x23, 0x04));
  EXPECT_EQ(xfs.HorizontalCode(16), 3);
  EXPECT_EQ(xfs.VerticalCode(16), 2);
  EXPECT_FALSE(xfs.WrapText(16));
  xfs.SetAt(17, XFKey(0, 0, 0, 0x1F, 0x04));
  EXPECT_EQ(xfs.HorizontalCode(17), 7);
  EXPECT_EQ(xfs.VerticalCode(17), 1);
  EXPECT_TRUE(xfs.WrapText(17));
  EXPECT_EQ(xfs.AlignmentOf(17), u"1F0000");
}

TEST(XFList, IsDateFormatOverTheBuiltInIds) {
  TXLSXFList xfs;
  xfs.Reset();  // built-in texts only, as after opening a file
  xfs.SetAt(0, XFKey(0, 0, 0xFFFF, 0x20, 0));
  for (int id = 0; id <= 60; ++id) {
    const bool date = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
    xfs.SetAt(16, XFKey(0, static_cast<uint32_t>(id), 0, 0x20, 0x01));
    EXPECT_EQ(xfs.IsDateFormat(16), date) << "id " << id;
  }
}

TEST(XFList, IsDateFormatOverCustomTexts) {
  struct Case {
    const char16_t* text;
    bool date;
  } cases[] = {
      {u"dd/mm/yyyy", true},
      {u"YYYY-MM-DD HH:MM", true},
      {u"d-m-y", false},  // single letters are not
                          // enough
      {u"0.00", false},
      {u"#,##0;[Red]-#,##0", false},
      {u"0 \"pass\"", true},  // a doubled S anywhere
                              // counts
      {u"[ss]", true},
      {u"\"Address\"", true},
      {u"General", false},
      {u"", false},
  };
  TXLSXFList xfs;
  for (const Case& c : cases) {
    xfs.NumFormats().SetAt(164, c.text);
    xfs.SetAt(16, XFKey(0, 164, 0, 0x20, 0x01));
    EXPECT_EQ(xfs.IsDateFormat(16), c.date)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
  // An id without text is not a date.
  xfs.SetAt(16, XFKey(0, 200, 0, 0x20, 0x01));
  EXPECT_FALSE(xfs.IsDateFormat(16));
  EXPECT_EQ(xfs.NumberFormatText(16), u"");
}

TEST(XFList, ReadsFollowEveryChangeOfTheTables) {
  TXLSXFList xfs;
  xfs.SetAt(16, XFKey(0, 170, 0, 0x21, 0x00));  // everything from XF 0
  xfs.SetAt(18, XFKey(0, 170, 2, 0x21, 0x00));  // from style position 2
  EXPECT_FALSE(xfs.IsDateFormat(16));
  EXPECT_EQ(xfs.HorizontalCode(16), 0);
  EXPECT_FALSE(xfs.IsDateFormat(18));

  xfs.NumFormats().SetAt(170, u"hh:mm");            // a text arrives ...
  xfs.SetAt(0, XFKey(0, 170, 0xFFFF, 0x23, 0x00));  // ... and XF 0 changes
  EXPECT_TRUE(xfs.IsDateFormat(16));
  EXPECT_EQ(xfs.HorizontalCode(16), 3);

  xfs.Styles().AddBuiltIn(6, 17);  // position 2 now stands for XF 17
  xfs.SetAt(17, XFKey(0, 20, 0xFFFF, 0x22, 0x00));
  EXPECT_TRUE(xfs.IsDateFormat(18));
  EXPECT_EQ(xfs.NumberFormatOf(18), 20);
  EXPECT_EQ(xfs.HorizontalCode(18), 2);
}

TEST(XFList, IndexesWithoutAnEntryReadAsTheDefaultCellFormat) {
  TXLSXFList xfs;
  xfs.Reset();
  // No XF at all: the built-in default cell format.
  EXPECT_EQ(xfs.NumberFormatOf(40), 0);
  EXPECT_EQ(xfs.HorizontalCode(40), 0);
  EXPECT_EQ(xfs.VerticalCode(40), 2);
  EXPECT_FALSE(xfs.IsDateFormat(40));
  EXPECT_EQ(xfs.NumberFormatText(0), u"General");
  EXPECT_EQ(xfs.ReadKey(40), TXLSXFList::kDefaultCellKey);

  // Fewer than 16 XFs: XF 15 itself has no entry.
  xfs.SetAt(0, XFKey(0, 0, 0xFFFF, 0x20, 0));
  xfs.SetAt(1, XFKey(0, 14, 0, 0x23, 0x05));
  EXPECT_EQ(xfs.HorizontalCode(0), 0);
  EXPECT_EQ(xfs.HorizontalCode(15), 0);

  // With an XF 15, an undefined index reads it.
  for (int i = 2; i <= 15; ++i) xfs.SetAt(i, XFKey(0, 14, 0, 0x23, 0x05));
  EXPECT_EQ(xfs.HorizontalCode(40), 3);
  EXPECT_TRUE(xfs.IsDateFormat(40));
}

TEST(XFList, MalformedKeysRaise) {
  TXLSXFList xfs;
  xfs.SetAt(16, u"0000000");  // cut short before the flags
  EXPECT_THROW(xfs.NumberFormatOf(16), XLSError);
  EXPECT_THROW(xfs.HorizontalCode(16), XLSError);
  EXPECT_THROW(xfs.IsDateFormat(16), XLSError);
  xfs.SetAt(17, XFKey(0, 0, 0, 0x20, 0x01).replace(4, 4, u"00G0"));
  EXPECT_THROW(xfs.NumberFormatOf(17), XLSError);
  EXPECT_THROW(HexFieldValue(u""), XLSError);
  EXPECT_EQ(HexFieldValue(u"7fFf"), 0x7FFFu);
}

TEST(XFList, AttributeChangeFindsOrAppendsTheChangedKey) {
  TXLSXFList xfs;
  // A cell without a format of its own: XF 15 right-aligned.
  const int32_t right = xfs.ChangeHorizontalCode(0, false, 3);
  EXPECT_EQ(right, 16);
  EXPECT_EQ(xfs.Key(16), u"000000001000023000000000000000000000020C004");
  EXPECT_EQ(xfs.HorizontalCode(16), 3);
  EXPECT_EQ(xfs.VerticalCode(16), 2);  // kept from what the XF showed
  EXPECT_EQ(xfs.UseCountOf(16), 1);

  // The same change again finds the entry and counts one more use.
  EXPECT_EQ(xfs.ChangeHorizontalCode(15, false, 3), 16);
  EXPECT_EQ(xfs.Count(), 17);
  EXPECT_EQ(xfs.UseCountOf(16), 2);

  // The cell's own XF set to the value it has: same index, nothing added.
  EXPECT_EQ(xfs.ChangeHorizontalCode(16, true, 3), 16);
  EXPECT_EQ(xfs.Count(), 17);
  EXPECT_EQ(xfs.UseCountOf(16), 2);

  // A real change of an own XF moves its use.
  const int32_t centred = xfs.ChangeHorizontalCode(16, true, 2);
  EXPECT_EQ(centred, 17);
  EXPECT_EQ(xfs.UseCountOf(16), 1);
  EXPECT_EQ(xfs.UseCountOf(17), 1);

  const int32_t dated = xfs.ChangeNumberFormat(17, true, 14);
  EXPECT_TRUE(xfs.IsDateFormat(dated));
  EXPECT_EQ(xfs.HorizontalCode(dated), 2);
  EXPECT_EQ(xfs.ReadKey(dated).substr(41, 2), u"05");
}

TEST(XFList, FontChangeGoesThroughTheFontList) {
  TXLSXFList xfs;
  const int32_t bold = xfs.ChangeFont(0, false, TXLSFontField::Bold, 1);
  EXPECT_EQ(xfs.Fonts().Count(), 5);  // the default key maps to 0, so a new entry
  EXPECT_EQ(xfs.FontOf(bold), 4);
  EXPECT_TRUE(xfs.FontInfo(bold).Bold);
  EXPECT_FALSE(xfs.FontInfo(15).Bold);
  // The same change finds both keys again.
  EXPECT_EQ(xfs.ChangeFont(0, false, TXLSFontField::Bold, 1), bold);
  EXPECT_EQ(xfs.Fonts().Count(), 5);

  const int32_t named = xfs.ChangeFontName(bold, true, u"Tahoma");
  EXPECT_EQ(xfs.FontInfo(named).Name, u"Tahoma");
  EXPECT_TRUE(xfs.FontInfo(named).Bold);
}

TEST(FontList, ReadsEveryField) {
  TXLSFontList fonts;
  fonts.SetAt(0, u"00C87FFF0000000000200Arial");
  fonts.SetAt(1, u"011800081101101002010Courier New");
  fonts.SetAt(2, u"0118000811011010020");  // the name and more cut off
  TXLSFontInfo a = fonts.Read(0);
  EXPECT_DOUBLE_EQ(a.Size, 10.0);
  EXPECT_EQ(a.ColorIndex, -4105);
  EXPECT_FALSE(a.Bold);
  EXPECT_EQ(a.Family, 2);
  EXPECT_EQ(a.Charset, 0);
  EXPECT_EQ(a.Name, u"Arial");

  TXLSFontInfo c = fonts.Read(1);
  EXPECT_DOUBLE_EQ(c.Size, 14.0);
  EXPECT_EQ(c.ColorIndex, 8);
  EXPECT_TRUE(c.Bold);
  EXPECT_TRUE(c.Italic);
  EXPECT_FALSE(c.Strikeout);
  EXPECT_TRUE(c.Outline);
  EXPECT_TRUE(c.Shadow);
  EXPECT_EQ(c.Underline, 1);
  EXPECT_FALSE(c.Subscript);
  EXPECT_FALSE(c.Superscript);
  EXPECT_EQ(c.Family, 0x20);
  EXPECT_EQ(c.Charset, 0x10);
  EXPECT_EQ(c.Name, u"Courier New");
  EXPECT_THROW(fonts.Read(2), XLSError);
  // A position without an entry reads the default Arial.
  EXPECT_EQ(fonts.Read(9).Name, u"Arial");
}

TEST(XFList, BorderReads) {
  struct Code {
    uint32_t code;
    int32_t style;
    int32_t weight;
  } codes[] = {
      {0, -4142, 2},  {1, 1, 2},       {2, 1, -4138},     {3, -4115, 2},  {4, -4118, 2},  {5, 1, 4},
      {6, -4119, 4},  {7, 1, 1},       {8, -4115, -4138}, {9, 4, 2},      {10, 4, -4138}, {11, 5, 2},
      {12, 5, -4138}, {13, 13, -4138}, {14, -4142, 2},    {15, -4142, 2},
  };
  for (const Code& c : codes) {
    EXPECT_EQ(BorderLineStyleOfCode(c.code), c.style) << c.code;
    EXPECT_EQ(BorderWeightOfCode(c.code), c.weight) << c.code;
  }
  EXPECT_EQ(BorderColorOfIndex(0), -4142);
  EXPECT_EQ(BorderColorOfIndex(64), -4105);
  EXPECT_EQ(BorderColorOfIndex(5), 5);
  EXPECT_EQ(BorderColorOfIndex(8), 1);
  EXPECT_EQ(BorderColorOfIndex(65), 58);

  // Left thin colour 8, right double colour 10, top dot colour 64, bottom
  // medium colour 12.
  const uint32_t w1 = 1u | (6u << 4) | (4u << 8) | (2u << 12) | (8u << 16) | (10u << 23);
  const uint32_t w2 = 64u | (12u << 7);
  TXLSXFList xfs;
  xfs.SetAt(16, XFKey(0, 0, 0, 0x20, 0x08, w1, w2));
  EXPECT_EQ(xfs.BorderLineStyle(16, bdLeft), 1);
  EXPECT_EQ(xfs.BorderColorIndex(16, bdLeft), 1);
  EXPECT_EQ(xfs.BorderLineStyle(16, bdRight), -4119);
  EXPECT_EQ(xfs.BorderWeight(16, bdRight), 4);
  EXPECT_EQ(xfs.BorderColorIndex(16, bdRight), 3);
  EXPECT_EQ(xfs.BorderLineStyle(16, bdTop), -4118);
  EXPECT_EQ(xfs.BorderColorIndex(16, bdTop), -4105);
  EXPECT_EQ(xfs.BorderWeight(16, bdBottom), -4138);
  EXPECT_EQ(xfs.BorderColorIndex(16, bdBottom), 5);
  // Without its own borders the XF shows XF 0's: none.
  xfs.SetAt(17, XFKey(0, 0, 0, 0x20, 0x00, w1, w2));
  EXPECT_EQ(xfs.BorderLineStyle(17, bdLeft), -4142);
}

}  // namespace
}  // namespace xls
