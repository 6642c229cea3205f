// Cell formats for the readers of .xlsx and .ods, in the model's own form:
// an XF key (the 43 hexadecimal characters of xlsxf.h) stored with
// IXLSReadTarget::SetXF, and number-format texts stored by id with
// SetNumberFormat. With both, the model's alignment reads, its date test
// and the number-format engine work on those cells exactly as on a .xls.
//
// How a reader uses them:
//  - every cell format of the file gets a position from kFirstReaderXF up
//    (SetXF(kFirstReaderXF + i, BuildCellXFKey(...))) and its cells carry
//    that position as their xf; positions 0..15 stand for style XFs and
//    the default cell format in the model, and a cell with xf 0 reads as
//    XF 15, so XF 15 should hold the file's default cell format as well;
//  - number formats keep the built-in ids 0..163 (General 0, "0.00" 2,
//    "d-mmm-yy" 15, ...: .xlsx numFmtId means the same); a format code of
//    the file's own goes under an id from 164 up (.xlsx numFmtId as
//    given; .ods: its data styles numbered from 164 in any order).
#pragma once

#include <cstdint>
#include <string>

namespace xls {

// The horizontal alignment codes of the key's alignment byte.
enum TXLSHorizontalCode : uint8_t {
  hcGeneral = 0,
  hcLeft = 1,
  hcCenter = 2,
  hcRight = 3,
  hcFill = 4,
  hcJustify = 5,
  hcCenterAcross = 6,
  hcDistributed = 7,
};

inline constexpr int kFirstReaderXF = 16;

// Appends `value` as `digits` upper-case hexadecimal digits: the unit every
// font and XF key is written in, by the .xls reader and the others alike.
void AppendKeyHex(std::u16string& key, uint32_t value, int digits);

// The key of a cell format with number format `format_id` and horizontal
// alignment `horizontal` (wrapped text when `wrap`); everything else as
// the default cell format (font 0, bottom aligned, no borders or fill,
// locked). Number format and alignment are the format's own, never taken
// from a style.
std::u16string BuildCellXFKey(uint16_t format_id, TXLSHorizontalCode horizontal, bool wrap = false);

}  // namespace xls
