// The shared string table: strings split across CONTINUE bodies, rich and
// extended strings, and tables that announce more than they hold.
#include <gtest/gtest.h>

#include "support/biff_builder.h"
#include "xls/base/text.h"
#include "xls/read/biff/xlsread_sst.h"

namespace {

using namespace biff_test;

// Decodes an SST given as its bodies (the first one without the 8-byte
// count header, which is added here).
std::vector<std::string> Decode(uint32_t total, const std::vector<Bytes>& bodies,
                                uint32_t* read_out = nullptr) {
  std::vector<Bytes> owned = bodies;
  Body head;
  head.U32(total).U32(total).Raw(owned[0]);
  owned[0] = head.bytes();
  std::vector<xls::TXLSRecordBody> views;
  xls::TXLSBlobArray group;
  for (const Bytes& b : owned) {
    views.emplace_back(b.data(), b.size());
  }
  for (size_t i = 0; i < owned.size(); ++i) group.Add(owned[i].empty() ? nullptr : &views[i]);
  xls::TXLSSstTable strings;
  uint32_t read = 0, announced = 0;
  xls::DecodeSst(group, strings, read, announced);
  EXPECT_EQ(announced, total);
  if (read_out) *read_out = read;
  std::vector<std::string> out;
  for (size_t i = 0; i < strings.Count(); ++i) out.push_back(xls::WideToUtf8(strings.Text(i)));
  return out;
}

using Texts = std::vector<std::string>;

TEST(SharedStrings, PlainStringsOfBothWidths) {
  Body b;
  b.Str16(u"abc", false).Str16(u"\u0416\u00E9", true).Str16(u"", false).Str16(u"\xE9", false);
  EXPECT_EQ(Decode(4, {b}), (Texts{"abc", "\xD0\x96\xC3\xA9", "", "\xC3\xA9"}));
}

TEST(SharedStrings, StringSplitFrom16BitTo8BitAcrossContinue) {
  Body first;
  first.U16(6).U8(1).Wide(u"\u0416\u0417");  // 2 of 6 characters, 16-bit
  Body second;
  second.U8(0).Ansi("abcd").Str16(u"next", false);  // the rest, 8-bit
  EXPECT_EQ(Decode(2, {first, second}), (Texts{"\u0416\u0417abcd", "next"}));
}

TEST(SharedStrings, StringSplitTwiceWithChangingWidths) {
  Body a, b, c;
  a.Str16(u"x", false).U16(5).U8(0).Ansi("ab");
  b.U8(1).Wide(u"\u00E9");
  c.U8(0).Ansi("yz");
  EXPECT_EQ(Decode(2, {a, b, c}), (Texts{"x", "ab\xC3\xA9yz"}));
}

TEST(SharedStrings, RichStringWhoseRunsCrossABoundary) {
  Body a, b;
  a.U16(4).U8(0x08).U16(3).Ansi("rich").U32(0x00010000).U16(2);  // runs: 4 + 2 bytes here
  b.U16(0).U32(0x00030002).Str16(u"after", false);               // 2 + 4 more, then a string
  EXPECT_EQ(Decode(2, {a, b}), (Texts{"rich", "after"}));
}

TEST(SharedStrings, ExtendedStringFollowedByMore) {
  Body a;
  a.U16(2).U8(0x04 | 0x01).U32(6).Wide(u"\u65E5\u672C").Raw(Bytes(6, 0xAB));
  a.U16(3).U8(0x0C).U16(1).U32(3).Ansi("two").U32(0).Raw(Bytes(3, 0xCD));
  a.Str16(u"three", false);
  EXPECT_EQ(Decode(3, {a}), (Texts{"\xE6\x97\xA5\xE6\x9C\xAC", "two", "three"}));
}

TEST(SharedStrings, ExtensionDataSpanningBodies) {
  Body a, b, c;
  a.U16(1).U8(0x04).U32(10).Ansi("e").Raw(Bytes(3));
  b.Raw(Bytes(4));
  c.Raw(Bytes(3)).Str16(u"last", false);
  EXPECT_EQ(Decode(2, {a, b, c}), (Texts{"e", "last"}));
}

TEST(SharedStrings, AnnouncedMoreThanPresent) {
  Body a;
  a.Str16(u"one", false).Str16(u"two", false);
  uint32_t read = 0;
  EXPECT_EQ(Decode(1000000, {a}, &read), (Texts{"one", "two"}));
  EXPECT_EQ(read, 2u);
}

TEST(SharedStrings, StringsBeyondTheAnnouncedCountAreIgnored) {
  Body a;
  a.Str16(u"one", false).Str16(u"two", false);
  EXPECT_EQ(Decode(1, {a}), (Texts{"one"}));
}

TEST(SharedStrings, HostileTablesEndWithoutReadingOutside) {
  struct Case {
    const char* name;
    std::vector<Bytes> bodies;
    Texts texts;
  } cases[] = {
      {"header cut by the boundary", {Body().Str16(u"a", false).U16(3), Body().U8(0).Ansi("xyz")}, {"a"}},
      {"characters past the last body", {Body().U16(100).U8(1).Wide(u"ab")}, {"ab"}},
      {"odd byte of a 16-bit split",
       {Body().U16(3).U8(1).Wide(u"a").U8(0x41), Body().U8(0).Ansi("bc")},
       {"abc"}},
      {"runs of 65535 past the end", {Body().U16(1).U8(0x08).U16(0xFFFF).Ansi("r")}, {"r"}},
      {"extension of 4 GB", {Body().U16(1).U8(0x04).U32(0xFFFFFFFF).Ansi("e").Str16(u"x", false)}, {"e"}},
      {"zero-length continue stops",
       {Body().U16(4).U8(0).Ansi("ab"), Bytes{}, Body().U8(0).Ansi("cd")},
       {"ab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(5, c.bodies), c.texts) << c.name;
}

TEST(SharedStrings, LabelSstReadsTheSplitTableThroughTheReader) {
  Body sst;
  sst.U32(2).U32(2).U16(5).U8(1).Wide(u"\u0416");
  Stream s;
  s.Bof(kBiff8, kGlobals).BoundSheet(u"A").Record(0xFC, sst);
  s.Record(0x3C, Body().U8(0).Ansi("bcde").Str16(u"second", false)).Eof();
  s.Bof(kBiff8, kWorksheet).LabelSst(0, 0, 15, 0).LabelSst(1, 0, 15, 1).Eof();
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 1);
  EXPECT_EQ(t.With("text "), (std::vector<std::string>{"text 1 0 0 15 \xD0\x96"
                                                       "bcde",
                                                       "text 1 1 0 15 second"}));
}

// A target that keeps the shared strings itself: the reader hands each
// one over as it is decoded (numbering goes on across a second SST record)
// and gives the cells only the number.
TEST(SharedStrings, ATargetThatKeepsTheStringsGetsThemOnceAndCellsByNumber) {
  struct Keeping : RecordingTarget {
    bool AddSharedString(uint32_t number, std::u16string_view text) override {
      calls.push_back("kept " + std::to_string(number) + " " + xls::WideToUtf8(text));
      return true;
    }
    void SetSharedText(int sheet, uint16_t row, uint16_t col, uint16_t, uint32_t number,
                       std::u16string_view text) override {
      calls.push_back("cell " + std::to_string(sheet) + " " + std::to_string(row) + " " +
                      std::to_string(col) + " #" + std::to_string(number) + " '" + xls::WideToUtf8(text) +
                      "'");
    }
  };
  Stream s;
  // The second record's count takes in the strings before it, as the
  // decoder goes on from where the first one stopped.
  s.Bof(kBiff8, kGlobals).BoundSheet(u"A").Sst({u"one", u"two"});
  s.Record(0xFC, Body().U32(3).U32(3).Str16(u"three", false)).Eof();
  s.Bof(kBiff8, kWorksheet).LabelSst(0, 0, 15, 1).LabelSst(1, 0, 15, 2).LabelSst(2, 0, 15, 3).Eof();
  Keeping t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 1);
  EXPECT_EQ(t.With("kept "), (std::vector<std::string>{"kept 0 one", "kept 1 two", "kept 2 three"}));
  // Number 3 was never decoded: an empty text of its own, as without a target that keeps.
  EXPECT_EQ(t.With("cell "), (std::vector<std::string>{"cell 1 0 0 #1 ''", "cell 1 1 0 #2 ''"}));
  EXPECT_EQ(t.With("text "), (std::vector<std::string>{"text 1 2 0 15 "}));
}

}  // namespace
