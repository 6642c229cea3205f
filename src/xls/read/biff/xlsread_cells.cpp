// Handlers of the cell records and of the row and column properties.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "xls/base/text.h"
#include "xls/base/variant.h"
#include "xls/read/biff/xlsread_cells.h"

namespace xls {

float ColumnWidthChars(uint16_t w) {
  const double chars =
      w >= 438 ? RoundHalfEven((w - 182) / 256.0 * 100) / 100 : RoundHalfEven(w / 460.8 * 100) / 100;
  return static_cast<float>(chars);
}

TXLSStoredResult DecodeStoredResult(const TXLSRecordBody& body, bool& text_follows) {
  text_follows = false;
  TXLSStoredResult result;
  uint16_t marker = 0;
  uint8_t type = 0, value = 0;
  if (!body.ReadU16(12, marker) || !body.ReadU8(6, type) || !body.ReadU8(8, value)) return result;
  if (marker != 0xFFFF) {
    body.ReadDouble(6, result.number);
    // No program stores an infinity or a NaN; such bytes are no result.
    if (std::isfinite(result.number)) result.kind = TXLSStoredResult::kNumber;
    return result;
  }
  // After the marker: the kind of result in the first byte, a boolean's
  // value or an error's code in the third.
  switch (type) {
    case 0:
      text_follows = true;
      result.kind = TXLSStoredResult::kText;
      break;
    case 1:
      result.kind = TXLSStoredResult::kBoolean;
      result.code = value != 0 ? 1 : 0;
      break;
    case 2:
      result.kind = TXLSStoredResult::kError;
      result.code = value;
      break;
    case 3:
      result.kind = TXLSStoredResult::kText;  // an empty text
      break;
    default:
      break;
  }
  return result;
}

namespace handlers {

int Label(TXLSReader& reader, const TXLSRecordBody& body) {
  TCellHeader h;
  uint16_t count = 0;
  if (!ReadCellHeader(body, h) || !body.ReadU16(6, count)) return rrOk;
  std::u16string text;
  if (reader.Biff8()) {
    uint8_t options = 0;
    if (!body.ReadU8(8, options)) return rrOk;
    // Option byte 0 is 8-bit, 1 is 16-bit; anything else gives the empty text.
    if ((options == 0 || options == 1) && !body.ReadChars(9, count, options == 1, text)) return rrOk;
  } else if (!body.ReadAnsiChars(8, count, text, reader.TextCodePage())) {
    return rrOk;
  }
  reader.target.SetText(Sheet(reader), h.row, h.col, h.xf, text);
  return rrOk;
}

int RString(TXLSReader& reader, const TXLSRecordBody& body) {
  TCellHeader h;
  if (!ReadCellHeader(body, h)) return rrOk;
  size_t off = 6;
  std::u16string text;
  if (!body.ReadShortString(off, true, reader.Biff8(), text, reader.TextCodePage())) return rrOk;
  reader.target.SetText(Sheet(reader), h.row, h.col, h.xf, text);
  return rrOk;
}

int Blank(TXLSReader& reader, const TXLSRecordBody& body) {
  TCellHeader h;
  if (!ReadCellHeader(body, h)) return rrOk;
  reader.target.SetBlank(Sheet(reader), h.row, h.col, h.xf);
  return rrOk;
}

int MulBlank(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t row = 0, first = 0;
  if (body.Length() < 6 || !body.ReadU16(0, row) || !body.ReadU16(2, first)) return rrOk;
  const size_t n = (body.Length() - 6) / 2;
  for (size_t i = 0; i < n; ++i) {
    uint16_t xf = 0;
    body.ReadU16(4 + 2 * i, xf);
    const size_t col = first + i;
    if (col > MaxCol) break;
    reader.target.SetBlank(Sheet(reader), row, static_cast<uint16_t>(col), xf);
  }
  return rrOk;
}

int BoolErr(TXLSReader& reader, const TXLSRecordBody& body) {
  TCellHeader h;
  uint8_t value = 0, is_error = 0;
  // A record too short for its two bytes stores nothing.
  if (!ReadCellHeader(body, h) || !body.ReadU8(6, value) || !body.ReadU8(7, is_error)) return rrOk;
  if (is_error == 0) {
    reader.target.SetBoolean(Sheet(reader), h.row, h.col, h.xf, value != 0);
  } else if (!ErrorValueText(value).empty()) {
    reader.target.SetError(Sheet(reader), h.row, h.col, h.xf, value);
  } else {
    // No program writes another code: the cell keeps its format, no value.
    reader.target.SetBlank(Sheet(reader), h.row, h.col, h.xf);
  }
  return rrOk;
}

int Formula(TXLSReader& reader, const TXLSRecordBody& body) {
  TCellHeader h;
  if (!ReadCellHeader(body, h)) return rrOk;
  bool text_follows = false;
  const TXLSStoredResult result = DecodeStoredResult(body, text_follows);
  if (!text_follows) {
    reader.target.SetFormula(Sheet(reader), h.row, h.col, h.xf, body, 20, reader.biff_version, result);
    return rrOk;
  }
  // The text is in the STRING record that follows.
  TXLSReader::TPendingFormula& p = reader.pending_formula;
  p.active = true;
  p.row = h.row;
  p.col = h.col;
  p.xf = h.xf;
  p.body.assign(body.Data(), body.Data() + body.Length());
  return rrOk;
}

// The text of a STRING record and its CONTINUE records: a character count
// (16 bits), then (BIFF8) an option byte for the characters' width and the
// characters. A text too long for one record goes on in the next body,
// which in BIFF8 begins with an option byte of its own, so that each part
// has its own width. False when the bodies end before the count.
static bool StringRecordText(const TXLSBlobArray& group, bool biff8, const TXLSCodePage* code_page,
                             std::u16string& text) {
  const TXLSRecordBody* body = group.Body(0);
  uint16_t count = 0;
  if (body == nullptr || !body->ReadU16(0, count)) return false;
  size_t off = 2;
  text.clear();
  for (size_t pos = 0; text.size() < count;) {
    bool wide = false;
    if (biff8) {
      uint8_t options = 0;
      if (!body->ReadU8(off, options)) return false;
      wide = (options & 1) != 0;
      ++off;
    }
    const size_t width = wide ? 2 : 1;
    const size_t room = off <= body->Length() ? (body->Length() - off) / width : 0;
    const size_t take = std::min<size_t>(room, count - text.size());
    std::u16string part;
    if (!body->ReadChars(off, take, wide, part, code_page)) return false;
    text += part;
    if (text.size() >= count) break;
    // The rest is in the next body.
    do {
      body = group.Body(++pos);
    } while (body == nullptr && pos < group.Count());
    if (body == nullptr) return false;
    off = 0;
  }
  return true;
}

int String(TXLSReader& reader, const TXLSBlobArray& group) {
  if (!reader.pending_formula.active) return rrOk;  // a STRING of no formula
  std::u16string text;
  TXLSStoredResult result;
  // BIFF5: 8-bit characters in the file's code page, as in LABEL.
  if (StringRecordText(group, reader.Biff8(), reader.TextCodePage(), text)) {
    result.kind = TXLSStoredResult::kText;
    result.text = text;
  }
  reader.FlushPendingFormula(result);
  return rrOk;
}

int ShrFmla(TXLSReader& reader, const TXLSRecordBody& body) {
  // The area (rows 16-bit, columns 8-bit) in both layouts, two bytes not
  // read, then the token array's length at 8.
  uint16_t first_row = 0, last_row = 0;
  uint8_t first_col = 0, last_col = 0;
  if (!body.ReadU16(0, first_row) || !body.ReadU16(2, last_row) || !body.ReadU8(4, first_col) ||
      !body.ReadU8(5, last_col)) {
    return rrOk;
  }
  reader.target.SetSharedFormula(Sheet(reader), first_row, last_row, first_col, last_col, body, 8,
                                 reader.biff_version);
  return rrOk;
}

int MergedCells(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t count = 0;
  if (!body.ReadU16(0, count)) return rrOk;
  for (size_t i = 0; i < count; ++i) {
    uint16_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
    const size_t off = 2 + 8 * i;
    if (!body.ReadU16(off, r1) || !body.ReadU16(off + 2, r2) || !body.ReadU16(off + 4, c1) ||
        !body.ReadU16(off + 6, c2)) {
      break;  // a count larger than the body holds is cut to the areas present
    }
    reader.target.Merge(Sheet(reader), r1, r2, c1, c2);
  }
  return rrOk;
}

int ColInfo(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t first = 0, last = 0, width = 0, xf = 0, options = 0;
  if (!body.ReadU16(0, first) || !body.ReadU16(2, last) || !body.ReadU16(4, width) || !body.ReadU16(6, xf) ||
      !body.ReadU16(8, options)) {
    return rrOk;
  }
  // Columns past the sheet are ignored by the store, so the walk stops there.
  for (uint32_t c = first; c <= last && c <= MaxCol; ++c) {
    reader.target.SetColumnInfo(Sheet(reader), static_cast<uint16_t>(c), width, xf, options & 1);
  }
  return rrOk;
}

int DefColWidth(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t chars = 0;
  if (!body.ReadU16(0, chars)) return rrOk;
  const uint16_t w = static_cast<uint16_t>(uint32_t{chars} * 296u);  // modulo 65536
  reader.target.SetDefaultColumnWidth(Sheet(reader), ColumnWidthChars(w));
  return rrOk;
}

int StandardWidth(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t w = 0;
  if (!body.ReadU16(0, w)) return rrOk;
  reader.target.SetDefaultColumnWidth(Sheet(reader), ColumnWidthChars(w));
  return rrOk;
}

int DefaultRowHeight(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t twips = 0;
  if (!body.ReadU16(2, twips) || twips == 0) return rrOk;
  // Twips to points in steps of a quarter point.
  const float points = static_cast<float>(RoundHalfEven(twips / 5.0) / 4);
  reader.target.SetDefaultRowHeight(Sheet(reader), points);
  return rrOk;
}

}  // namespace handlers
}  // namespace xls
