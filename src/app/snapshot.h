// The display snapshot: what the last poll read from the workbook, and what
// the scheduler and the send work from until the next poll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hollmere {

inline constexpr int kMaxSheets = 255;
inline constexpr int kMaxLines = 99;
inline constexpr int kColumns = 4;
// The characters of one display field, which every send pads or cuts a
// cell's text to.
inline constexpr int kFieldWidth = 6;

// Horizontal alignment codes of a cell, as the workbook model reports them.
inline constexpr int32_t kAlignGeneral = 1;
inline constexpr int32_t kAlignLeft = -4131;
inline constexpr int32_t kAlignCenter = -4108;
inline constexpr int32_t kAlignRight = -4152;

// Fixed-size tables, allocated once for the whole run (255 sheets x 99 lines
// x 4 columns); a poll overwrites cells in place and never allocates tables.
// Sheets, lines and columns are 1-based; an index outside the tables throws
// std::out_of_range, so a wrong count can never read or write past them.
class DisplaySnapshot {
 public:
  DisplaySnapshot();

  int32_t SheetCount = 0;   // sheets loaded by the last poll, 0 = none
  int32_t CodePage = 1252;  // the display code page the cell texts are in

  // The sheet's name in the workbook (UTF-8), for the log.
  std::string& SheetName(int sheet) { return names_.at(SheetIndex(sheet)); }
  int32_t& D1Value(int sheet) { return d1_.at(SheetIndex(sheet)); }
  int32_t& LineCount(int sheet) { return lines_.at(SheetIndex(sheet)); }
  int32_t& DisplaySeconds(int sheet) { return seconds_.at(SheetIndex(sheet)); }
  std::string& CellText(int sheet, int line, int column) { return text_.at(CellIndex(sheet, line, column)); }
  int32_t& CellAlignment(int sheet, int line, int column) {
    return align_.at(CellIndex(sheet, line, column));
  }

  const std::string& SheetName(int sheet) const { return names_.at(SheetIndex(sheet)); }
  int32_t D1Value(int sheet) const { return d1_.at(SheetIndex(sheet)); }
  int32_t LineCount(int sheet) const { return lines_.at(SheetIndex(sheet)); }
  int32_t DisplaySeconds(int sheet) const { return seconds_.at(SheetIndex(sheet)); }
  const std::string& CellText(int sheet, int line, int column) const {
    return text_.at(CellIndex(sheet, line, column));
  }
  int32_t CellAlignment(int sheet, int line, int column) const {
    return align_.at(CellIndex(sheet, line, column));
  }

  // True when SheetCount names sheets that the tables hold (1..255); a count
  // left above 255 by a failed poll counts as nothing loaded.
  bool HasSheets() const { return SheetCount >= 1 && SheetCount <= kMaxSheets; }

  // Exchanges the whole contents of two snapshots without copying a cell:
  // a poll fills a spare snapshot and swaps it in only when it succeeds.
  void Swap(DisplaySnapshot& other) noexcept;

 private:
  static size_t SheetIndex(int sheet);
  static size_t CellIndex(int sheet, int line, int column);

  std::vector<std::string> names_;
  std::vector<int32_t> d1_, lines_, seconds_;
  std::vector<std::string> text_;
  std::vector<int32_t> align_;
};

}  // namespace hollmere
