/*
 * Feeds record data to the record loop, whether it lies in one block, in a list of stretches or
 * behind a byte source. The last two go through TXLSRunCursor, which hands out views straight into
 * the current stretch where it can and copies bytes into a buffer of its own when a read crosses a
 * boundary. The character readers of a record body pass its reader to shared helpers, and
 * RecordName gives record ids a readable name.
 */
#include "xls/read/xlsread_stream.h"

#include <algorithm>

#include "xls/base/text.h"

namespace xls {

// An id without a case gives an empty string, never null. The results are string literals, so
// callers may keep the pointer and must not free it.
const char* RecordName(uint16_t id) {
  switch (id) {
    case rec::kFormula:
      return "FORMULA";
    case rec::kEof:
      return "EOF";
    case rec::kProtect:
      return "PROTECT";
    case rec::kPassword:
      return "PASSWORD";
    case rec::kHeader:
      return "HEADER";
    case rec::kFooter:
      return "FOOTER";
    case rec::kExternSheet:
      return "EXTERNSHEET";
    case rec::kName:
      return "NAME";
    case rec::kVerticalPageBreaks:
      return "VERTICALPAGEBREAKS";
    case rec::kHorizontalPageBreaks:
      return "HORIZONTALPAGEBREAKS";
    case rec::kNote:
      return "NOTE";
    case rec::kSelection:
      return "SELECTION";
    case rec::kDateMode:
      return "DATEMODE";
    case rec::kLeftMargin:
      return "LEFTMARGIN";
    case rec::kRightMargin:
      return "RIGHTMARGIN";
    case rec::kTopMargin:
      return "TOPMARGIN";
    case rec::kBottomMargin:
      return "BOTTOMMARGIN";
    case rec::kPrintHeaders:
      return "PRINTHEADERS";
    case rec::kPrintGridlines:
      return "PRINTGRIDLINES";
    case rec::kFont:
      return "FONT";
    case rec::kContinue:
      return "CONTINUE";
    case rec::kWindow1:
      return "WINDOW1";
    case rec::kPane:
      return "PANE";
    case rec::kCodePage:
      return "CODEPAGE";
    case rec::kDefColWidth:
      return "DEFCOLWIDTH";
    case rec::kObj:
      return "OBJ";
    case rec::kColInfo:
      return "COLINFO";
    case rec::kWsBool:
      return "WSBOOL";
    case rec::kHCenter:
      return "HCENTER";
    case rec::kVCenter:
      return "VCENTER";
    case rec::kBoundSheet:
      return "BOUNDSHEET";
    case rec::kPalette:
      return "PALETTE";
    case rec::kStandardWidth:
      return "STANDARDWIDTH";
    case rec::kScl:
      return "SCL";
    case rec::kSetup:
      return "SETUP";
    case rec::kMulRk:
      return "MULRK";
    case rec::kMulBlank:
      return "MULBLANK";
    case rec::kRString:
      return "RSTRING";
    case rec::kXF:
      return "XF";
    case rec::kMergedCells:
      return "MERGEDCELLS";
    case rec::kMsoDrawing:
      return "MSODRAWING";
    case rec::kSst:
      return "SST";
    case rec::kLabelSst:
      return "LABELSST";
    case rec::kExtSst:
      return "EXTSST";
    case rec::kSupBook:
      return "SUPBOOK";
    case rec::kTxo:
      return "TXO";
    case rec::kHLink:
      return "HLINK";
    case rec::kDimensions:
      return "DIMENSIONS";
    case rec::kBlank:
      return "BLANK";
    case rec::kNumber:
      return "NUMBER";
    case rec::kLabel:
      return "LABEL";
    case rec::kBoolErr:
      return "BOOLERR";
    case rec::kString:
      return "STRING";
    case rec::kRow:
      return "ROW";
    case rec::kArray:
      return "ARRAY";
    case rec::kDefaultRowHeight:
      return "DEFAULTROWHEIGHT";
    case rec::kWindow2:
      return "WINDOW2";
    case rec::kRk:
      return "RK";
    case rec::kStyle:
      return "STYLE";
    case rec::kFormat:
      return "FORMAT";
    case rec::kShrFmla:
      return "SHRFMLA";
    case rec::kHLinkTooltip:
      return "HLINKTOOLTIP";
    case rec::kBof:
      return "BOF";
    default:
      return "";
  }
}

bool TXLSRecordBody::ReadAnsiChars(size_t off, size_t n, std::u16string& out) const {
  return ReadAnsiCharsAt(Reader(), off, n, out);
}

bool TXLSRecordBody::ReadWideChars(size_t off, size_t n, std::u16string& out) const {
  return ReadWideCharsAt(Reader(), off, n, out);
}

// `count` is in characters, while the wide reader is given a length in bytes, hence the doubling.
bool TXLSRecordBody::ReadChars(size_t off, size_t count, bool wide, std::u16string& out) const {
  return wide ? ReadWideChars(off, count * 2, out) : ReadAnsiChars(off, count, out);
}

bool TXLSRecordBody::ReadShortString(size_t& off, bool count16, bool has_options, std::u16string& out) const {
  return ReadShortStringAt(Reader(), off, count16, has_options, out);
}

// after_run_ counts the bytes not yet taken from the source, so what remains to be read is the
// rest of the current stretch plus after_run_.
TXLSRunCursor::TXLSRunCursor(IXLSByteSource& source) : source_(source), after_run_(source.Size()) {}

void TXLSRunCursor::EnterRun() {
  // Loops so that empty stretches are passed over. On return here_ == run_end_ means that the
  // stream is at its end; callers test for that, as there is no return value.
  while (here_ == run_end_) {
    TXLSByteRun run;
    if (after_run_ == 0 || !source_.Next(run)) {
      after_run_ = 0;  // a source that ends early ends the stream there
      return;
    }
    pulled_ = true;
    // Cuts a stretch that runs past the size the source declared, which also keeps the subtraction
    // below from wrapping.
    const size_t size = static_cast<size_t>(std::min<uint64_t>(run.size, after_run_));
    here_ = run.data;
    run_end_ = run.data + size;
    after_run_ -= size;
  }
}

// Reads that go past a stretch's end come here. The next stretch is taken
// only when a read needs it, never at the end of the one before: the bytes
// read last then always lie in the stretch taken last (or in a gathered
// buffer), which Recycle keeps.
bool TXLSRunCursor::Gather(size_t n, const uint8_t*& out) {
  const auto in_run = [this] { return static_cast<size_t>(run_end_ - here_); };
  // n must be at least what the stretch still holds, or the unsigned subtraction wraps. With 4
  // bytes left here and 10 after, n = 14 passes and 15 fails.
  if (n - in_run() > after_run_) return false;  // fewer bytes remain: nothing consumed
  if (in_run() == 0) EnterRun();
  if (n <= in_run()) {  // inside the stretch just taken: still a view
    out = here_;
    here_ += n;
    return true;
  }
  // Each gathered read gets its own buffer. Growing the outer vector moves the inner ones without
  // moving their bytes, so pointers given out earlier stay valid.
  std::vector<uint8_t>& buffer = gathered_.emplace_back();
  buffer.reserve(n);
  size_t want = n;
  // For n = 10 over stretches of 4, 3 and 8 bytes this takes 4, 3 and 3, leaving 5 in the last for
  // the next read.
  while (want > 0) {
    if (in_run() == 0) EnterRun();
    // Unlike the check at the top, this failure comes after bytes were consumed, so the read
    // cannot simply be tried again.
    if (in_run() == 0) return false;  // the source ended early
    const size_t take = std::min(want, in_run());
    buffer.insert(buffer.end(), here_, here_ + take);
    here_ += take;
    want -= take;
  }
  out = buffer.data();
  return true;
}

// Drops the gathered buffers except the one that starts exactly at `keep`; a pointer into the
// middle of a buffer does not match, and null drops them all. Moving a vector keeps its storage,
// so `keep` still points to the same bytes afterwards.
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

// Wraps the list of stretches as a source, so both forms share the cursor road below.
int RunRecordLoop(const TXLSByteRun* runs, size_t count, IXLSGroupSink& sink) {
  TXLSRunSource source(runs, count);
  return RunRecordLoop(source, sink);
}

int RunRecordLoop(IXLSByteSource& source, IXLSGroupSink& sink) {
  // The cursor owns the gathered buffers and ends with this call, so a pointer into them must not
  // be kept after it returns.
  TXLSRunCursor stream(source);
  return RunRecordLoopOver(stream, sink);
}

}  // namespace xls
