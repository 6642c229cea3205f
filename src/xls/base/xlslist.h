// Growable lists addressed by index with a hash from key to index: the base
// of the cell-format, font, number-format and style lists.
//
// TXLSKeyList keeps text keys with use counts (how many cells, rows and
// columns refer to each entry), so that saving can drop unused formats.
// TXLSStringList keeps texts by index. TXLSObjList keeps owned, keyed
// objects. Each list owns its entries and its hash; entries never move
// index and are never removed (only Clear empties a list).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xls/base/xlshash.h"

namespace xls {

class TXLSKeyEntry {
 public:
  std::u16string Key;
  int32_t UseCount = 0;
  int32_t NewIndex = 0;  // set by Renumber
  int32_t OldIndex = 0;  // set by Renumber
};

class TXLSKeyList {
 public:
  static constexpr int32_t kGrowStep = 50;

  TXLSKeyList();
  TXLSKeyList(const TXLSKeyList&) = delete;
  TXLSKeyList& operator=(const TXLSKeyList&) = delete;
  virtual ~TXLSKeyList();

  // Back to the state after creation (new hash, no entries, capacity 50);
  // BaseIndex, FixedCount and DefaultKey stay.
  void Clear();

  // DefaultKey for an index without an entry.
  const std::u16string& Key(int32_t index) const noexcept;
  // Stores a fresh entry with this key at index (the reader fills lists in
  // order). Entries past FixedCount start with one use.
  void SetAt(int32_t index, std::u16string_view key);
  // The find-or-add of a changed key: returns the index of an entry with
  // this key, appending one when there is none, and moves one use from
  // old_index (0: none) to it.
  int32_t Replace(int32_t old_index, std::u16string_view key);
  // Moves one use from old_index to new_index. Inline, with nothing to do
  // when both are the same: the reader moves one use for every cell it
  // stores, nearly always to the format the cell already has.
  void ChangeUse(int32_t old_index, int32_t new_index) noexcept {
    if (old_index == new_index) return;
    release_use(old_index);
    add_use(new_index);
  }
  void AddUse(int32_t index) noexcept { add_use(index); }
  void ResetUses();

  // Saving: numbers the entries in use (and the fixed ones) from 1.
  void Renumber();
  int32_t NewIndexOf(int32_t index) const noexcept;  // 0 outside the list

  int32_t Count() const noexcept { return count_; }
  int32_t Capacity() const noexcept { return static_cast<int32_t>(entries_.size()); }
  uint16_t BaseIndex() const noexcept { return base_index_; }
  void SetBaseIndex(uint16_t base) noexcept { base_index_ = base; }
  int32_t FixedCount() const noexcept { return fixed_count_; }
  void SetFixedCount(int32_t fixed) noexcept { fixed_count_ = fixed; }
  const std::u16string& DefaultKey() const noexcept { return default_key_; }
  void SetDefaultKey(std::u16string key) { default_key_ = std::move(key); }
  int32_t UsedCount() const noexcept { return used_count_; }
  // The use count of an entry; 0 for an index without an entry.
  int32_t UseCountOf(int32_t index) const noexcept;
  // The entry at index, or nullptr.
  const TXLSKeyEntry* EntryAt(int32_t index) const noexcept;
  // Entries in saving order, after Renumber (not owning).
  const std::vector<TXLSKeyEntry*>& Renumbered() const noexcept { return renumbered_; }
  const THashInteger& Hash() const noexcept { return *hash_; }

 private:
  TXLSKeyEntry* entry_at(int32_t index) const noexcept {
    const int64_t pos = int64_t{index} - base_index_;
    if (pos < 0 || pos >= count_) return nullptr;
    return entries_[static_cast<size_t>(pos)].get();
  }
  bool is_counted(int32_t index) const noexcept {
    return index >= base_index_ && int64_t{index} - base_index_ >= fixed_count_;
  }
  // The entry whose uses are counted at index, or nullptr: is_counted and
  // entry_at in one. Every cell a reader makes counts a use.
  TXLSKeyEntry* counted_entry(int32_t index) const noexcept {
    const int64_t pos = int64_t{index} - base_index_;
    if (pos < 0 || pos < fixed_count_ || pos >= count_) return nullptr;
    return entries_[static_cast<size_t>(pos)].get();
  }
  void release_use(int32_t index) noexcept {
    TXLSKeyEntry* e = counted_entry(index);
    if (e == nullptr) return;
    if (--e->UseCount == 0) --used_count_;
  }
  void add_use(int32_t index) noexcept {
    TXLSKeyEntry* e = counted_entry(index);
    if (e == nullptr) return;
    if (++e->UseCount == 1) ++used_count_;
  }
  void ensure_position(int32_t pos);

