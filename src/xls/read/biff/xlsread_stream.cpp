#include "xls/read/biff/xlsread_stream.h"

#include <algorithm>

#include "xls/base/text.h"

namespace xls {

const char* RecordName(uint16_t id) {
  switch (id) {
#define XLS_RECORD_NAME_CASE(id, name, text) \
  case id:                                   \
    return text;
    XLS_RECORD_TABLE(XLS_RECORD_NAME_CASE)
#undef XLS_RECORD_NAME_CASE
    default:
      return "";
  }
}

bool TXLSRecordBody::ReadAnsiChars(size_t off, size_t n, std::u16string& out,
                                   const TXLSCodePage* code_page) const {
  return ReadAnsiCharsAt(Reader(), off, n, out, code_page);
}

bool TXLSRecordBody::ReadWideChars(size_t off, size_t n, std::u16string& out) const {
  return ReadWideCharsAt(Reader(), off, n, out);
}

bool TXLSRecordBody::ReadChars(size_t off, size_t count, bool wide, std::u16string& out,
                               const TXLSCodePage* code_page) const {
  return wide ? ReadWideChars(off, count * 2, out) : ReadAnsiChars(off, count, out, code_page);
}

bool TXLSRecordBody::ReadShortString(size_t& off, bool count16, bool has_options, std::u16string& out,
                                     const TXLSCodePage* code_page) const {
  return ReadShortStringAt(Reader(), off, count16, has_options, out, code_page);
}

TXLSRunCursor::TXLSRunCursor(IXLSByteSource& source) : source_(source), after_run_(source.Size()) {}

void TXLSRunCursor::EnterRun() {
  while (here_ == run_end_) {
    TXLSByteRun run;
    if (after_run_ == 0 || !source_.Next(run)) {
      after_run_ = 0;  // a source that ends early ends the stream there
      return;
    }
    pulled_ = true;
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
  if (n - in_run() > after_run_) return false;  // fewer bytes remain: nothing consumed
  if (in_run() == 0) EnterRun();
  if (n <= in_run()) {  // inside the stretch just taken: still a view
    out = here_;
    here_ += n;
    return true;
  }
  std::vector<uint8_t>& buffer = gathered_.emplace_back();
  buffer.reserve(n);
  size_t want = n;
  while (want > 0) {
    if (in_run() == 0) EnterRun();
    if (in_run() == 0) return false;  // the source ended early
    const size_t take = std::min(want, in_run());
    buffer.insert(buffer.end(), here_, here_ + take);
    here_ += take;
    want -= take;
  }
  out = buffer.data();
  return true;
}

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
  TXLSRunSource source(runs, count);
  return RunRecordLoop(source, sink);
}

int RunRecordLoop(IXLSByteSource& source, IXLSGroupSink& sink) {
  TXLSRunCursor stream(source);
  return RunRecordLoopOver(stream, sink);
}

}  // namespace xls
