#include "xls/read/biff/xlsread_sst.h"

#include <algorithm>
#include <array>

#include "xls/base/bytes.h"
#include "xls/base/text.h"

namespace xls {

namespace {

// The ANSI code page as a table, built once.
const std::array<char16_t, 256>& AnsiTable() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      t[size_t(b)] = AnsiToWide(std::string_view(&c, 1))[0];
    }
    return t;
  }();
  return table;
}

}  // namespace

void TXLSSstTable::Append(const uint8_t* p, size_t count, bool wide) {
  const size_t base = chars_.size();
  chars_.resize(base + count);
  char16_t* out = chars_.data() + base;
  if (wide) {
    LoadUtf16Units(p, count, out);
  } else {
    const std::array<char16_t, 256>& table = AnsiTable();
    for (size_t i = 0; i < count; ++i) out[i] = table[p[i]];
  }
}

namespace {

// A read position over the bodies of the group.
class TSstCursor {
 public:
  explicit TSstCursor(const TXLSBlobArray& group) : group_(group), body_(group.Body(0)) {}

  const TXLSRecordBody* Body() const { return body_; }
  size_t Offset() const { return off_; }
  size_t Available() const { return body_ ? body_->Length() - off_ : 0; }
  const uint8_t* Here() const { return body_->Data() + off_; }

  void Seek(size_t off) { off_ = off; }
  void Advance(size_t n) { off_ += n; }  // n <= Available()
  void NextBody() {
    ++index_;
    body_ = group_.Body(index_);
    off_ = 0;
  }
  // Skips n bytes, continuing into the following bodies; false when the
  // bodies run out first.
  bool Skip(size_t n) {
    while (body_ != nullptr && n > Available()) {
      n -= Available();
      NextBody();
    }
    if (body_ == nullptr) return false;
    off_ += n;
    return true;
  }

 private:
  const TXLSBlobArray& group_;
  const TXLSRecordBody* body_;
  size_t index_ = 0;
  size_t off_ = 0;
};

}  // namespace

void DecodeSst(const TXLSBlobArray& group, TXLSSstTable& strings, uint32_t& read, uint32_t& total) {
  const TXLSRecordBody* first = group.Body(0);
  if (first == nullptr || !first->ReadU32(4, total)) return;

  // The number of strings is bounded by the bytes present (3 per string at
  // least), whatever the header announces.
  size_t bytes = 0;
  for (size_t i = 0; i < group.Count(); ++i) {
    if (const TXLSRecordBody* b = group.Body(i)) bytes += b->Length();
  }
  strings.Reserve(strings.Count() + std::min<size_t>(total, bytes / 3), bytes);

  TSstCursor cur(group);
  cur.Seek(8);
  bool unfinished = false;
  size_t missing = 0;  // characters still to come of an unfinished string
  size_t runs = 0;
  size_t ext = 0;
  while (cur.Body() != nullptr && (read < total || unfinished)) {
    if (cur.Available() == 0) {
      cur.NextBody();
      continue;
    }
    bool wide = false;
    size_t count = 0;
    if (unfinished) {
      wide = (*cur.Here() & 1) != 0;
      cur.Advance(1);
      count = missing;
    } else {
      // A header cut by a body boundary is not written by the spreadsheet:
      // decoding stops there.
      if (cur.Available() < 3) break;
      const uint8_t* h = cur.Here();
      count = LoadU16(h);
      const uint8_t options = h[2];
      wide = (options & 1) != 0;
      size_t header = 3;
      runs = 0;
      ext = 0;
      if (options & 8) {
        if (cur.Available() < header + 2) break;
        runs = LoadU16(h + header);
        header += 2;
      }
      if (options & 4) {
        if (cur.Available() < header + 4) break;
        ext = LoadU32(h + header);
        header += 4;
      }
      cur.Advance(header);
      if (!strings.Begin(read)) break;
    }
    const size_t width = wide ? 2 : 1;
    const size_t fit = cur.Available() / width;
    if (count > fit) {
      // The characters go on in the next body, which begins with a new
      // option byte for their width.
      strings.Append(cur.Here(), fit, wide);
      missing = count - fit;
      unfinished = true;
      cur.NextBody();
      continue;
    }
    strings.Append(cur.Here(), count, wide);
    cur.Advance(count * width);
    unfinished = false;
    ++read;
    // Formatting runs and phonetic data may cross into the next bodies
    // without any extra byte.
    if (!cur.Skip(4 * runs + ext)) break;
  }
}

}  // namespace xls
