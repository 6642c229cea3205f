/*
 * Turns a snapshot of what was sent to the display into readable text. MakeBoard checks the sheet
 * number, builds the heading and passes each cell through the send's own FormatField, then through
 * Printable; FormatBoard only joins that result into lines with bars.
 */
#include "app/board.h"

#include <algorithm>

#include "app/display_codepage.h"
#include "app/send.h"
#include "xls/base/text.h"

namespace hollmere {

namespace {

// Control bytes are replaced before the conversion, while one byte is still one character on the
// display, so the field keeps its width. An escape byte (0x1B) becomes '?'.
std::string Printable(std::string bytes, const DisplayCodePage& code_page) {
  for (char& c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return code_page.ToUtf8(bytes);
}

}  // namespace

Board MakeBoard(const DisplaySnapshot& snapshot, int sheet, int32_t seconds_left, int field_width) {
  Board board;
  if (!snapshot.HasSheets() || sheet < 1 || sheet > snapshot.SheetCount) {
    board.heading = "no sheet sent";
    return board;
  }
  board.heading = "sheet " + std::to_string(sheet) + " of " + std::to_string(snapshot.SheetCount) + ", " +
                  std::to_string(seconds_left) + (seconds_left == 1 ? " second" : " seconds") + " left";
  // A snapshot whose code page cannot be opened is still shown, read as Windows-1252.
  const DisplayCodePage code_page =
      DisplayCodePage::Open(snapshot.CodePage).value_or(DisplayCodePage::Windows1252());
  const int lines = std::min(snapshot.LineCount(sheet), kMaxLines);
  for (int line = 1; line <= lines; ++line) {
    BoardLine& l = board.lines.emplace_back();
    l.number = line;
    for (int column = 1; column <= kColumns; ++column) {
      // Padding comes first because field_width counts the display's bytes; in UTF-8 one of them
      // may take several.
      l.fields.push_back(Printable(FormatField(snapshot.CellText(sheet, line, column),
                                               snapshot.CellAlignment(sheet, line, column), field_width),
                                   code_page));
    }
  }
  return board;
}

std::vector<std::string> FormatBoard(const DisplaySnapshot& snapshot, int sheet, int32_t seconds_left,
                                     int field_width) {
  const Board board = MakeBoard(snapshot, sheet, seconds_left, field_width);
  std::vector<std::string> text{board.heading};
  for (const BoardLine& line : board.lines) {
    std::string t = (line.number < 10 ? "0" : "") + std::to_string(line.number) + " |";
    for (const std::string& field : line.fields) t += field + '|';
    text.push_back(std::move(t));
  }
  return text;
}

}  // namespace hollmere
