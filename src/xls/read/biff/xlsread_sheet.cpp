// Handlers of the window, printing, note and hyperlink records of a
// worksheet, and the tracker that collects note texts from the drawing
// records in front of each NOTE.
#include "xls/base/text.h"
#include "xls/read/biff/xlsread_reader.h"

namespace xls {

namespace {

// Position of the section code `code` ("&R") in `text`, or npos. A hit right
// after an "&" belongs to an escaped ampersand ("&&R") and is passed over.
size_t FindSectionCode(const std::u16string& text, const char16_t* code) {
  size_t from = 0;
  for (;;) {
    const size_t pos = text.find(code, from);
    if (pos == std::u16string::npos) return pos;
    if (pos == 0 || text[pos - 1] != u'&') return pos;
    from = pos + 2;
  }
}

// Cuts a non-empty trailing section (after its code) off the end of `text`.
std::u16string TakeTrailingSection(std::u16string& text, const char16_t* code) {
  const size_t pos = FindSectionCode(text, code);
  if (pos == std::u16string::npos) return {};
  std::u16string section = text.substr(pos + 2);
  // A code followed by nothing stays part of the section before it.
  if (!section.empty()) text.resize(text.size() - section.size() - 2);
  return section;
}

bool ReadHeaderText(const TXLSReader& reader, const TXLSRecordBody& body, std::u16string& text) {
  size_t off = 0;
  const bool biff8 = reader.Biff8();
  return body.ReadShortString(off, biff8, biff8, text, reader.TextCodePage());
}

int SetMargin(TXLSReader& reader, const TXLSRecordBody& body, TMargin which) {
  double inches = 0;
  if (body.ReadDouble(0, inches)) reader.target.SetMargin(reader.sheet_number, which, inches);
  return rrOk;
}

int SetFlag(TXLSReader& reader, const TXLSRecordBody& body, TPrintFlag which) {
  uint16_t value = 0;
  if (body.ReadU16(0, value)) reader.target.SetPrintFlag(reader.sheet_number, which, value == 1);
  return rrOk;
}

// Each entry of a page-break record gives the 0-based row or column first.
template <typename AddBreak>
void ForEachPageBreak(const TXLSReader& reader, const TXLSRecordBody& body, AddBreak add) {
  uint16_t count = 0;
  if (!body.ReadU16(0, count)) return;
  const size_t stride = reader.Biff8() ? 6 : 2;
  for (size_t i = 0; i < count; ++i) {
    uint16_t at = 0;
    const size_t off = 2 + stride * i;
    if (off + stride > body.Length() || !body.ReadU16(off, at)) break;
    add(int32_t{at} + 1);
  }
}

}  // namespace

THeaderSections SplitHeaderSections(std::u16string text) {
  THeaderSections s;
  s.right = TakeTrailingSection(text, u"&R");
  s.centre = TakeTrailingSection(text, u"&C");
  const size_t pos = FindSectionCode(text, u"&L");
  if (pos != std::u16string::npos) s.left = text.substr(pos + 2);
  return s;
}

namespace handlers {

int Header(TXLSReader& reader, const TXLSRecordBody& body) {
  std::u16string text;
  if (!ReadHeaderText(reader, body, text)) return rrOk;
  const THeaderSections s = SplitHeaderSections(std::move(text));
  reader.target.SetHeader(reader.sheet_number, s.left, s.centre, s.right);
  return rrOk;
}

int Footer(TXLSReader& reader, const TXLSRecordBody& body) {
  std::u16string text;
  if (!ReadHeaderText(reader, body, text)) return rrOk;
  const THeaderSections s = SplitHeaderSections(std::move(text));
  reader.target.SetFooter(reader.sheet_number, s.left, s.centre, s.right);
  return rrOk;
}

int LeftMargin(TXLSReader& r, const TXLSRecordBody& b) { return SetMargin(r, b, TMargin::kLeft); }
int RightMargin(TXLSReader& r, const TXLSRecordBody& b) { return SetMargin(r, b, TMargin::kRight); }
int TopMargin(TXLSReader& r, const TXLSRecordBody& b) { return SetMargin(r, b, TMargin::kTop); }
int BottomMargin(TXLSReader& r, const TXLSRecordBody& b) { return SetMargin(r, b, TMargin::kBottom); }

int PrintHeaders(TXLSReader& r, const TXLSRecordBody& b) { return SetFlag(r, b, TPrintFlag::kHeadings); }
int PrintGridlines(TXLSReader& r, const TXLSRecordBody& b) { return SetFlag(r, b, TPrintFlag::kGridlines); }
int HCenter(TXLSReader& r, const TXLSRecordBody& b) { return SetFlag(r, b, TPrintFlag::kHCenter); }
int VCenter(TXLSReader& r, const TXLSRecordBody& b) { return SetFlag(r, b, TPrintFlag::kVCenter); }

int WsBool(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t options = 0;
  if (body.ReadU16(0, options)) reader.fit_to_page = (options >> 8) & 1;
  return rrOk;
}

int Setup(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t paper = 0, scale = 0, wide = 0, tall = 0, options = 0;
  double header = 0, footer = 0;
  if (!body.ReadU16(0, paper) || !body.ReadU16(2, scale) || !body.ReadU16(6, wide) ||
      !body.ReadU16(8, tall) || !body.ReadU16(10, options) || !body.ReadDouble(16, header) ||
      !body.ReadDouble(24, footer)) {
    return rrOk;
  }
  TXLSSetupValues s;
  s.paper_size = paper;
  s.scale = scale;
  s.fit_wide = wide;
  s.fit_tall = tall;
  s.orientation = (options & 2) ? 1 : 2;
  s.header_margin = header;
  s.footer_margin = footer;
  // WSBOOL comes before SETUP: a page fitted to pages has no zoom.
  s.zoom_flag = !reader.fit_to_page;
  reader.target.SetPageSetup(reader.sheet_number, s);
  return rrOk;
}

int Scl(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t num = 0, den = 0;
  if (!body.ReadU16(0, num) || !body.ReadU16(2, den) || den == 0) return rrOk;
  const double percent = RoundHalfEven(double(num) / double(den) * 100);
  reader.target.SetZoom(reader.sheet_number, static_cast<int32_t>(percent));
  return rrOk;
}

int Window2(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t options = 0, row = 0, col = 0;
  if (!body.ReadU16(0, options) || !body.ReadU16(2, row) || !body.ReadU16(4, col)) return rrOk;
  reader.frozen_panes = (options >> 3) & 1;
  reader.target.SetWindow(reader.sheet_number, (options >> 1) & 1, (options >> 9) & 1,
                          row <= MaxRow ? int32_t{row} : -1, col <= MaxCol ? int32_t{col} : -1);
  return rrOk;
}

int Pane(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t x = 0, y = 0, row = 0, col = 0;
  if (!body.ReadU16(0, x) || !body.ReadU16(2, y) || !body.ReadU16(4, row) || !body.ReadU16(6, col)) {
    return rrOk;
  }
  if (reader.frozen_panes) {
    reader.target.FreezePanes(reader.sheet_number, y, x, row, col);
  } else {
    // Split positions are in twips; the model keeps them in columns and rows.
    const float h = (float(x) - 390.0f) / 113.879f;
    const float v = (float(y) - 255.0f) / 20.0f;
    reader.target.SplitPanes(reader.sheet_number, h, v, row, col);
  }
  return rrOk;
}

int Selection(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t active = 0;
  if (!body.ReadU16(5, active)) return rrOk;
  const size_t off = 9 + 6 * size_t{active};
  uint16_t r1 = 0, r2 = 0;
  uint8_t c1 = 0, c2 = 0;
  if (!body.ReadU16(off, r1) || !body.ReadU16(off + 2, r2) || !body.ReadU8(off + 4, c1) ||
      !body.ReadU8(off + 5, c2)) {
    return rrOk;
  }
  // A whole column in a BIFF5 file ends at its last row, 3FFF.
  const int32_t last_row = (r1 == 0 && r2 == 0x3FFF) ? MaxRow : r2;
  reader.target.Select(reader.sheet_number, r1 + 1, c1 + 1, last_row + 1, c2 + 1);
  return rrOk;
}

int HorizontalPageBreaks(TXLSReader& reader, const TXLSRecordBody& body) {
  ForEachPageBreak(reader, body,
                   [&](int32_t row) { reader.target.AddHorizontalPageBreak(reader.sheet_number, row); });
  return rrOk;
}

int VerticalPageBreaks(TXLSReader& reader, const TXLSRecordBody& body) {
  ForEachPageBreak(reader, body,
                   [&](int32_t col) { reader.target.AddVerticalPageBreak(reader.sheet_number, col); });
  return rrOk;
}

int Note(TXLSReader& reader, const TXLSRecordBody& body) {
  uint16_t row = 0, col = 0;
  if (!body.ReadU16(0, row) || !body.ReadU16(2, col)) return rrOk;
  std::u16string text;
  if (reader.Biff8()) {
    uint16_t object_id = 0;
    if (!body.ReadU16(6, object_id)) return rrOk;
    // The text was collected from the drawing records before the NOTE; a
    // note without one still gets a comment, with an empty text.
    const auto it = reader.note_texts.find(object_id);
    if (it != reader.note_texts.end()) text = it->second;
  } else {
    uint16_t count = 0;
    if (!body.ReadU16(4, count) || !body.ReadAnsiChars(6, count, text, reader.TextCodePage())) return rrOk;
  }
  reader.target.AddComment(reader.sheet_number, row, col, text);
  return rrOk;
}

int HLink(TXLSReader& reader, const TXLSBlobArray& group) {
  // Only a hyperlink without CONTINUE bodies is handed on.
  if (group.Count() == 1) reader.target.AddHyperlink(reader.sheet_number, *group.Body(0));
  return rrOk;
}

int HLinkTooltip(TXLSReader& reader, const TXLSRecordBody& body) {
  reader.target.AddHyperlinkTooltip(reader.sheet_number, body);
  return rrOk;
}

void TrackNoteText(TXLSReader& reader, uint16_t id, const TXLSBlobArray& group) {
  // A note's text sits in the drawing layer before its NOTE: MSODRAWING,
  // OBJ (the object id), MSODRAWING opening a client text box (F00D), then
  // TXO whose first CONTINUE holds the characters.
  const TXLSRecordBody& body = *group.Body(0);
  switch (reader.note_state) {
    case nsIdle:
      if (id == rec::kMsoDrawing) reader.note_state = nsDrawing;
      break;
    case nsDrawing:
      if (id == rec::kObj && body.Length() >= 10) {
        body.ReadU16(6, reader.note_object_id);
        reader.note_state = nsObject;
      } else if (id != rec::kMsoDrawing) {
        reader.note_state = nsIdle;
      }
      break;
    case nsObject: {
      uint32_t head = 0;
      if (id == rec::kMsoDrawing) {
        reader.note_state =
            (body.Length() > 4 && body.ReadU32(0, head) && head == 0xF00D0000u) ? nsTextBox : nsDrawing;
      } else {
        reader.note_state = nsIdle;
        reader.note_object_id = 0;
      }
      break;
    }
    case nsTextBox: {
      const TXLSRecordBody* chars = group.Body(1);
      if (id == rec::kTxo && chars != nullptr) {
        uint8_t options = 0;
        chars->ReadU8(0, options);
        const bool wide = (options & 1) != 0;
        std::u16string text;
        const size_t n = chars->Length() - 1;
        if (wide ? chars->ReadWideChars(1, n, text) : chars->ReadAnsiChars(1, n, text)) {
          reader.note_texts[reader.note_object_id] = std::move(text);
        }
      }
      reader.note_state = nsIdle;
      reader.note_object_id = 0;
      break;
    }
    default:
      reader.note_state = nsIdle;
      break;
  }
}

}  // namespace handlers
}  // namespace xls
