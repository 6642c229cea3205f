/*
 * Builds BIFF record streams in memory and writes down what the reader reports about them as lines
 * of text. A Body gathers the little-endian fields of one record, and a Stream puts the id and
 * length before it and appends it to the records so far. FormatTables and OneSheetBook join such
 * records into a workbook, ListSheetOffsets fills in the sheet positions, and Compound wraps the
 * finished stream in a compound file. ReadRecords runs the reader over a bare stream, and each
 * call it makes on the RecordingTarget adds one line in call order, with numbers in decimal.
 */
#include "support/biff_builder.h"

#include <cstdio>
#include <cstring>

#include "support/cfb_builder.h"
#include "xls/base/text.h"
#include "xls/read/biff/xlsread_reader.h"

namespace biff_test {

// Keeps the low 8 bits and drops the rest, so callers that need a range must check it themselves.
Body& Body::U8(uint32_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  return *this;
}
// Low byte first: 0x0809 is appended as 09 08. Bits above the sixteenth are lost.
Body& Body::U16(uint32_t v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
Body& Body::U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
Body& Body::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
}
// The bytes must not be this body's own, because inserting a vector's range into itself is
// undefined.
Body& Body::Raw(const Bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}
Body& Body::Ansi(const std::string& s) {
  for (unsigned char c : s) U8(c);
  return *this;
}
// Writes UTF-16 code units, so a character outside the basic plane takes two units, four bytes.
// Neither a length nor a terminator is added.
Body& Body::Wide(const std::u16string& s) {
  for (char16_t c : s) U16(c);
  return *this;
}
Body& Body::Zeros(size_t n) {
  bytes_.insert(bytes_.end(), n, 0);
  return *this;
}
// The count is in UTF-16 units, not bytes, and the flag byte after it tells one-byte from two-byte
// characters. "AB" gives 02 00 00 41 42 when narrow and 02 00 01 41 00 42 00 when wide. The narrow
// form needs text that converts to one byte per unit, or the count would not match the bytes.
Body& Body::Str16(const std::u16string& s, bool wide) {
  U16(static_cast<uint32_t>(s.size())).U8(wide ? 1 : 0);
  return wide ? Wide(s) : Ansi(xls::WideToAnsi(s));
}
// As Str16 but with a one-byte count, so the text must stay within 255 units: 256 would be written
// as 0.
Body& Body::Str8(const std::u16string& s, bool wide) {
  U8(static_cast<uint32_t>(s.size())).U8(wide ? 1 : 0);
  return wide ? Wide(s) : Ansi(xls::WideToAnsi(s));
}

// The length field has 16 bits and a long body is not split into CONTINUE records, so the caller
// must keep the body within what one record may hold.
Stream& Stream::Record(uint16_t id, const Bytes& body) {
  return RawRecord(id, static_cast<uint16_t>(body.size()), body);
}
// The announced length is written as given and need not match the body, so a header can promise
// more or fewer bytes than follow.
Stream& Stream::RawRecord(uint16_t id, uint16_t length, const Bytes& body) {
  Body h;
  h.U16(id).U16(length);
  RawBytes(h.bytes());
  return RawBytes(body);
}
Stream& Stream::RawBytes(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}
// BIFF8 has a 16-byte body and the other versions stop after the first 8 bytes.
Stream& Stream::Bof(uint16_t version, uint16_t type) {
  Body b;
  b.U16(version).U16(type).U16(0x0DBB).U16(0x07CC);
  if (version == kBiff8) b.U32(0).U32(0x0006);
  return Record(0x0809, b);
}
Stream& Stream::Eof() { return Record(0x000A, {}); }
// The first four bytes are the position of the sheet's BOF. They stay zero here until
// ListSheetOffsets fills them in.
Stream& Stream::BoundSheet(const std::u16string& name, uint8_t type, bool biff8) {
  Body b;
  b.U32(0).U8(0).U8(type);
  if (biff8) {
    b.Str8(name, false);
  } else {
    // The older form has no flag byte between the count and the name.
    b.U8(static_cast<uint32_t>(name.size())).Ansi(xls::WideToAnsi(name));
  }
  return Record(0x0085, b);
}
Stream& Stream::Number(uint16_t row, uint16_t col, uint16_t xf, double v) {
  return Record(0x0203, Body().U16(row).U16(col).U16(xf).F64(v));
}
// Takes the value already encoded: bit 0 means divided by 100 and bit 1 means an integer in the
// upper 30 bits, so 5 is passed as 5 << 2 | 2 = 22.
Stream& Stream::Rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk) {
  return Record(0x027E, Body().U16(row).U16(col).U16(xf).U32(rk));
}
Stream& Stream::LabelSst(uint16_t row, uint16_t col, uint16_t xf, uint32_t index) {
  return Record(0x00FD, Body().U16(row).U16(col).U16(xf).U32(index));
}
Stream& Stream::Blank(uint16_t row, uint16_t col, uint16_t xf) {
  return Record(0x0201, Body().U16(row).U16(col).U16(xf));
}
// The total and the unique count are both the number of strings given, however many cells refer to
// them. LabelSst indexes count from 0 in this order.
Stream& Stream::Sst(const std::vector<std::u16string>& strings) {
  Body b;
  b.U32(static_cast<uint32_t>(strings.size())).U32(static_cast<uint32_t>(strings.size()));
  for (const auto& s : strings) b.Str16(s, false);
  return Record(0x00FC, b);
}

