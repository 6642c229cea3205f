// Handlers of the workbook-globals records: sheets, fonts, cell formats,
// number formats, styles, palette, protection and 3-D sheet spans.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "xls/read/biff/xlsread_reader.h"
#include "xls/read/biff/xlsread_sst.h"
#include "xls/read/xf_key.h"

namespace xls {

namespace {

// The sheet a record of the current substream applies to: 0 for the
// workbook-globals, else the current worksheet.
int ProtectionOwner(const TXLSReader& reader) {
  return reader.substream == ssWorksheet ? reader.sheet_number : 0;
}

// The usual name of a built-in name's one-character code (0x06 is
// "Print_Area"); empty for a code that is none.
std::u16string BuiltinNameText(char16_t code) {
  static constexpr const char16_t* kNames[] = {
      u"Consolidate_Area", u"Auto_Open",       u"Auto_Close",   u"Extract",         u"Database",
      u"Criteria",         u"Print_Area",      u"Print_Titles", u"Recorder",        u"Data_Form",
      u"Auto_Activate",    u"Auto_Deactivate", u"Sheet_Title",  u"_FilterDatabase",
  };
  if (code >= std::size(kNames)) return {};
  return kNames[code];
}

}  // namespace

bool BuildFontKey(const TXLSRecordBody& body, bool biff8, std::u16string& key,
                  const TXLSCodePage* code_page) {
  uint16_t height = 0, attributes = 0, colour = 0, weight = 0, escapement = 0;
  uint8_t underline = 0, family = 0, charset = 0, length = 0;
  if (body.Length() < 15) return false;
  body.ReadU16(0, height);
  body.ReadU16(2, attributes);
  body.ReadU16(4, colour);
  body.ReadU16(6, weight);
  body.ReadU16(8, escapement);
  body.ReadU8(10, underline);
  body.ReadU8(11, family);
  body.ReadU8(12, charset);
  body.ReadU8(14, length);
  std::u16string name;
  if (!biff8) {
    if (body.Length() != 15u + length || !body.ReadAnsiChars(15, length, name, code_page)) return false;
  } else {
    uint8_t options = 0;
    if (!body.ReadU8(15, options)) return false;
    const bool wide = options == 1;
    const size_t bytes = wide ? 2u * length : length;
    if (body.Length() != 16 + bytes || !body.ReadChars(16, length, wide, name)) return false;
  }
  key.clear();
  AppendKeyHex(key, height, 4);
  AppendKeyHex(key, colour, 4);
  AppendKeyHex(key, weight > 400 ? 1 : 0, 1);
  AppendKeyHex(key, (attributes >> 1) & 1, 1);
  AppendKeyHex(key, (attributes >> 3) & 1, 1);
  AppendKeyHex(key, (attributes >> 4) & 1, 1);
  AppendKeyHex(key, (attributes >> 5) & 1, 1);
  AppendKeyHex(key, underline, 2);
  AppendKeyHex(key, (escapement >> 1) & 1, 1);
  AppendKeyHex(key, escapement & 1, 1);
  AppendKeyHex(key, family, 2);
  AppendKeyHex(key, charset, 2);
  key += name;
  return true;
}

bool BuildXFKey(const TXLSRecordBody& body, bool biff8, std::u16string& key) {
  if (body.Length() < (biff8 ? 20u : 16u)) return false;
  uint16_t font = 0, format = 0, type = 0;
  uint8_t align = 0;
  body.ReadU16(0, font);
  body.ReadU16(2, format);
  body.ReadU16(4, type);
  body.ReadU8(6, align);
  uint32_t rotation = 0, indent = 0, border1 = 0, border2 = 0, fill = 0, pattern = 0, used = 0;
  if (biff8) {
    uint8_t rot = 0, ind = 0, flags = 0;
    uint32_t b1 = 0, b2 = 0;
    uint16_t pat = 0;
    body.ReadU8(7, rot);
    body.ReadU8(8, ind);
    body.ReadU8(9, flags);
    body.ReadU32(10, b1);
    body.ReadU32(14, b2);
    body.ReadU16(18, pat);
    rotation = rot;
    indent = ind;
    border1 = b1;
    border2 = b2 & 0x3FFFFFF;
    fill = (b2 >> 26) & 0x3F;
    pattern = pat;
    used = (flags >> 2) & 0x3F;
  } else {
    uint8_t orient = 0;
    uint32_t d8 = 0;
    uint16_t w1 = 0, w2 = 0, w3 = 0;
    body.ReadU8(7, orient);
    body.ReadU32(8, d8);
    body.ReadU16(10, w1);
    body.ReadU16(12, w2);
    body.ReadU16(14, w3);
    static const uint8_t kRotation[4] = {0x00, 0xFF, 0x5A, 0xB4};
    rotation = kRotation[orient & 3];
    indent = 0;
    const uint32_t v1 = w1, v2 = w2, v3 = w3;
    border1 = ((v1 << 6) & 0x7000) | ((v2 << 8) & 0x0700) | ((v2 >> 3) & 7) | ((v2 >> 2) & 0x70) |
              ((v3 << 16) & 0x3FFF0000);
    border2 = ((v1 >> 2) & 0x3F80) | ((v2 >> 9) & 0x7F);
    fill = (d8 >> 16) & 0x3F;
    pattern = d8 & 0xFFFF;
    used = (orient >> 2) & 0x3F;
  }
  // Font index 4 does not exist in the file format: index 5 is the fifth
  // FONT record.
  const uint32_t font_position = font > 4 ? font - 1u : font;
  key.clear();
  AppendKeyHex(key, font_position, 4);
  AppendKeyHex(key, format, 4);
  AppendKeyHex(key, type & 7, 1);
  AppendKeyHex(key, type >> 4, 4);
  AppendKeyHex(key, align, 2);
  AppendKeyHex(key, rotation, 2);
  AppendKeyHex(key, indent, 2);
  AppendKeyHex(key, border1, 8);
  AppendKeyHex(key, border2, 8);
  AppendKeyHex(key, fill, 2);
  AppendKeyHex(key, pattern, 4);
  // The used-attribute flags as a value 0..3F: 1 number format, 2 font,
  // 4 alignment, 8 borders, 16 fill, 32 protection.
  AppendKeyHex(key, used, 2);
  return true;
}

namespace handlers {

int Protect(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t value = 0;
  if (body.ReadU16(0, value) && value == 1) reader.target.Protect(ProtectionOwner(reader));
  return rrOk;
}

int Password(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t verifier = 0;
  if (body.ReadU16(0, verifier)) reader.target.SetPasswordVerifier(ProtectionOwner(reader), verifier);
  return rrOk;
}

int ExternSheet(TXLSReader& reader, const TXLSRecordBody& body) {
  // BIFF5/BIFF7: one record per book or sheet referred to; the EXTERNNAMEs
  // after it are its names (an add-in's functions among them).
  if (!reader.Biff8()) {
    reader.target.AddExternBook();
    return rrOk;
  }
  uint16_t count = 0;
  if (!body.ReadU16(0, count)) return rrOk;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t supbook = 0, first = 0, last = 0;
    const size_t off = 2 + 6 * size_t{i};
    if (!body.ReadU16(off, supbook) || !body.ReadU16(off + 2, first) || !body.ReadU16(off + 4, last)) {
      break;  // only the entries inside the body
    }
    // Entries of this workbook's SUPBOOK are its sheets; other entries
    // still use up their number.
    if (supbook == reader.own_supbook) reader.target.RegisterExternSheet(int(i) + 1, first + 1, last + 1);
    reader.target.SetExternSheetBook(int(i), supbook);
  }
  return rrOk;
}

// SUPBOOK: this workbook's is the sheet count and the marker 0x0401; an
// add-in's is 1 and 0x3A01, another workbook's a count and its name.
int SupBook(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t marker = 0;
  if (!reader.own_supbook_seen && body.ReadU16(2, marker) && marker == 0x0401) {
    reader.own_supbook = reader.supbook_count;
    reader.own_supbook_seen = true;
  }
  if (reader.supbook_count < 0xFFFF) ++reader.supbook_count;
  reader.target.AddExternBook();
  return rrOk;
}

// EXTERNNAME: option flags, four bytes the names of add-ins and other
// workbooks do not use, then the name (8-bit count; BIFF8 an option byte
// for its width).
int ExternName(TXLSReader& reader, const TXLSRecordBody& body) {
  size_t off = 6;
  std::u16string name;
  if (!body.ReadShortString(off, false, reader.Biff8(), name, reader.TextCodePage())) name.clear();
  reader.target.AddExternName(name);  // an unreadable one still takes its place
  return rrOk;
}

// NAME: option flags (0x20: a built-in name, whose name is one character,
// its code), a shortcut key, the name's length, the formula's length, a
// word not used, the 1-based sheet of a sheet's own name (0: the
// workbook's), four lengths of texts after the formula; then the name
// (BIFF8 with an option byte for its width) and the formula's tokens.
int Name(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t options = 0, formula_length = 0, sheet = 0;
  uint8_t name_length = 0;
  if (!body.ReadU16(0, options) || !body.ReadU8(3, name_length) || !body.ReadU16(4, formula_length) ||
      !body.ReadU16(8, sheet)) {
    return rrOk;
  }
  size_t off = 14;
  std::u16string name;
  bool wide = false;
  if (reader.Biff8()) {
    uint8_t width = 0;
    if (!body.ReadU8(off, width)) return rrOk;
    wide = (width & 1) != 0;
    ++off;
  }
  if (!body.ReadChars(off, name_length, wide, name, reader.TextCodePage())) return rrOk;
  off += size_t{name_length} * (wide ? 2 : 1);
  const bool builtin = (options & 0x20) != 0;
  if (builtin) {
    const std::u16string usual = name.empty() ? std::u16string() : BuiltinNameText(name[0]);
    if (!usual.empty()) name = usual;
  }
  const size_t tokens = off <= body.Length() ? std::min<size_t>(formula_length, body.Length() - off) : 0;
  reader.target.AddDefinedName(name, sheet, builtin, body, off, tokens, reader.biff_version);
  return rrOk;
}

int Font(TXLSReader& reader, const TXLSRecordBody& body) {
  std::u16string key;
  const bool ok = BuildFontKey(body, reader.Biff8(), key, reader.TextCodePage());
  reader.target.SetFont(reader.font_count, ok ? &key : nullptr);
  ++reader.font_count;
  return ok ? rrOk : rrMalformed;
}

int Window1(TXLSReader& reader, const TXLSRecordBody& body) {
  if (body.Length() > 15) {
    body.ReadU16(10, reader.active_tab);
    body.ReadU16(12, reader.first_tab);
  }
  return rrOk;
}

int BoundSheet(TXLSReader& reader, const TXLSRecordBody& body) {
  uint32_t offset = 0;
  uint8_t type = 0;
  const bool has_offset = body.ReadU32(0, offset);
  // A sheet's substream follows the globals, so its offset lies past this
  // record, inside the stream and past the sheet listed before it.
  if (!has_offset || offset <= reader.record_offset || offset >= reader.stream_size ||
      (reader.last_listed_offset != 0 && offset <= reader.last_listed_offset)) {
    reader.sheet_list_consistent = false;
  }
  if (has_offset) reader.last_listed_offset = offset;
  if (!body.ReadU8(5, type) || type != 0) return rrOk;  // only worksheets get a sheet
  if (reader.target.SheetCount() >= kMaxWorksheets) return rrOk;
  size_t off = 6;
  std::u16string name;
  if (!body.ReadShortString(off, false, reader.Biff8(), name, reader.TextCodePage())) {
    // The sheets after it no longer match their entries in the list.
    reader.sheet_list_consistent = false;
    return rrOk;
  }
  reader.target.AddWorksheet(name);
  reader.sheet_offsets.push_back(offset);
  return rrOk;
}

int Palette(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t count = 0;
  if (!body.ReadU16(0, count)) return rrOk;
  for (int i = 0; i < count && i < 56; ++i) {
    uint32_t entry = 0;
    if (!body.ReadU32(2 + 4 * size_t(i), entry)) break;
    reader.target.SetPaletteColor(i + 1, entry & 0xFFFFFF);  // red, green, blue, unused
  }
  return rrOk;
}

int XF(TXLSReader& reader, const TXLSRecordBody& body) {
  // XF records are numbered by their order in the file; a record too short
  // for its layout stores nothing but keeps the numbering of the rest.
  std::u16string key;
  if (BuildXFKey(body, reader.Biff8(), key)) reader.target.SetXF(reader.xf_count, key);
  ++reader.xf_count;
  return rrOk;
}

int Sst(TXLSReader& reader, const TXLSBlobArray& group) {
  TXLSSstTable& strings = reader.sst_strings;
  const size_t first = strings.Count();
  DecodeSst(group, strings, reader.sst_read, reader.sst_total);
  // The target may keep the strings itself (the model hashes each into its
  // string store once); then the reader's copy goes before the cells come,
  // so that the texts are never held twice while the sheets are read.
  bool kept = true;
  for (size_t n = first; n < strings.Count(); ++n)
    kept = reader.target.AddSharedString(static_cast<uint32_t>(n), strings.Text(n)) && kept;
  if (kept) strings.DropTexts();
  return rrOk;
}

int Style(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t word = 0;
  if (!body.ReadU16(0, word)) return rrOk;
  const uint16_t xf = word & 0x0FFF;
  if (word & 0x8000) {
    uint8_t number = 0;
    if (body.ReadU8(2, number)) reader.target.AddBuiltInStyle(number, xf);
    return rrOk;
  }
  size_t off = 2;
  std::u16string name;
  const bool biff8 = reader.Biff8();
  if (body.ReadShortString(off, biff8, biff8, name, reader.TextCodePage()) && !name.empty()) {
    reader.target.AddNamedStyle(name, xf);
  }
  return rrOk;
}

int DateMode(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t value = 0;
  if (body.ReadU16(0, value)) reader.target.SetDateMode1904(value != 0);
  return rrOk;
}

int CodePage(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t value = 0;
  if (!body.ReadU16(0, value)) return rrOk;
  reader.code_page = value;
  // BIFF8 texts are 16-bit or Latin-1-compatible 8-bit whatever the code
  // page; BIFF5/BIFF7 texts are the code page's own bytes. The decoder is
  // made once, for every text of the read.
  reader.code_page_decoder = reader.Biff8() ? nullptr : TXLSCodePage::Open(value);
  reader.target.SetCodePage(value, reader.TextCodePage());
  return rrOk;
}

int Format(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t index = 0;
  if (!body.ReadU16(0, index)) return rrOk;
  size_t off = 2;
  std::u16string text;
  const bool biff8 = reader.Biff8();
  if (body.ReadShortString(off, biff8, biff8, text, reader.TextCodePage())) {
    reader.target.SetNumberFormat(index, text);
  }
  return rrOk;
}

}  // namespace handlers
}  // namespace xls
