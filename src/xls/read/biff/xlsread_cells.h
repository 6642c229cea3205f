// The handlers of the records that make up nearly all of a sheet (shared
// strings, numbers, RK values, rows), inline so that the record loop runs
// them without a call of its own, and what every cell handler shares.
#pragma once

#include <cstdint>

#include "xls/read/biff/xlsread_reader.h"

namespace xls {

// The common header of every cell record: row, column, XF.
struct TCellHeader {
  uint16_t row = 0, col = 0, xf = 0;
};

inline bool ReadCellHeader(const TXLSRecordBody& body, TCellHeader& h) {
  return body.ReadU16(0, h.row) && body.ReadU16(2, h.col) && body.ReadU16(4, h.xf);
}

inline int Sheet(const TXLSReader& reader) { return reader.sheet_number; }

namespace handlers {

inline int LabelSst(TXLSReader& reader, const TXLSRecordBody& body) {
  TXLSFixedBody<10> f;
  if (!f.Check(body)) return rrOk;
  const uint32_t index = f.U32<6>();
  // A number the SST did not deliver still gives a text cell, empty.
  if (index >= reader.sst_strings.Count()) {
    reader.target.SetText(Sheet(reader), f.U16<0>(), f.U16<2>(), f.U16<4>(), std::u16string_view());
    return rrOk;
  }
  reader.target.SetSharedText(Sheet(reader), f.U16<0>(), f.U16<2>(), f.U16<4>(), index,
                              reader.sst_strings.Text(index));
  return rrOk;
}
inline int Number(TXLSReader& reader, const TXLSRecordBody& body) {
  TXLSFixedBody<14> f;
  if (!f.Check(body)) return rrOk;
  reader.target.SetNumber(Sheet(reader), f.U16<0>(), f.U16<2>(), f.U16<4>(), f.Double<6>());
  return rrOk;
}
inline int Rk(TXLSReader& reader, const TXLSRecordBody& body) {
  TXLSFixedBody<10> f;
  if (!f.Check(body)) return rrOk;
  reader.target.SetNumber(Sheet(reader), f.U16<0>(), f.U16<2>(), f.U16<4>(), DecodeRk(f.U32<6>()));
  return rrOk;
}
inline int MulRk(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t row = 0, first = 0;
  if (body.Length() < 6 || !body.ReadU16(0, row) || !body.ReadU16(2, first)) return rrOk;
  const size_t n = (body.Length() - 6) / 6;
  for (size_t i = 0; i < n; ++i) {
    uint16_t xf = 0;
    uint32_t rk = 0;
    body.ReadU16(4 + 6 * i, xf);
    body.ReadU32(6 + 6 * i, rk);
    const size_t col = first + i;
    if (col > MaxCol) break;  // past the sheet: nothing is stored
    reader.target.SetNumber(Sheet(reader), row, static_cast<uint16_t>(col), xf, DecodeRk(rk));
  }
  return rrOk;
}
inline int Row(TXLSReader& reader, const TXLSRecordBody& body) {
  TXLSFixedBody<16> f;
  if (!f.Check(body)) return rrOk;
  const uint16_t row = f.U16<0>();
  const uint16_t word = f.U16<6>();
  const uint32_t options = f.U32<12>();
  // Bit 15 of the height word marks the default height: the height is in
  // bits 0..14 and not custom.
  const bool custom = (word & 0x8000) == 0;
  const uint16_t height = custom ? word : static_cast<uint16_t>(word & 0x7FFF);
  const bool hidden = (options >> 5) & 1;
  const bool has_format = (options >> 7) & 1;
  const uint16_t xf = static_cast<uint16_t>((options >> 16) & 0x0FFF);
  reader.target.SetRowInfo(Sheet(reader), row, height, hidden, has_format, xf, custom);
  return rrOk;
}

}  // namespace handlers

}  // namespace xls