namespace {

// A BIFF8 XF body: font 0, the number format, parent 0, the alignment byte,
// used flags for the number format and the alignment.
Body CellXf(uint16_t format, uint8_t align) {
  // These 20 bytes have the alignment at index 6 and the used flags, 0x14, at index 9.
  // FormatTables picks them out by those positions for BIFF5, so the two must change together.
  Body b;
  b.U16(0).U16(format).U16(0x0001).U8(align).U8(0).U8(0).U8((1 | 4) << 2).U32(0).U32(0).U16(0x20C0);
  return b;
}

}  // namespace

Stream FormatTables(uint16_t version) {
  Stream s;
  Body font;
  font.U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(2).U8(0).U8(0).U8(5);
  // BIFF8 puts a flag byte between the name's length, the 5 above, and its characters.
  if (version == kBiff8) font.U8(0);
  font.Ansi("Arial");
  for (int i = 0; i < 4; ++i) s.Record(0x31, font);
  const auto xf = [&](const Body& b8) {
    if (version == kBiff8) {
      s.Record(0xE0, b8);
    } else {
      // BIFF5: the same fields in 16 bytes (no rotation byte of its own).
      const Bytes& b = b8.bytes();
      Body b5;
      // Bytes 0 to 6 run from the font to the alignment and b[9] holds the used flags: 7 + 1 + 8
      // zeros make the 16 bytes.
      b5.Raw(Bytes(b.begin(), b.begin() + 7)).U8(b[9]).Zeros(8);
      s.Record(0xE0, b5);
    }
  };
  // Cells refer to an XF by its position, so these 15 style formats must come first for the cell
  // formats to start at 15.
  for (int i = 0; i < 15; ++i) {
    Body style;
    style.U16(0).U16(0).U16(0xFFF5).U8(0x20).U8(0).U8(0).U8(0).U32(0).U32(0).U16(0x20C0);
    xf(style);
  }
  xf(CellXf(0, 0x20));   // 15: the default cell format
  xf(CellXf(14, 0x20));  // 16: m/d/yy
  xf(CellXf(0, 0x23));   // 17: right-aligned
  return s;
}

// The cell records go between the sheet's BOF and EOF unchanged, so they must not bring their own.
// The sheet's listed position stays 0 unless the result goes through ListSheetOffsets.
Bytes OneSheetBook(const Stream& cells, const std::u16string& sheet) {
  Stream s;
  s.Bof(kBiff8, kGlobals).RawBytes(FormatTables().bytes()).BoundSheet(sheet).Eof();
  s.Bof(kBiff8, kWorksheet).RawBytes(cells.bytes()).Eof();
  return s.bytes();
}

