/*
 * Turns record ids into names, reads strings out of a record's body, and walks a stream that is
 * held either as one buffer or as a list of byte runs. TXLSRunCursor hides the seams between runs:
 * a read that fits in the current run is a pointer into it, and one that crosses a seam is copied
 * into a buffer the cursor owns. Consumed bytes go to consumed_ only as far as the mark, so bytes
 * after it stay unreported. Both RunRecordLoop overloads hand over to RunRecordLoopOver and return
 * its result unchanged.
 */
#include "xls/xlsread_stream.h"

#include <algorithm>

#include "xls/text.h"

namespace xls {

// The result is a string literal, so it needs no freeing. An unlisted id gives an empty string
// rather than null, which lets callers print it without a check.
const char* RecordName(uint16_t id) {
  switch (id) {
    case rec::kFormula: return "FORMULA";
    case rec::kEof: return "EOF";
    case rec::kProtect: return "PROTECT";
    case rec::kPassword: return "PASSWORD";
    case rec::kHeader: return "HEADER";
    case rec::kFooter: return "FOOTER";
    case rec::kExternSheet: return "EXTERNSHEET";
    case rec::kName: return "NAME";
    case rec::kVerticalPageBreaks: return "VERTICALPAGEBREAKS";
    case rec::kHorizontalPageBreaks: return "HORIZONTALPAGEBREAKS";
    case rec::kNote: return "NOTE";
    case rec::kSelection: return "SELECTION";
    case rec::kDateMode: return "DATEMODE";
    case rec::kLeftMargin: return "LEFTMARGIN";
    case rec::kRightMargin: return "RIGHTMARGIN";
    case rec::kTopMargin: return "TOPMARGIN";
    case rec::kBottomMargin: return "BOTTOMMARGIN";
    case rec::kPrintHeaders: return "PRINTHEADERS";
    case rec::kPrintGridlines: return "PRINTGRIDLINES";
    case rec::kFont: return "FONT";
    case rec::kContinue: return "CONTINUE";
    case rec::kWindow1: return "WINDOW1";
    case rec::kPane: return "PANE";
    case rec::kCodePage: return "CODEPAGE";
    case rec::kDefColWidth: return "DEFCOLWIDTH";
    case rec::kObj: return "OBJ";
    case rec::kColInfo: return "COLINFO";
    case rec::kWsBool: return "WSBOOL";
    case rec::kHCenter: return "HCENTER";
    case rec::kVCenter: return "VCENTER";
    case rec::kBoundSheet: return "BOUNDSHEET";
    case rec::kPalette: return "PALETTE";
    case rec::kStandardWidth: return "STANDARDWIDTH";
    case rec::kScl: return "SCL";
    case rec::kSetup: return "SETUP";
    case rec::kMulRk: return "MULRK";
    case rec::kMulBlank: return "MULBLANK";
    case rec::kRString: return "RSTRING";
    case rec::kXF: return "XF";
    case rec::kMergedCells: return "MERGEDCELLS";
    case rec::kMsoDrawing: return "MSODRAWING";
    case rec::kSst: return "SST";
    case rec::kLabelSst: return "LABELSST";
    case rec::kExtSst: return "EXTSST";
    case rec::kSupBook: return "SUPBOOK";
    case rec::kTxo: return "TXO";
    case rec::kHLink: return "HLINK";
    case rec::kDimensions: return "DIMENSIONS";
    case rec::kBlank: return "BLANK";
    case rec::kNumber: return "NUMBER";
    case rec::kLabel: return "LABEL";
    case rec::kBoolErr: return "BOOLERR";
    case rec::kString: return "STRING";
    case rec::kRow: return "ROW";
    case rec::kArray: return "ARRAY";
    case rec::kDefaultRowHeight: return "DEFAULTROWHEIGHT";
    case rec::kWindow2: return "WINDOW2";
    case rec::kRk: return "RK";
    case rec::kStyle: return "STYLE";
    case rec::kFormat: return "FORMAT";
    case rec::kShrFmla: return "SHRFMLA";
    case rec::kHLinkTooltip: return "HLINKTOOLTIP";
    case rec::kBof: return "BOF";
    default: return "";
  }
}

bool TXLSRecordBody::ReadAnsiChars(size_t off, size_t n, std::u16string& out) const {
  return ReadAnsiCharsAt(Reader(), off, n, out);
}

bool TXLSRecordBody::ReadWideChars(size_t off, size_t n, std::u16string& out) const {
  return ReadWideCharsAt(Reader(), off, n, out);
}

bool TXLSRecordBody::ReadChars(size_t off, size_t count, bool wide,
                               std::u16string& out) const {
  // count is in characters, but ReadWideChars takes bytes: 5 wide characters ask for 10 bytes, 5
  // narrow ones for 5.
  return wide ? ReadWideChars(off, count * 2, out) : ReadAnsiChars(off, count, out);
}

// off is taken by reference and passed on, unlike in the readers above, so the caller's offset can
// change.
bool TXLSRecordBody::ReadShortString(size_t& off, bool count16, bool has_options,
                                     std::u16string& out) const {
  return ReadShortStringAt(Reader(), off, count16, has_options, out);
}

// Keeps the pointer to the run array, not a copy, so the array and the bytes behind it must
// outlive the cursor. A count of zero is allowed: nothing is dereferenced then.
TXLSRunCursor::TXLSRunCursor(const TXLSByteRun* runs, size_t count) : runs_(runs), count_(count) {
  for (size_t i = 0; i < count; ++i) remaining_ += runs[i].size;
  run_ = 0;
  if (count_ > 0) {
    here_ = runs_[0].data;
    run_left_ = runs_[0].size;
  }
  // Steps over empty leading runs before the reported position is taken, so reporting starts at
  // the first run that has bytes.
  if (run_left_ == 0) EnterRun();
  reported_run_ = run_;
  reported_here_ = here_;
  reported_remaining_ = remaining_;
  Mark();
}

// Reports the bytes between the last reported position and the mark, in order and one piece per
// run. With runs of 4 and 6 bytes, 1 byte reported and the mark 2 bytes into the second run, it
// reports 3 bytes and then 2. consumed_ must be set whenever there is something to report.
void TXLSRunCursor::Report() {
  while (reported_run_ < mark_run_) {
    const TXLSByteRun& r = runs_[reported_run_];
    const size_t done = static_cast<size_t>(r.data + r.size - reported_here_);
    if (done > 0) consumed_->Consumed(TXLSByteRun{reported_here_, done});
    ++reported_run_;
    reported_here_ = runs_[reported_run_].data;
  }
  // Both pointers now lie in the same run, which is what makes comparing and subtracting them
  // valid.
  if (mark_here_ > reported_here_) {
    consumed_->Consumed(TXLSByteRun{reported_here_, static_cast<size_t>(mark_here_ - reported_here_)});
  }
  reported_here_ = mark_here_;
  reported_remaining_ = mark_remaining_;
}

void TXLSRunCursor::EnterRun() {
  // Written as run_ + 1 < count_ because count_ - 1 would wrap for an empty list. The cursor stops
  // on the last run even when it is used up, so run_ stays a valid index for Report.
  while (run_left_ == 0 && run_ + 1 < count_) {
    ++run_;
    here_ = runs_[run_].data;
    run_left_ = runs_[run_].size;
  }
}

// Reads that end exactly at a run's end also come here, so that the
// position always lies inside a run while bytes remain.
bool TXLSRunCursor::Gather(size_t n, const uint8_t*& out) {
  if (n <= run_left_) {  // ends at the run's end: still a view
    out = here_;
    here_ += n;
    run_left_ -= n;
    remaining_ -= n;
    EnterRun();
    return true;
  }
  // Needs n <= remaining_, since the loop ends only once every wanted byte is copied. With 3 bytes
  // left here and 4 in the next run, n = 5 takes 3, enters the next run and takes 2. Each such
  // read has its own buffer, so pointers from earlier reads stay good until RecycleSlow.
  std::vector<uint8_t>& buffer = gathered_.emplace_back();
  buffer.reserve(n);
  size_t want = n;
  while (want > 0) {
    const size_t take = std::min(want, run_left_);
    buffer.insert(buffer.end(), here_, here_ + take);
    here_ += take;
    run_left_ -= take;
    remaining_ -= take;
    want -= take;
    EnterRun();
  }
  out = buffer.data();
  return true;
}

// Frees the gathered buffers except the one that starts exactly at keep; a pointer into the middle
// of a buffer does not save it, and null frees all. Moving a vector leaves its bytes in place, so
// keep remains valid.
void TXLSRunCursor::RecycleSlow(const uint8_t* keep) {
  std::vector<std::vector<uint8_t>> kept;
  for (std::vector<uint8_t>& b : gathered_) {
    if (keep != nullptr && b.data() == keep) kept.push_back(std::move(b));
  }
  gathered_.swap(kept);
}

int RunRecordLoop(const uint8_t* data, size_t size, IXLSGroupSink& sink) {
  return RunRecordLoopOver(data, size, sink);
}

int RunRecordLoop(const TXLSByteRun* runs, size_t count, IXLSGroupSink& sink) {
  // The cursor lives only for this call, and the bytes it gathered across runs go with it.
  TXLSRunCursor stream(runs, count);
  return RunRecordLoopOver(stream, sink);
}

}  // namespace xls
