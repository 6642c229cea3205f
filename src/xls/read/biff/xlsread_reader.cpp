#include "xls/read/biff/xlsread_reader.h"

#include <array>

#include "xls/read/biff/xlsread_cells.h"

namespace xls {

namespace {

namespace h = handlers;

// Records of the workbook-globals substream the reader acts on; every other
// id (EXTSST, ...) is passed over.
const std::vector<TXLSHandlerEntry> kGlobals = {
    {rec::kProtect, h::Protect, nullptr},
    {rec::kPassword, h::Password, nullptr},
    {rec::kExternSheet, h::ExternSheet, nullptr},
    {rec::kSupBook, h::SupBook, nullptr},
    {rec::kExternName, h::ExternName, nullptr},
    {rec::kName, h::Name, nullptr},
    {rec::kFont, h::Font, nullptr},
    {rec::kWindow1, h::Window1, nullptr},
    {rec::kBoundSheet, h::BoundSheet, nullptr},
    {rec::kPalette, h::Palette, nullptr},
    {rec::kXF, h::XF, nullptr},
    {rec::kSst, nullptr, h::Sst},
    {rec::kStyle, h::Style, nullptr},
    {rec::kFormat, h::Format, nullptr},
    {rec::kDateMode, h::DateMode, nullptr},
    {rec::kCodePage, h::CodePage, nullptr},
};

// Records of a worksheet substream the reader acts on; DIMENSIONS, INDEX,
// DBCELL and the rest are passed over. ARRAY and TABLE need nothing: their
// cells give the results their FORMULA records store.
const std::vector<TXLSHandlerEntry> kWorksheet = {
    {rec::kFormula, h::Formula, nullptr},
    {rec::kString, nullptr, h::String},
    {rec::kShrFmla, h::ShrFmla, nullptr},
    {rec::kProtect, h::Protect, nullptr},
    {rec::kPassword, h::Password, nullptr},
    {rec::kHeader, h::Header, nullptr},
    {rec::kFooter, h::Footer, nullptr},
    {rec::kVerticalPageBreaks, h::VerticalPageBreaks, nullptr},
    {rec::kHorizontalPageBreaks, h::HorizontalPageBreaks, nullptr},
    {rec::kNote, h::Note, nullptr},
    {rec::kSelection, h::Selection, nullptr},
    {rec::kLeftMargin, h::LeftMargin, nullptr},
    {rec::kRightMargin, h::RightMargin, nullptr},
    {rec::kTopMargin, h::TopMargin, nullptr},
    {rec::kBottomMargin, h::BottomMargin, nullptr},
    {rec::kPrintHeaders, h::PrintHeaders, nullptr},
    {rec::kPrintGridlines, h::PrintGridlines, nullptr},
    {rec::kPane, h::Pane, nullptr},
    {rec::kDefColWidth, h::DefColWidth, nullptr},
    {rec::kColInfo, h::ColInfo, nullptr},
    {rec::kWsBool, h::WsBool, nullptr},
    {rec::kHCenter, h::HCenter, nullptr},
    {rec::kVCenter, h::VCenter, nullptr},
    {rec::kStandardWidth, h::StandardWidth, nullptr},
    {rec::kScl, h::Scl, nullptr},
    {rec::kSetup, h::Setup, nullptr},
    {rec::kMulRk, h::MulRk, nullptr},
    {rec::kMulBlank, h::MulBlank, nullptr},
    {rec::kBoolErr, h::BoolErr, nullptr},
    {rec::kRString, h::RString, nullptr},
    {rec::kMergedCells, h::MergedCells, nullptr},
    {rec::kLabelSst, h::LabelSst, nullptr},
    {rec::kHLink, nullptr, h::HLink},
    {rec::kBlank, h::Blank, nullptr},
    {rec::kNumber, h::Number, nullptr},
    {rec::kLabel, h::Label, nullptr},
    {rec::kRow, h::Row, nullptr},
    {rec::kDefaultRowHeight, h::DefaultRowHeight, nullptr},
    {rec::kWindow2, h::Window2, nullptr},
    {rec::kRk, h::Rk, nullptr},
    {rec::kHLinkTooltip, h::HLinkTooltip, nullptr},
};

// Direct lookup by id: a record costs one index, not a search.
constexpr size_t kMaxHandledId = 0x0800;
using TLookup = std::array<const TXLSHandlerEntry*, kMaxHandledId + 1>;

TLookup BuildLookup(const std::vector<TXLSHandlerEntry>& table) {
  TLookup lookup{};
  for (const TXLSHandlerEntry& e : table) lookup[e.id] = &e;
  return lookup;
}

const TLookup& GlobalsLookup() {
  static const TLookup lookup = BuildLookup(kGlobals);
  return lookup;
}
const TLookup& WorksheetLookup() {
  static const TLookup lookup = BuildLookup(kWorksheet);
  return lookup;
}

int Dispatch(const TLookup& lookup, TXLSReader& reader, uint16_t id, const TXLSBlobArray& group) {
  if (id > kMaxHandledId) return rrOk;
  const TXLSHandlerEntry* e = lookup[id];
  if (e == nullptr) return rrOk;
  if (e->group != nullptr) return e->group(reader, group);
  return e->body(reader, *group.Body(0));
}

}  // namespace

const std::vector<TXLSHandlerEntry>& TXLSReader::GlobalsTable() { return kGlobals; }
const std::vector<TXLSHandlerEntry>& TXLSReader::WorksheetTable() { return kWorksheet; }

std::u16string_view SstString(const TXLSReader& reader, uint32_t number) {
  if (number == 0) return {};
  return reader.sst_strings.Text(number - 1);
}

int TXLSReader::ReadStream(const uint8_t* data, size_t size) {
  const TXLSByteRun run{data, size};
  TXLSRunSource source(&run, 1);
  return ReadStream(source);
}

// The commonest case first: a cell or row record of a worksheet that is
// being filled, outside any embedded substream and with no note text being
// tracked. Everything else takes the general road.
inline int TXLSReader::cell_record(uint16_t id, const TXLSRecordBody& body) {
  if (!cells_inline_) return rrNotHandled;
  switch (id) {
    case rec::kLabelSst:
      return h::LabelSst(*this, body);
    case rec::kNumber:
      return h::Number(*this, body);
    case rec::kRk:
      return h::Rk(*this, body);
    case rec::kMulRk:
      return h::MulRk(*this, body);
    case rec::kRow:
      return h::Row(*this, body);
    default:
      return rrNotHandled;
  }
}

inline int TXLSReader::dispatch(uint16_t id, const TXLSBlobArray& group) {
  // Every record of the stream passes here or through dispatch_record, in
  // order, so their sizes add up to where each one begins.
  record_offset = next_offset_;
  for (size_t i = 0; i < group.Count(); ++i) {
    const TXLSRecordBody* body = group.Body(i);
    next_offset_ += 4 + (body != nullptr ? body->Length() : 0);
  }
  if (const TXLSRecordBody* first = group.Body(0)) {
    if (const int r = cell_record(id, *first); r != rrNotHandled) return r;
  }
  return dispatch_rest(id, group);
}

inline int TXLSReader::dispatch_record(uint16_t id, const TXLSRecordBody* body) {
  record_offset = next_offset_;
  next_offset_ += 4 + (body != nullptr ? body->Length() : 0);
  if (body != nullptr) {
    if (const int r = cell_record(id, *body); r != rrNotHandled) return r;
  }
  TXLSBlobArray group;
  group.Add(body);
  return dispatch_rest(id, group);
}

int TXLSReader::ProcessGroup(uint16_t id, const TXLSBlobArray& group) { return dispatch(id, group); }

// The record loop's sink: the reader's dispatch, called without a virtual
// call and inlined into the loop.
struct TXLSReader::DirectSink {
  TXLSReader& reader;
  int ProcessGroup(uint16_t id, const TXLSBlobArray& group) { return reader.dispatch(id, group); }
  int ProcessRecord(uint16_t id, const TXLSRecordBody* body) { return reader.dispatch_record(id, body); }
};

int TXLSReader::ReadStream(IXLSByteSource& source) {
  stream_size = source.Size();
  TXLSRunCursor stream(source);
  DirectSink sink{*this};
  int result = RunRecordLoopOver(stream, sink);
  if (pending_formula.active) FlushPendingFormula(TXLSStoredResult{});
  if (substream == ssGlobals) target.EndGlobals();  // a stream that ends inside them
  // A stream that ends between substreams ends normally.
  if (substream == ssNone && result == rrStreamEnd) result = rrOk;
  if (result == rrOk) ApplyAfterLoopSettings();
  return result;
}

int TXLSReader::dispatch_rest(uint16_t id, const TXLSBlobArray& group) {
  // Only the STRING with the text, or the records of the formula itself,
  // may stand between a text-valued FORMULA and its text.
  if (pending_formula.active && id != rec::kString && id != rec::kShrFmla && id != rec::kArray &&
      id != rec::kTable) {
    FlushPendingFormula(TXLSStoredResult{});
  }
  const int r = dispatch_other(id, group);
  cells_inline_ = substream == ssWorksheet && nested_depth == 0 && sheet_exists && note_state == nsIdle &&
                  !pending_formula.active;
  return r;
}

void TXLSReader::FlushPendingFormula(const TXLSStoredResult& result) {
  pending_formula.active = false;
  const TXLSRecordBody body(pending_formula.body.data(), pending_formula.body.size());
  target.SetFormula(sheet_number, pending_formula.row, pending_formula.col, pending_formula.xf, body, 20,
                    biff_version, result);
}

int TXLSReader::dispatch_other(uint16_t id, const TXLSBlobArray& group) {
  const TXLSRecordBody* first = group.Body(0);
  if (nested_depth > 0) {
    // Inside a chart (or other substream) embedded in a worksheet: only its
    // BOFs and EOFs count, so that the worksheet resumes after its end.
    if (id == rec::kEof) {
      --nested_depth;
    } else if (id == rec::kBof && first != nullptr) {
      ++nested_depth;
    }
    return rrOk;
  }
  if (id == rec::kEof) {
    if (substream == ssGlobals) target.EndGlobals();
    substream = ssNone;
    return rrOk;
  }
  switch (substream) {
    case ssNone:
      if (id == rec::kBof && first != nullptr) return HandleBof(*first);
      return rrOk;
    case ssGlobals:
      if (first == nullptr) return rrOk;
      return Dispatch(GlobalsLookup(), *this, id, group);
    case ssWorksheet: {
      if (first == nullptr) return rrOk;
      if (id == rec::kBof) {
        // An embedded chart's own BOF: its records (a data cache of NUMBER
        // and LABEL records among them) belong to the chart, and its EOF
        // must not end the worksheet.
        nested_depth = 1;
        return rrOk;
      }
      if (!sheet_exists) return rrOk;
      const int r = Dispatch(WorksheetLookup(), *this, id, group);
      // The tracker leaves its resting state only on a drawing record.
      if (Biff8() && (note_state != nsIdle || id == rec::kMsoDrawing)) {
        handlers::TrackNoteText(*this, id, group);
      }
      return r;
    }
    default:
      return rrOk;
  }
}

int TXLSReader::HandleBof(const TXLSRecordBody& body) {
  if (body.Length() <= 4) return rrOk;
  uint16_t version = 0;
  uint16_t type = 0;
  body.ReadU16(0, version);
  body.ReadU16(2, type);
  if (type == bof::kGlobals) {
    substream = ssGlobals;
    if (version == kBiff5 || version == kBiff8) biff_version = version;
  } else if (type == bof::kWorksheet) {
    note_texts.clear();
    substream = ssWorksheet;
    fit_to_page = false;
    frozen_panes = false;
    ++sheet_number;
    // Sheets are only created in the globals, so whether this substream has
    // a sheet to fill is known here, once.
    sheet_exists = sheet_number >= 1 && sheet_number <= target.SheetCount();
    if (!SheetBeginsWhereListed()) return rrMalformed;
  }
  // Chart, macro, workspace and module substreams change nothing: their
  // records are passed over until their EOF.
  return biff_version != 0 ? rrOk : rrMalformed;
}

// A file overwritten in place while it is read, or caught half saved, can
// hold the globals of one version and the sheets of another: the sheet
// list then places the sheets elsewhere than the stream has them, and
// filling the sheets by order alone would show one file's cells with the
// other's strings. Where the list is consistent, each worksheet must begin
// where it says; where it is not (writers that leave the offsets out), the
// order alone counts, as it always has.
bool TXLSReader::SheetBeginsWhereListed() {
  // The count wraps after 65,535 substreams; none of those has a sheet.
  if (!sheet_list_consistent || sheet_number == 0 || sheet_number > sheet_offsets.size()) return true;
  const uint32_t listed = sheet_offsets[sheet_number - 1];
  if (record_offset == listed) return true;
  failure = "sheet " + std::to_string(sheet_number) + " begins at offset " + std::to_string(record_offset) +
            " of the workbook stream, not at " + std::to_string(listed) + " where the sheet list places it";
  return false;
}

void TXLSReader::ApplyAfterLoopSettings() {
  // WINDOW1 counts chart and macro sheets too; its tab numbers are taken as
  // positions in the collection of worksheets all the same.
  if (first_tab + 1 <= target.SheetCount()) target.SetFirstVisibleTab(first_tab);
  if (active_tab < sheet_number) target.ActivateSheet(active_tab + 1);
}

}  // namespace xls