// Works on its own copy of the stream. With a 20-byte globals BOF, a BOUNDSHEET named "A" (13
// bytes) and an EOF (4 bytes), the sheet's BOF is at 37, so the bytes from 24 on become 25 00 00
// 00.
Bytes ListSheetOffsets(Bytes stream) {
  const auto u16 = [&](size_t at) { return static_cast<uint16_t>(stream[at] | stream[at + 1] << 8); };
  std::vector<size_t> listed;  // where each BOUNDSHEET's body begins
  std::vector<uint32_t> begins;
  int depth = 0;
  bool globals_done = false;
  // Steps over the header and the body, at least 4 bytes a time, and ends when no whole header is
  // left or a length leads past the end.
  for (size_t at = 0; at + 4 <= stream.size(); at += 4 + u16(at + 2)) {
    const uint16_t id = u16(at);
    if (!globals_done && id == 0x0085) listed.push_back(at + 4);
    // The depth must be tested before globals_done, since its increment has to happen for each
    // BOF, including the globals' own. A BOF nested inside a sheet, such as a chart's, raises the
    // depth but is not taken for a sheet.
    if (id == 0x0809 && depth++ == 0 && globals_done) begins.push_back(static_cast<uint32_t>(at));
    // A stray EOF cannot take the depth below zero. The first return to zero closes the globals.
    if (id == 0x000A && depth > 0 && --depth == 0) globals_done = true;
  }
  // Pairs the two lists by order, the first BOUNDSHEET with the first sheet. Entries without a
  // partner keep their bytes.
  for (size_t i = 0; i < listed.size() && i < begins.size(); ++i) {
    for (int b = 0; b < 4; ++b) stream[listed[i] + b] = static_cast<uint8_t>(begins[i] >> (8 * b));
  }
  return stream;
}

// Sheet positions count from the start of the stream, not of the file, so ListSheetOffsets has to
// run before this wrapping.
Bytes Compound(const Bytes& stream, const std::u16string& stream_name) {
  cfb_test::CfbBuilder b;
  b.AddStream(cfb_test::CfbBuilder::kRoot, stream_name, stream);
  return b.Build().bytes;
}

int ReadRecords(const Bytes& stream, RecordingTarget& target) {
  xls::TXLSReader reader(target);
  return reader.ReadStream(stream.data(), stream.size());
}

// Finds the shortest text that parses back to the same double and has no exponent. 100 is "1e+02"
// at precisions 1 and 2, so it is taken at 3 as "100". If no precision will do, the 17-digit text
// is returned, as for 1e20, which stays "1e+20", or for NaN, which equals nothing.
std::string Num(double v) {
  char buf[40];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v && !std::strchr(buf, 'e')) break;
  }
  return buf;
}

std::string NumF(float v) {
  char buf[40];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, double(v));
    // Compares as float: 0.1f widened to double is not 0.1, but "0.1" parsed as a float gives the
    // same value back.
    if (std::strtof(buf, nullptr) == v && !std::strchr(buf, 'e')) break;
  }
  return buf;
}

namespace {
std::string U8(std::u16string_view s) { return xls::WideToUtf8(s); }
// Widening to long long makes a uint8_t print as a number rather than a character, and a bool as 0
// or 1.
std::string I(long long v) { return std::to_string(v); }
}  // namespace

