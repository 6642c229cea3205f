// The workbook's string store: every cell text is kept once, with a
// reference count, and cells hold only its index. The text itself is a
// SharedText, so a value read from a cell shares it instead of copying it,
// and stays valid after the store has dropped the entry.
//
// Indexes start at 1 (0 is never used) and stay valid for an entry's whole
// life: entries live in blocks of 100 that never move. A hash on the text
// finds an existing entry again, so equal texts share one entry. A text
// whose count falls to 0 is dropped and its index is reused (last freed,
// first reused) before the index range grows.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xls/base/variant.h"
#include "xls/base/xlsobject.h"

namespace xls {

class TXLSStringTable {
 public:
  static constexpr int32_t kBlockSize = 100;

  TXLSStringTable();
  TXLSStringTable(const TXLSStringTable&) = delete;
  TXLSStringTable& operator=(const TXLSStringTable&) = delete;
  ~TXLSStringTable();

  // One more reference to this text; a new entry when it is not present.
  // Empty texts are stored like any other.
  int32_t AddText(std::u16string_view text);
  // One more reference to an entry in use, without hashing its text again
  // (a reader that already holds the index of a shared text). Indexes that
  // are not in use are ignored.
  // True when it took the reference.
  bool AddReference(int32_t index) noexcept {
    Entry* e = entry(index);
    if (e == nullptr || e->refs == 0) return false;
    ++e->refs;
    ++total_refs_;
    return true;
  }
  // True when the entry at index is in use and holds exactly this text (a
  // reader checking that an index it remembered still stands for a text).
  bool Holds(int32_t index, std::u16string_view text) const noexcept {
    const Entry* e = entry(index);
    // Sizes first, then one memcmp: char16_t's own compare goes a unit at a
    // time, and this runs once per shared-string cell.
    if (e == nullptr || e->refs == 0) return false;
    const std::u16string_view held = view_of(*e);
    return held.size() == text.size() &&
           (text.empty() || std::memcmp(held.data(), text.data(), text.size() * sizeof(char16_t)) == 0);
  }
  // One reference less; the entry is freed at 0. Indexes that are not in
  // use are ignored.
  void ReleaseText(int32_t index);
  // Releases old (when above 0), then adds one reference to new (when it is
  // at least 1 and in use).
  void ExchangeText(int32_t old_index, int32_t new_index);
  // Empty text outside 1..HighIndex and for a free index. The view is good
  // until the entry is freed.
  std::u16string_view GetText(int32_t index) const noexcept {
    const Entry* e = entry(index);
    return e != nullptr ? view_of(*e) : std::u16string_view();
  }
  // The shared text itself, for a value that keeps it beyond the entry's
  // life (take a reference); nullptr for the empty text, outside
  // 1..HighIndex and for a free index.
  const SharedText* GetSharedText(int32_t index) const noexcept {
    const Entry* e = entry(index);
    return e != nullptr ? e->text.get() : nullptr;
  }
  // -1 outside 1..HighIndex.
  int32_t GetOutputPosition(int32_t index) const noexcept;
  // Gives the entries in use output positions 0, 1, ... in index order and
  // every other entry -1; the writer emits strings in that order.
  void Renumber();

  int32_t HighIndex() const noexcept { return high_index_; }
  int64_t TotalRefs() const noexcept { return total_refs_; }
  int32_t UniqueCount() const noexcept { return unique_count_; }
  // The reference count of an index; 0 when it is free or out of range.
  int32_t RefCount(int32_t index) const noexcept {
    const Entry* e = entry(index);
    return e != nullptr ? e->refs : 0;
  }

  // Writer settings.
  int32_t MaxRecordBody() const noexcept { return max_record_body_; }
  void SetMaxRecordBody(int32_t size) noexcept { max_record_body_ = size; }
  int32_t StringsPerBucket() const noexcept { return strings_per_bucket_; }
  void SetStringsPerBucket(int32_t n) noexcept { strings_per_bucket_ = n; }

  // Storage introspection (the growth and give-back rules are tested).
  int32_t AllocatedBlocks() const noexcept { return allocated_blocks_; }
  int32_t DirectoryLength() const noexcept { return static_cast<int32_t>(directory_.size()); }
  int32_t FreeStackSize() const noexcept { return free_count_; }
  int32_t BucketCount() const noexcept { return static_cast<int32_t>(buckets_.size()); }

 private:
  struct Entry {
    XLSRef<const SharedText> text;  // the store's own reference; null for the empty text and when free
    int32_t output_position = -1;
    int32_t refs = 0;
    uint32_t hash = 0;
  };
  using TXLSIncrementArray = std::array<Entry, kBlockSize>;

  // A hash node: the entry index of one text in use.
  struct TSTHashEntry {
    int32_t next = -1;  // next node of the bucket, -1 at the end
    uint32_t hash = 0;
    int32_t index = 0;
  };

  // Inline: every stored or read text cell comes through here.
  Entry* entry(int32_t index) noexcept {
    if (index < 1 || index > high_index_) return nullptr;
    return &(*directory_[static_cast<size_t>(index / kBlockSize)])[static_cast<size_t>(index % kBlockSize)];
  }
  const Entry* entry(int32_t index) const noexcept {
    return const_cast<TXLSStringTable*>(this)->entry(index);
  }
  static std::u16string_view view_of(const Entry& e) noexcept {
    return e.text ? e.text->View() : std::u16string_view();
  }
  Entry& make_slot(int32_t index);
  int32_t find(std::u16string_view text, uint32_t hash) const noexcept;
  void hash_insert(uint32_t hash, int32_t index);
  void hash_remove(uint32_t hash, int32_t index);
  void grow_buckets();
  int32_t take_index();
  void push_free(int32_t index);
  void give_back_storage();

  std::vector<std::unique_ptr<TXLSIncrementArray>> directory_;  // block i at i
  int32_t allocated_blocks_ = 0;                                // blocks 0..allocated_blocks_-1 exist
  int32_t high_index_ = 0;
  std::vector<int32_t> free_stack_;  // capacity managed in steps of 100
  int32_t free_count_ = 0;
  int64_t total_refs_ = 0;
  int32_t unique_count_ = 0;

  std::vector<int32_t> buckets_;  // node index of each chain head, -1 empty
  std::vector<TSTHashEntry> nodes_;
  int32_t free_node_ = -1;  // chain of recycled nodes through next
  int32_t node_count_ = 0;

  int32_t max_record_body_ = 8224;
  int32_t strings_per_bucket_ = 8;
};

}  // namespace xls
