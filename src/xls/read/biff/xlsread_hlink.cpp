// Decoding of hyperlink records (HLINK and HLINKTOOLTIP) into plain fields.
#include <cstring>

#include "xls/base/bytes.h"
#include "xls/base/text.h"
#include "xls/read/biff/xlsread_reader.h"

namespace xls {

namespace {

// Flag bits in an HLINK body. They say which optional parts are present, not their order:
// DecodeHyperlink fixes that, so flags 0x19 mean display name, then moniker, then location.
constexpr uint32_t kHasMoniker = 0x01;
constexpr uint32_t kHasLocation = 0x08;
constexpr uint32_t kHasDisplayName = 0x10;
constexpr uint32_t kHasFrameName = 0x80;
// Looked at only together with kHasMoniker; the address is then a counted string with no class id
// in front.
constexpr uint32_t kMonikerSavedAsString = 0x100;

const uint8_t kUrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// UTF-16 code units up to the first zero (or the end).
std::u16string WideUntilZero(const uint8_t* p, size_t bytes) {
  std::u16string s;
  // An odd last byte is ignored: 5 bytes give at most 2 characters.
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const char16_t c = LoadUtf16(p + i);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

// A character count (terminating zero included), then UTF-16 characters.
bool ReadCountedString(ByteReader& r, std::u16string& out) {
  uint32_t count = 0;
  const uint8_t* p = nullptr;
  // Dividing what remains, rather than doubling the count, keeps a huge count from overflowing
  // before it is rejected.
  if (!r.U32(count) || count > r.Remaining() / 2 || !r.Bytes(size_t{count} * 2, p)) return false;
  out = WideUntilZero(p, size_t{count} * 2);
  return true;
}

bool ReadFileMoniker(ByteReader& r, std::u16string& out) {
  uint16_t up_levels = 0;
  uint32_t ansi_length = 0;
  const uint8_t* ansi = nullptr;
  if (!r.U16(up_levels) || !r.U32(ansi_length) || !r.Bytes(ansi_length, ansi)) return false;
  size_t n = 0;
  while (n < ansi_length && ansi[n] != 0) ++n;
  std::u16string path = AnsiToWide(std::string_view(reinterpret_cast<const char*>(ansi), n));
  // The Unicode form of the path, when present, replaces the 8-bit one.
  uint32_t unicode_size = 0;
  // This part is optional: if it is missing or cut short, the 8-bit path stands and the call still
  // succeeds. The 6 bytes are the length field and the 2 bytes skipped after it.
  if (r.Skip(2 + 2 + 16 + 4) && r.U32(unicode_size) && unicode_size >= 6) {
    uint32_t bytes = 0;
    const uint8_t* p = nullptr;
    if (r.U32(bytes) && r.Skip(2) && r.Bytes(bytes, p)) path = WideUntilZero(p, bytes);
  }
  out.clear();
  // Two levels and "a.xls" give "..\..\a.xls". The cap holds the prefix to 3,072 characters,
  // whatever the record claims.
  for (uint16_t i = 0; i < up_levels && i < 1024; ++i) out += u"..\\";
  out += path;
  return true;
}

// An unknown class id gives no length to skip by, so the parts after it cannot be found and the
// whole record fails.
bool ReadMoniker(ByteReader& r, std::u16string& out) {
  const uint8_t* clsid = nullptr;
  if (!r.Bytes(16, clsid)) return false;
  if (std::memcmp(clsid, kUrlMoniker, 16) == 0) {
    uint32_t bytes = 0;
    const uint8_t* p = nullptr;
    if (!r.U32(bytes) || !r.Bytes(bytes, p)) return false;
    // The reader has moved past all the bytes, even those behind the zero, so the location is read
    // from the right place.
    out = WideUntilZero(p, bytes);
    return true;
  }
  if (std::memcmp(clsid, kFileMoniker, 16) == 0) return ReadFileMoniker(r, out);
  return false;  // other monikers are not kept
}

// Both rows come before both columns; `out` is untouched unless all four are read.
bool ReadArea(ByteReader& r, TXLSHyperlinkFields& out) {
  uint16_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
  if (!r.U16(r1) || !r.U16(r2) || !r.U16(c1) || !r.U16(c2)) return false;
  out.first_row = r1;
  out.last_row = r2;
  out.first_col = c1;
  out.last_col = c2;
  return true;
}

}  // namespace

// On false, `out` may already hold the area and some texts.
bool DecodeHyperlink(const TXLSRecordBody& body, TXLSHyperlinkFields& out) {
  ByteReader r = body.Reader();
  uint32_t version = 0, flags = 0;
  if (!ReadArea(r, out) || !r.Skip(16) || !r.U32(version) || !r.U32(flags)) return false;
  std::u16string frame;
  if ((flags & kHasDisplayName) && !ReadCountedString(r, out.description)) return false;
  // The frame name is dropped, but must be read to reach the moniker.
  if ((flags & kHasFrameName) && !ReadCountedString(r, frame)) return false;
  if (flags & kHasMoniker) {
    const bool ok =
        (flags & kMonikerSavedAsString) ? ReadCountedString(r, out.address) : ReadMoniker(r, out.address);
    if (!ok) return false;
  }
  if ((flags & kHasLocation) && !ReadCountedString(r, out.sub_address)) return false;
  return true;
}

bool DecodeHyperlinkTooltip(const TXLSRecordBody& body, TXLSHyperlinkFields& out) {
  ByteReader r = body.Reader();
  if (!r.Skip(4) || !ReadArea(r, out)) return false;
  // The tooltip has no count: it runs to a zero or the end of the body, and may be empty.
  out.tooltip = WideUntilZero(r.Data() + r.Position(), r.Remaining());
  return true;
}

}  // namespace xls
