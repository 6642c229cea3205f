// The record layer of a workbook stream: record bodies, the grouping of a
// record with its CONTINUE records, and the loop that walks a stream record
// by record. The record ids and their names are in xlsread_records.h.
//
// A body is a bounds-checked view into the stream buffer: every accessor
// takes an offset from the start of the body and reports false when the
// field does not lie wholly inside it, so a handler can never read past its
// record whatever the file says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xls/base/blob.h"
#include "xls/base/bytes.h"
#include "xls/read/biff/xlsread_records.h"
#include "xls/read/xlsread_result.h"

namespace xls {

// One record body: a view into bytes that outlive it (the stream buffer).
class TXLSRecordBody {
 public:
  TXLSRecordBody() = default;
  TXLSRecordBody(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Length() const { return size_; }
  const uint8_t* Data() const { return data_; }
  ByteReader Reader() const { return ByteReader(data_, size_); }

  // Fixed-width reads, false when the field does not lie inside the body.
  // Inline: every cell record goes through them.
  bool ReadU8(size_t off, uint8_t& out) const {
    if (!Fits(off, 1)) return false;
    out = data_[off];
    return true;
  }
  bool ReadU16(size_t off, uint16_t& out) const {
    if (!Fits(off, 2)) return false;
    out = LoadU16(data_ + off);
    return true;
  }
  bool ReadU32(size_t off, uint32_t& out) const {
    if (!Fits(off, 4)) return false;
    out = LoadU32(data_ + off);
    return true;
  }
  bool ReadDouble(size_t off, double& out) const {
    if (!Fits(off, 8)) return false;
    out = LoadDouble(data_ + off);
    return true;
  }

  // n bytes of 8-bit characters through `code_page` (the file's, for a
  // BIFF5 text), or the ANSI code page when it is null.
  bool ReadAnsiChars(size_t off, size_t n, std::u16string& out,
                     const TXLSCodePage* code_page = nullptr) const;
  // n bytes of UTF-16 code units (an odd last byte is ignored).
  bool ReadWideChars(size_t off, size_t n, std::u16string& out) const;
  // Characters of either width: `wide` selects UTF-16, `count` is in
  // characters.
  bool ReadChars(size_t off, size_t count, bool wide, std::u16string& out,
                 const TXLSCodePage* code_page = nullptr) const;
  // The short string form: an 8- or 16-bit character count, then, when
  // `has_options` (BIFF8), an option byte whose bit 0 selects 16-bit
  // characters, then the characters. `off` advances past them.
  bool ReadShortString(size_t& off, bool count16, bool has_options, std::u16string& out,
                       const TXLSCodePage* code_page = nullptr) const;

 private:
  bool Fits(size_t off, size_t n) const { return off <= size_ && n <= size_ - off; }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A body checked once to hold at least N bytes: the fields of a fixed
// layout are then read at offsets the compiler checks against N, with no
// test per field. The cell records that make up nearly all of a sheet are
// read this way.
template <size_t N>
class TXLSFixedBody {
 public:
  // False, leaving this empty, when the body is shorter than N.
  bool Check(const TXLSRecordBody& body) {
    if (body.Length() < N) return false;
    data_ = body.Data();
    return true;
  }
  template <size_t Off>
  uint16_t U16() const {
    static_assert(Off + 2 <= N);
    return LoadU16(data_ + Off);
  }
  template <size_t Off>
  uint32_t U32() const {
    static_assert(Off + 4 <= N);
    return LoadU32(data_ + Off);
  }
  template <size_t Off>
  double Double() const {
    static_assert(Off + 8 <= N);
    return LoadDouble(data_ + Off);
  }

 private:
  const uint8_t* data_ = nullptr;
};

// The bodies of one logical record: position 0 is the record's own body,
// positions 1, 2, ... those of the CONTINUE records right after it. A
// zero-length record occupies its position without a body.
class TXLSBlobArray {
 public:
  size_t Count() const { return count_; }
  // The body at `pos`, or nullptr when the position is absent or empty.
  const TXLSRecordBody* Body(size_t pos) const {
    if (pos >= count_) return nullptr;
    const Slot& slot = pos == 0 ? first_ : more_[pos - 1];
    return slot.present ? &slot.body : nullptr;
  }
  void Add(const TXLSRecordBody* body) {
    const Slot slot = body ? Slot{*body, true} : Slot{};
    if (count_ == 0) {
      first_ = slot;
    } else {
      more_.push_back(slot);
    }
    ++count_;
  }
  void Clear() {
    count_ = 0;
    if (!more_.empty()) more_.clear();
  }

 private:
  struct Slot {
    TXLSRecordBody body;
    bool present = false;
  };
  // Most groups are one record: its body is kept in place, the CONTINUE
  // bodies after it in more_.
  Slot first_;
  std::vector<Slot> more_;
  size_t count_ = 0;
};

// Receives each complete group in stream order.
class IXLSGroupSink {
 public:
  virtual ~IXLSGroupSink() = default;
  // rrOk to go on; any other value ends the loop and becomes its result.
  virtual int ProcessGroup(uint16_t id, const TXLSBlobArray& group) = 0;
};

// A read position over a stream handed out stretch by stretch (the
// stretches of a compound file's sectors, or chunks read from the file). A
// read inside one stretch is a view into it; a read that crosses into the
// next stretch is gathered into a buffer of the cursor's own, which lives
// until Recycle lets it go, so that the stream never needs one copy of its
// own for the few records that straddle a break.
class TXLSRunCursor {
 public:
  // The source must outlive the cursor.
  explicit TXLSRunCursor(IXLSByteSource& source);
  TXLSRunCursor(const TXLSRunCursor&) = delete;
  TXLSRunCursor& operator=(const TXLSRunCursor&) = delete;

  // The next n bytes; false when the stream ends first. Inline, one store:
  // every record's header and body come through here.
  bool Bytes(size_t n, const uint8_t*& out) {
    if (n > static_cast<size_t>(run_end_ - here_)) return Gather(n, out);
    out = here_;
    here_ += n;
    return true;
  }
  // The common case taken whole: a record that lies wholly in the current
  // stretch and is followed there by the id of a record other than
  // CONTINUE, so that it is a group of one. False, with nothing consumed,
  // for anything else.
  bool TakeSingle(uint16_t& id, TXLSRecordBody& body) {
    const auto left = static_cast<size_t>(run_end_ - here_);
    if (left < 4) return false;
    const size_t length = LoadU16(here_ + 2);
    if (left - 4 < length + 2) return false;
    const uint8_t* next = here_ + 4 + length;
    if (LoadU16(next) == rec::kContinue) return false;
    id = LoadU16(here_);
    body = TXLSRecordBody(here_ + 4, length);
    here_ = next;
    return true;
  }
  // The id of the next record when its two bytes lie in the current
  // stretch; nothing is consumed.
  bool PeekId(uint16_t& id) const {
    if (run_end_ - here_ < 2) return false;
    id = LoadU16(here_);
    return true;
  }
  // Everything read so far is no longer viewed, but the bytes starting at
  // `keep` (nullptr: none), the last read: gathered buffers and the
  // source's stretches before the current one go.
  void Recycle(const uint8_t* keep) {
    if (!gathered_.empty()) RecycleSlow(keep);
    if (pulled_) {
      source_.Recycle();
      pulled_ = false;
    }
  }

 private:
  bool Gather(size_t n, const uint8_t*& out);
  void RecycleSlow(const uint8_t* keep);
  // Moves to the next non-empty stretch, if any; at the end of the
  // source nothing remains.
  void EnterRun();

  IXLSByteSource& source_;
  const uint8_t* here_ = nullptr;     // the read position in the current stretch
  const uint8_t* run_end_ = nullptr;  // and that stretch's end
  uint64_t after_run_ = 0;            // bytes the stream still promises past it
  bool pulled_ = false;               // a stretch has been taken since the last Recycle
  std::vector<std::vector<uint8_t>> gathered_;
};

// Walks the stream: reads each header and body, gathers CONTINUE bodies
// into the group of the record before them and hands every group to
// `sink`. Returns rrStreamEnd when the stream ends (a partial header counts
// as the end), rrMalformed when a body is shorter than its header says
// (after the group before it was processed), or the first result of the
// sink other than rrOk.
int RunRecordLoop(const uint8_t* data, size_t size, IXLSGroupSink& sink);
int RunRecordLoop(const TXLSByteRun* runs, size_t count, IXLSGroupSink& sink);
int RunRecordLoop(IXLSByteSource& source, IXLSGroupSink& sink);

// A group of one record for the sink: one with ProcessRecord(id, body)
// takes the body itself (nullptr for an empty one), any other a group.
template <class Sink>
int ProcessSingle(Sink& sink, uint16_t id, const TXLSRecordBody& body) {
  const TXLSRecordBody* present = body.Length() > 0 ? &body : nullptr;
  if constexpr (requires { sink.ProcessRecord(id, present); }) {
    return sink.ProcessRecord(id, present);
  } else {
    TXLSBlobArray group;
    group.Add(present);
    return sink.ProcessGroup(id, group);
  }
}

// The same loop for any sink with ProcessGroup(id, group): the reader's own
// sink is called directly, without a virtual call per record.
template <class Sink>
int RunRecordLoopOver(TXLSRunCursor& stream, Sink& sink) {
  TXLSBlobArray group;
  uint16_t group_id = 0;
  for (;;) {
    // Nearly every record is a group of one inside the stretch at hand.
    if (group.Count() == 0) {
      uint16_t single_id = 0;
      TXLSRecordBody single;
      while (stream.TakeSingle(single_id, single)) {
        const int r = ProcessSingle(sink, single_id, single);
        if (r != rrOk) return r;
      }
    }
    int result = rrOk;
    uint16_t id = 0;
    uint16_t length = 0;
    TXLSRecordBody body;
    bool has_body = false;
    const uint8_t* header = nullptr;
    if (!stream.Bytes(4, header)) {
      result = rrStreamEnd;  // the end, also after a partial header
    } else {
      id = LoadU16(header);
      length = LoadU16(header + 2);
      const uint8_t* bytes = nullptr;
      if (length > 0) {
        if (stream.Bytes(length, bytes)) {
          body = TXLSRecordBody(bytes, length);
          has_body = true;
        } else {
          result = rrMalformed;  // truncated body: dropped
        }
      }
    }
    // A group is complete when a record other than CONTINUE arrives or the
    // stream ends; a failed body still lets the group before it through,
    // unless the failed record was itself a CONTINUE of that group.
    if (group.Count() > 0 && (result == rrStreamEnd || id != rec::kContinue)) {
      const int r = sink.ProcessGroup(group_id, group);
      group.Clear();
      // Only the record just read is still to be processed.
      stream.Recycle(has_body ? body.Data() : nullptr);
      if (r != rrOk) result = r;
    }
    if (result != rrOk) return result;
    if (group.Count() == 0) group_id = id;
    group.Add(has_body ? &body : nullptr);
    // The next record's id is nearly always in the stretch at hand: when
    // it is not CONTINUE the group is complete now, and is handed over
    // while its bytes are still hot, with nothing left to keep.
    uint16_t next_id = 0;
    if (stream.PeekId(next_id) && next_id != rec::kContinue) {
      const int r = sink.ProcessGroup(group_id, group);
      group.Clear();
      stream.Recycle(nullptr);
      if (r != rrOk) return r;
    }
  }
}

template <class Sink>
int RunRecordLoopOver(const uint8_t* data, size_t size, Sink& sink) {
  const TXLSByteRun run{data, size};
  TXLSRunSource source(&run, 1);
  TXLSRunCursor stream(source);
  return RunRecordLoopOver(stream, sink);
}

}  // namespace xls