  std::unique_ptr<THashInteger> hash_;
  std::vector<std::unique_ptr<TXLSKeyEntry>> entries_;  // entry i at i - BaseIndex
  int32_t count_ = 0;
  std::u16string default_key_;
  uint16_t base_index_ = 1;
  int32_t fixed_count_ = 0;
  std::vector<TXLSKeyEntry*> renumbered_;
  int32_t used_count_ = 0;
};

// Texts by index from 0, with a hash from text to index.
class TXLSStringList {
 public:
  static constexpr int32_t kGrowStep = 50;

  TXLSStringList();
  TXLSStringList(const TXLSStringList&) = delete;
  TXLSStringList& operator=(const TXLSStringList&) = delete;
  virtual ~TXLSStringList();

  // The index of this text, appending it at Count when absent.
  int32_t Add(std::u16string_view text);
  // Empty text outside 0..Count-1.
  const std::u16string& Get(int32_t index) const noexcept;
  // Stores text at index (nothing for a negative index), extending Count.
  void SetAt(int32_t index, std::u16string_view text);
  // 0 when absent.
  int32_t IndexOf(std::u16string_view text) const noexcept;
  bool Contains(std::u16string_view text) const noexcept;

  int32_t Count() const noexcept { return count_; }
  // Moves the next free index (the number-format list starts its own ids
  // at 164); positions below it that were never set read as empty text.
  void SetCount(int32_t count);
  int32_t Capacity() const noexcept { return static_cast<int32_t>(items_.size()); }

 private:
  int32_t find(std::u16string_view text) const noexcept;  // -1 when absent
  void ensure_size(int32_t size);

  std::vector<std::u16string> items_;
  std::unique_ptr<THashInteger> hash_;
  int32_t count_ = 0;
};

// An owned, keyed object of a TXLSObjList; lists derive their entries.
class TXLSObjEntry {
 public:
  TXLSObjEntry() = default;
  explicit TXLSObjEntry(std::u16string key) : Key(std::move(key)) {}
  TXLSObjEntry(const TXLSObjEntry&) = delete;
  TXLSObjEntry& operator=(const TXLSObjEntry&) = delete;
  virtual ~TXLSObjEntry() = default;

  std::u16string Key;
};

class TXLSObjList {
 public:
  static constexpr int32_t kGrowStep = 50;

  TXLSObjList();
  TXLSObjList(const TXLSObjList&) = delete;
  TXLSObjList& operator=(const TXLSObjList&) = delete;
  virtual ~TXLSObjList();

  // Takes the entry. An entry whose key is already present replaces the one
  // held under that key (same index); otherwise it is appended. Returns the
  // index; -1 (nothing stored) for a null entry.
  int32_t Add(std::unique_ptr<TXLSObjEntry> entry);
  // nullptr outside the list.
  TXLSObjEntry* Get(int32_t index) const noexcept;
  // The index of the entry with this key, or -1.
  int32_t IndexOf(std::u16string_view key) const noexcept;
  // Back to the state after creation; BaseIndex stays.
  void Clear();

  int32_t Count() const noexcept { return count_; }
  int32_t Capacity() const noexcept { return static_cast<int32_t>(entries_.size()); }
  uint16_t BaseIndex() const noexcept { return base_index_; }
  void SetBaseIndex(uint16_t base) noexcept { base_index_ = base; }

 private:
  std::unique_ptr<THashInteger> hash_;
  std::vector<std::unique_ptr<TXLSObjEntry>> entries_;  // entry i at i - BaseIndex
  int32_t count_ = 0;
  uint16_t base_index_ = 1;
};

}  // namespace xls
