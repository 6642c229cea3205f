// The board as the display shows it after a sheet was sent, as lines of
// text: for the window's board preview and `xlsdump frames --board`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/snapshot.h"

namespace hollmere {

// The heading, then one line per display line of `sheet`:
//
//   sheet 1 of 3, 5 seconds left
//   01 |SCORES| HOME | AWAY | MIN  |
//
// Each line is its two-digit number and the four fields exactly as the send
// pads them (`field_width` characters each), between bars; lines 1 to the
// sheet's LineCount, at most 99, none for a count of 0 or less. A sheet
// outside 1..SheetCount (0: nothing sent since the last poll) gives the
// single line "no sheet sent". Texts are UTF-8, converted from the display's
// code page, with control characters shown as '?' so that a line never
// breaks or moves a terminal's cursor.
std::vector<std::string> FormatBoard(const DisplaySnapshot& snapshot, int sheet, int32_t seconds_left,
                                     int field_width = 6);

// The same board in parts, for a drawing of it: the heading ("sheet 1 of 3,
// 5 seconds left" or "no sheet sent") and each line's number and fields,
// each field exactly as the send pads it, in UTF-8 with control
// characters as '?'.
struct BoardLine {
  int number = 0;
  std::vector<std::string> fields;  // kColumns of them
};
struct Board {
  std::string heading;
  std::vector<BoardLine> lines;
};
Board MakeBoard(const DisplaySnapshot& snapshot, int sheet, int32_t seconds_left, int field_width = 6);

}  // namespace hollmere
