// Decoding of the shared string table (the SST record with its CONTINUE
// bodies) into plain texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xls/read/biff/xlsread_stream.h"

namespace xls {

// The decoded strings, all characters in one buffer: a workbook's table
// holds many short strings, and one allocation per string would cost more
// than the text itself.
class TXLSSstTable {
 public:
  // Strings numbered so far, including those whose texts were dropped.
  size_t Count() const { return first_ + starts_.size(); }
  // String `index` (0-based); the empty text when there is none or when
  // its text was dropped.
  std::u16string_view Text(size_t index) const {
    if (index < first_ || index >= Count()) return {};
    const size_t at = index - first_;
    const size_t end = at + 1 < starts_.size() ? starts_[at + 1] : chars_.size();
    return std::u16string_view(chars_).substr(starts_[at], end - starts_[at]);
  }
  // Makes string `index` the one that Append extends (missing strings before
  // it are empty). Only the last string can grow. False, with nothing
  // begun, for a string whose text was dropped, and once the characters
  // would no longer fit the 32-bit starts (a table of 4 billion
  // characters, more than any file can hold in memory).
  bool Begin(size_t index) {
    if (index < first_ || chars_.size() > UINT32_MAX) return false;
    while (Count() <= index) starts_.push_back(static_cast<uint32_t>(chars_.size()));
    return true;
  }
  // Appends `count` characters of 8 bits (through the ANSI code page) or of
  // 16 bits from `p` to the last string.
  void Append(const uint8_t* p, size_t count, bool wide);
  void Reserve(size_t strings, size_t chars) {
    starts_.reserve(strings);
    chars_.reserve(chars);
  }
  // Lets the texts of every string numbered so far go (their numbers
  // stay taken): for a reader whose target keeps its own copy of them.
  void DropTexts() {
    first_ = Count();
    std::u16string().swap(chars_);
    std::vector<uint32_t>().swap(starts_);
  }

 private:
  size_t first_ = 0;  // the number of the first string still held
  std::u16string chars_;
  std::vector<uint32_t> starts_;  // where each held string begins in chars_ (4 bytes a string)
};

// Decodes the SST group: `total` becomes the announced number of unique
// strings, and every string completed is added to `strings` (string number
// n at index n - 1), counted in `read`. A string whose characters continue
// in the next CONTINUE body (each part with its own width) is assembled
// from its parts; formatting runs and phonetic data are skipped. Decoding
// stops when the bodies run out, whatever was announced, and never reads
// outside a body.
void DecodeSst(const TXLSBlobArray& group, TXLSSstTable& strings, uint32_t& read, uint32_t& total);

}  // namespace xls