// Compares text, not fields, so "number 0 1" also finds "number 0 10 ...". End the prefix with a
// space to match a whole field. An empty prefix returns each call.
std::vector<std::string> RecordingTarget::With(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

void RecordingTarget::AddWorksheet(const std::u16string& name) {
  ++sheets;
  Log("sheet " + U8(name));
}
// A null key is logged as "<default>".
void RecordingTarget::SetFont(int position, const std::u16string* key) {
  Log("font " + I(position) + " " + (key ? U8(*key) : "<default>"));
}
void RecordingTarget::SetXF(int position, const std::u16string& key) {
  Log("xf " + I(position) + " " + U8(key));
}
void RecordingTarget::SetNumberFormat(uint16_t index, const std::u16string& text) {
  Log("format " + I(index) + " " + U8(text));
}
void RecordingTarget::AddBuiltInStyle(uint8_t number, uint16_t xf) {
  Log("style " + I(number) + " " + I(xf));
}
void RecordingTarget::AddNamedStyle(const std::u16string& name, uint16_t xf) {
  Log("namedstyle " + U8(name) + " " + I(xf));
}
void RecordingTarget::SetPaletteColor(int index, uint32_t colour) {
  Log("palette " + I(index) + " " + I(colour));
}
void RecordingTarget::Protect(int sheet) { Log("protect " + I(sheet)); }
void RecordingTarget::SetPasswordVerifier(int sheet, uint16_t verifier) {
  Log("password " + I(sheet) + " " + I(verifier));
}
void RecordingTarget::RegisterExternSheet(int number, int first, int last) {
  Log("extern " + I(number) + " " + I(first) + " " + I(last));
}
void RecordingTarget::SetFirstVisibleTab(uint16_t tab) { Log("firsttab " + I(tab)); }
void RecordingTarget::ActivateSheet(int sheet) { Log("activate " + I(sheet)); }
void RecordingTarget::SetDateMode1904(bool on) { Log("datemode1904 " + I(on)); }
// A null decoder is logged as " 1252", whatever number the code page has.
void RecordingTarget::SetCodePage(uint16_t code_page, const xls::TXLSCodePage* decoder) {
  Log("codepage " + I(code_page) + (decoder ? " decoded" : " 1252"));
}
// The cell lines share the order sheet, row, column, XF, value: "number 0 2 1 15 3.5".
void RecordingTarget::SetNumber(int sheet, uint16_t row, uint16_t col, uint16_t xf, double value) {
  Log("number " + I(sheet) + " " + I(row) + " " + I(col) + " " + I(xf) + " " + Num(value));
}
void RecordingTarget::SetText(int sheet, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text) {
  Log("text " + I(sheet) + " " + I(row) + " " + I(col) + " " + I(xf) + " " + U8(text));
}
void RecordingTarget::SetBlank(int sheet, uint16_t row, uint16_t col, uint16_t xf) {
  Log("blank " + I(sheet) + " " + I(row) + " " + I(col) + " " + I(xf));
}
// Logs the cell's value as a word, unlike the flags in other lines, which are 0 or 1.
void RecordingTarget::SetBoolean(int sheet, uint16_t row, uint16_t col, uint16_t xf, bool value) {
  Log("bool " + I(sheet) + " " + I(row) + " " + I(col) + " " + I(xf) + " " + (value ? "true" : "false"));
}
void RecordingTarget::SetError(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint8_t code) {
  Log("error " + I(sheet) + " " + I(row) + " " + I(col) + " " + I(xf) + " " + I(code));
}
// The tokens themselves are not logged, just the body's length, where the tokens start and the
// stored result, so two formulas of equal length and result look alike here.
void RecordingTarget::SetFormula(int sheet, uint16_t row, uint16_t col, uint16_t xf,
                                 const xls::TXLSRecordBody& body, size_t tokens_offset, uint16_t biff_version,
                                 const xls::TXLSStoredResult& result) {
  std::string stored;
  switch (result.kind) {
    case xls::TXLSStoredResult::kNone:
      stored = "none";
      break;
    case xls::TXLSStoredResult::kNumber:
      stored = "n " + Num(result.number);
      break;
    case xls::TXLSStoredResult::kText:
      stored = "s " + U8(result.text);
      break;
    // Booleans and errors both come in the code field, and the letter tells them apart: "b 1" is
    // true, "e 7" is error code 7.
    case xls::TXLSStoredResult::kBoolean:
      stored = "b " + I(result.code);
      break;
    case xls::TXLSStoredResult::kError:
      stored = "e " + I(result.code);
      break;
  }
  Log("formula " + I(sheet) + " " + I(row) + " " + I(col) + " " + I(xf) + " len " + I(body.Length()) +
      " at " + I(tokens_offset) + " v " + I(biff_version) + " = " + stored);
}
void RecordingTarget::SetSharedFormula(int sheet, uint16_t first_row, uint16_t last_row, uint8_t first_col,
                                       uint8_t last_col, const xls::TXLSRecordBody& body,
                                       size_t tokens_offset, uint16_t biff_version) {
  Log("shared " + I(sheet) + " " + I(first_row) + " " + I(last_row) + " " + I(first_col) + " " + I(last_col) +
      " len " + I(body.Length()) + " at " + I(tokens_offset) + " v " + I(biff_version));
}
// Lists both rows before both columns, while Select goes corner by corner: rows 1 to 3 and columns
// 1 to 2 read "1 3 1 2" here and "1 1 3 2" there.
void RecordingTarget::Merge(int sheet, uint16_t first_row, uint16_t last_row, uint16_t first_col,
                            uint16_t last_col) {
  Log("merge " + I(sheet) + " " + I(first_row) + " " + I(last_row) + " " + I(first_col) + " " + I(last_col));
}
// The XF number is logged even when has_format is false.
void RecordingTarget::SetRowInfo(int sheet, uint16_t row, uint16_t height, bool hidden, bool has_format,
                                 uint16_t xf, bool custom_height) {
  Log("row " + I(sheet) + " " + I(row) + " h " + I(height) + " hidden " + I(hidden) + " fmt " +
      I(has_format) + " xf " + I(xf) + " custom " + I(custom_height));
}
void RecordingTarget::SetColumnInfo(int sheet, uint16_t col, uint16_t width, uint16_t xf, bool hidden) {
  Log("col " + I(sheet) + " " + I(col) + " w " + I(width) + " xf " + I(xf) + " hidden " + I(hidden));
}
void RecordingTarget::SetDefaultRowHeight(int sheet, float points) {
  Log("defrow " + I(sheet) + " " + NumF(points));
}
void RecordingTarget::SetDefaultColumnWidth(int sheet, float characters) {
  Log("defcol " + I(sheet) + " " + NumF(characters));
}
// The brackets keep empty parts visible: a centred title alone reads "[][Title][]".
void RecordingTarget::SetHeader(int sheet, const std::u16string& left, const std::u16string& centre,
                                const std::u16string& right) {
  Log("header " + I(sheet) + " [" + U8(left) + "][" + U8(centre) + "][" + U8(right) + "]");
}
void RecordingTarget::SetFooter(int sheet, const std::u16string& left, const std::u16string& centre,
                                const std::u16string& right) {
  Log("footer " + I(sheet) + " [" + U8(left) + "][" + U8(centre) + "][" + U8(right) + "]");
}
// The margin is logged as its enum number, so reordering TMargin changes the expected lines. The
// same holds for TPrintFlag below.
void RecordingTarget::SetMargin(int sheet, xls::TMargin which, double inches) {
  Log("margin " + I(sheet) + " " + I(static_cast<int>(which)) + " " + Num(inches));
}
void RecordingTarget::SetPrintFlag(int sheet, xls::TPrintFlag which, bool on) {
  Log("print " + I(sheet) + " " + I(static_cast<int>(which)) + " " + I(on));
}
void RecordingTarget::SetPageSetup(int sheet, const xls::TXLSSetupValues& s) {
  Log("setup " + I(sheet) + " paper " + I(s.paper_size) + " scale " + I(s.scale) + " fit " + I(s.fit_wide) +
      "x" + I(s.fit_tall) + " orient " + I(s.orientation) + " margins " + Num(s.header_margin) + "/" +
      Num(s.footer_margin) + " zoomflag " + I(s.zoom_flag));
}
void RecordingTarget::SetZoom(int sheet, int32_t percent) { Log("zoom " + I(sheet) + " " + I(percent)); }
void RecordingTarget::SetWindow(int sheet, bool show_gridlines, bool selected, int32_t first_row,
                                int32_t first_col) {
  Log("window " + I(sheet) + " grid " + I(show_gridlines) + " sel " + I(selected) + " " + I(first_row) + " " +
      I(first_col));
}
void RecordingTarget::FreezePanes(int sheet, uint16_t rows, uint16_t cols, uint16_t top_row,
                                  uint16_t left_col) {
  Log("freeze " + I(sheet) + " " + I(rows) + " " + I(cols) + " " + I(top_row) + " " + I(left_col));
}
// x comes before y, but the row comes before the column.
void RecordingTarget::SplitPanes(int sheet, float x, float y, uint16_t top_row, uint16_t left_col) {
  Log("split " + I(sheet) + " " + NumF(x) + " " + NumF(y) + " " + I(top_row) + " " + I(left_col));
}
void RecordingTarget::Select(int sheet, int32_t first_row, int32_t first_col, int32_t last_row,
                             int32_t last_col) {
  Log("select " + I(sheet) + " " + I(first_row) + " " + I(first_col) + " " + I(last_row) + " " + I(last_col));
}
void RecordingTarget::AddHorizontalPageBreak(int sheet, int32_t row) {
  Log("hbreak " + I(sheet) + " " + I(row));
}
void RecordingTarget::AddVerticalPageBreak(int sheet, int32_t col) {
  Log("vbreak " + I(sheet) + " " + I(col));
}
void RecordingTarget::AddComment(int sheet, uint16_t row, uint16_t col, const std::u16string& text) {
  Log("comment " + I(sheet) + " " + I(row) + " " + I(col) + " " + U8(text));
}
// Logs the length of the raw body, not the link's target.
void RecordingTarget::AddHyperlink(int sheet, const xls::TXLSRecordBody& body) {
  Log("hlink " + I(sheet) + " " + I(body.Length()));
}
void RecordingTarget::AddHyperlinkTooltip(int sheet, const xls::TXLSRecordBody& body) {
  Log("tooltip " + I(sheet) + " " + I(body.Length()));
}

}  // namespace biff_test
