// The board preview's text: the heading, the padded fields between bars, and
// what shows when no sheet is being sent.
#include "app/board.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using hollmere::DisplaySnapshot;
using hollmere::FormatBoard;
using Lines = std::vector<std::string>;

// Two sheets: the first with three lines that show each padding, a cut, an
// empty cell and characters that need converting; the second with none.
std::unique_ptr<DisplaySnapshot> TwoSheets() {
  auto s = std::make_unique<DisplaySnapshot>();
  s->SheetCount = 2;
  s->LineCount(1) = 3;
  s->DisplaySeconds(1) = 5;
  const struct {
    int line, column;
    const char* text;
    int32_t alignment;
  } cells[] = {
      {1, 1, "AB", hollmere::kAlignLeft},
      {1, 2, "AB", hollmere::kAlignCenter},
      {1, 3, "AB", hollmere::kAlignRight},
      {1, 4, "ABC", hollmere::kAlignGeneral},
      {2, 1, "LONGER TEXT", hollmere::kAlignLeft},
      {3, 1, "caf\xE9", hollmere::kAlignLeft},  // Windows-1252 e acute
      {3, 2, "a\tb\x7F", hollmere::kAlignLeft},
  };
  for (const auto& c : cells) {
    s->CellText(1, c.line, c.column) = c.text;
    s->CellAlignment(1, c.line, c.column) = c.alignment;
  }
  s->LineCount(2) = 0;
  return s;
}

TEST(Board, HeadingAndOneLinePerDisplayLine) {
  const auto s = TwoSheets();
  // Cells never written keep the snapshot's right alignment: an empty cell
  // is all spaces.
  EXPECT_EQ(FormatBoard(*s, 1, 5), (Lines{
                                       "sheet 1 of 2, 5 seconds left",
                                       "01 |AB    |  AB  |    AB|   ABC|",
                                       "02 |LONGER|      |      |      |",
                                       "03 |caf\u00e9  |a?b?  |      |      |",
                                   }));
  EXPECT_EQ(FormatBoard(*s, 2, 1), Lines{"sheet 2 of 2, 1 second left"});
  EXPECT_EQ(FormatBoard(*s, 2, -2), Lines{"sheet 2 of 2, -2 seconds left"});
}

TEST(Board, LineCountsAreBoundedAsTheSendBoundsThem) {
  auto s = TwoSheets();
  s->LineCount(1) = -3;
  EXPECT_EQ(FormatBoard(*s, 1, 0).size(), 1u);
  s->LineCount(1) = 500;
  const Lines board = FormatBoard(*s, 1, 0);
  ASSERT_EQ(board.size(), 1u + hollmere::kMaxLines);
  EXPECT_EQ(board.back(), "99 |      |      |      |      |");
}

TEST(Board, NoSheetBeingSent) {
  auto s = TwoSheets();
  for (int sheet : {0, -1, 3}) EXPECT_EQ(FormatBoard(*s, sheet, 4), Lines{"no sheet sent"}) << sheet;
  s->SheetCount = 0;
  EXPECT_EQ(FormatBoard(*s, 1, 4), Lines{"no sheet sent"});
  s->SheetCount = 300;  // left by a poll that failed on the count
  EXPECT_EQ(FormatBoard(*s, 1, 4), Lines{"no sheet sent"});
}

}  // namespace
