// Chained hash tables from wide-string keys to values, shared by the reader
// (record groups, string tables), the formula engine (function table,
// extern-sheet table) and the keyed lists.
//
// A table owns its entries. Descendants choose the entry class through the
// NewEntry factory; THashOf<Entry> does that for an entry class and gives
// typed Find / FindOrAdd, so a new table is usually just
//
//   class TMyTable : public THashOf<TMyEntry> { ... typed Get/Set ... };
//
// Lookups take std::u16string_view and allocate nothing; only adding a key
// copies it into its entry. There is no removal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// One entry of a chain. Entry classes derive from it and add their value.
class THashEntry {
 public:
  THashEntry() = default;
  THashEntry(const THashEntry&) = delete;
  THashEntry& operator=(const THashEntry&) = delete;
  virtual ~THashEntry() = default;

  THashEntry* Next = nullptr;  // next entry of the same bucket (not owning)
  uint32_t Hash = 0;           // HashOf(Key)
  std::u16string Key;
};

class THash {
 public:
  THash();
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;
  virtual ~THash();

  // h := h * 33 + c over the UTF-16 code units, then h + (h >> 5); all
  // arithmetic wraps at 32 bits.
  static uint32_t HashOf(std::u16string_view key) noexcept;

  bool Exists(std::u16string_view key) const noexcept { return Find(key) != nullptr; }
  // The entry with exactly this key (case-sensitive), or nullptr.
  THashEntry* Find(std::u16string_view key) const noexcept;
  // The entry with this key, created through NewEntry when absent. The table
  // grows first when it holds at least as many entries as buckets, also
  // when the key is already present.
  THashEntry& FindOrAdd(std::u16string_view key);
  // Multiplies the bucket count by 2^shift unless that passes BucketLimit.
  void Grow(int shift);

  // The keys as 8-bit text, in bucket order and chain order within a bucket.
  std::vector<std::string> Keys() const;

  // Calls fn(entry) for every entry, in the order of Keys().
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (THashEntry* head : buckets_)
      for (THashEntry* e = head; e != nullptr; e = e->Next) fn(*e);
  }

  uint32_t Mask() const noexcept { return mask_; }
  int32_t Count() const noexcept { return static_cast<int32_t>(owned_.size()); }
  // -1: no limit. Otherwise the bucket count never grows beyond it.
  int32_t BucketLimit() const noexcept { return bucket_limit_; }
  void SetBucketLimit(int32_t limit) noexcept { bucket_limit_ = limit; }

 protected:
  // The entry factory: a fresh, empty entry of this table's entry class.
  // The base table makes plain key-only entries.
  virtual std::unique_ptr<THashEntry> NewEntry() const;

 private:
  THashEntry* find_hashed(std::u16string_view key, uint32_t hash) const noexcept;

  std::vector<THashEntry*> buckets_;  // chain heads into owned_
  uint32_t mask_ = 7;
  int32_t bucket_limit_ = -1;
  std::vector<std::unique_ptr<THashEntry>> owned_;  // every entry, in insertion order
};

// A table whose entries are all of class Entry (which derives from
// THashEntry). The factory is final, so the typed accessors are exact.
template <class Entry>
class THashOf : public THash {
 public:
  Entry* Find(std::u16string_view key) const noexcept { return static_cast<Entry*>(THash::Find(key)); }
  Entry& FindOrAdd(std::u16string_view key) { return static_cast<Entry&>(THash::FindOrAdd(key)); }
  template <class Fn>
  void ForEach(Fn&& fn) const {
    THash::ForEach([&fn](THashEntry& e) { fn(static_cast<Entry&>(e)); });
  }

 protected:
  std::unique_ptr<THashEntry> NewEntry() const final { return std::make_unique<Entry>(); }
};

// The decimal text of an integer as a key, built on the stack so that
// integer-keyed lookups allocate nothing.
class DecimalKey {
 public:
  explicit DecimalKey(int64_t value) noexcept;
  std::u16string_view view() const noexcept {
    return {buf_ + start_, sizeof(buf_) / sizeof(buf_[0]) - start_};
  }
  operator std::u16string_view() const noexcept { return view(); }

 private:
  char16_t buf_[24];
  size_t start_;
};

class THashIntEntry : public THashEntry {
 public:
  int32_t Value = 0;
};
class THashStringEntry : public THashEntry {
 public:
  std::string Value;  // 8-bit (Windows-1252) text
};
class THashBoolEntry : public THashEntry {
 public:
  uint8_t Value = 0;
};
class THashWideStringEntry : public THashEntry {
 public:
  std::u16string Value;
};

class THashInteger : public THashOf<THashIntEntry> {
 public:
  // 0 when the key is absent.
  int32_t Get(std::u16string_view key) const noexcept;
  void Set(std::u16string_view key, int32_t value);
};

class THashString : public THashOf<THashStringEntry> {
 public:
  // Empty text when the key is absent.
  const std::string& Get(std::u16string_view key) const noexcept;
  void Set(std::u16string_view key, std::string value);
};

class THashBool : public THashOf<THashBoolEntry> {
 public:
  // false when the key is absent.
  bool Get(std::u16string_view key) const noexcept;
  void Set(std::u16string_view key, bool flag);
};

// Wide texts by integer index; the key is the index's decimal text.
class TWideStringArray : public THashOf<THashWideStringEntry> {
 public:
  // Empty text when the index has no entry.
  const std::u16string& Get(int64_t index) const noexcept;
  void Set(int64_t index, std::u16string text);
};

}  // namespace xls
