#include "app/board.h"

#include <algorithm>

#include "app/display_codepage.h"
#include "app/send.h"
#include "xls/base/text.h"

namespace hollmere {

namespace {

std::string Printable(std::string bytes, const DisplayCodePage& code_page) {
  for (char& c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return code_page.ToUtf8(bytes);
}

}  // namespace

std::vector<std::string> FormatBoard(const DisplaySnapshot& snapshot, int sheet, int32_t seconds_left,
                                     int field_width) {
  if (!snapshot.HasSheets() || sheet < 1 || sheet > snapshot.SheetCount) return {"no sheet sent"};
  std::vector<std::string> board;
  board.push_back("sheet " + std::to_string(sheet) + " of " + std::to_string(snapshot.SheetCount) + ", " +
                  std::to_string(seconds_left) + (seconds_left == 1 ? " second" : " seconds") + " left");
  const DisplayCodePage code_page =
      DisplayCodePage::Open(snapshot.CodePage).value_or(DisplayCodePage::Windows1252());
  const int lines = std::min(snapshot.LineCount(sheet), kMaxLines);
  for (int line = 1; line <= lines; ++line) {
    std::string text = (line < 10 ? "0" : "") + std::to_string(line) + " |";
    for (int column = 1; column <= kColumns; ++column) {
      text += Printable(FormatField(snapshot.CellText(sheet, line, column),
                                    snapshot.CellAlignment(sheet, line, column), field_width),
                        code_page);
      text += '|';
    }
    board.push_back(std::move(text));
  }
  return board;
}

}  // namespace hollmere
