/*
 * Maps UTF-16 keys to entries through chained buckets, with typed tables for integers, strings and
 * flags on top. The low bits of a key's hash choose the bucket, and FindOrAdd grows the table if
 * needed, searches the chain and links a new entry only when the key is absent. owned_ keeps the
 * entries alive, while buckets_ and Next merely point at them. The typed Get methods return a
 * default for a missing key without adding it; Set overwrites the value of a key already there.
 */
#include "xls/base/xlshash.h"

#include "xls/base/text.h"

namespace xls {

namespace {
// Get returns references, so the defaults for missing keys must outlive the call.
const std::string kEmptyAnsi;
const std::u16string kEmptyWide;
}  // namespace

// The bucket count stays a power of two, so masking with mask_ (count - 1) selects a bucket.
THash::THash() : buckets_(8, nullptr) {}

THash::~THash() = default;

uint32_t THash::HashOf(std::u16string_view key) noexcept {
  uint32_t h = 0;
  for (char16_t c : key) h = h * 33u + static_cast<uint32_t>(c);
  // Folds higher bits into the low ones that pick the bucket. "A1" gives 65 * 33 + 49 = 2194, plus
  // 68 is 2262, which is bucket 6 of 8.
  return h + (h >> 5);
}

std::unique_ptr<THashEntry> THash::NewEntry() const { return std::make_unique<THashEntry>(); }

THashEntry* THash::find_hashed(std::u16string_view key, uint32_t hash) const noexcept {
  // The full hash is compared first to spare most text comparisons; the key still decides, since
  // different keys can share a hash.
  for (THashEntry* e = buckets_[hash & mask_]; e != nullptr; e = e->Next)
    if (e->Hash == hash && std::u16string_view(e->Key) == key) return e;
  return nullptr;
}

THashEntry* THash::Find(std::u16string_view key) const noexcept { return find_hashed(key, HashOf(key)); }

THashEntry& THash::FindOrAdd(std::u16string_view key) {
  // Keep the load at most one entry per bucket before an insertion.
  if (static_cast<uint32_t>(Count()) > mask_) Grow(1);
  const uint32_t hash = HashOf(key);
  if (THashEntry* found = find_hashed(key, hash)) return *found;

  std::unique_ptr<THashEntry> fresh = NewEntry();
  fresh->Hash = hash;
  fresh->Key.assign(key);
  // Taken only after Grow, which may move the buckets and change the mask.
  THashEntry*& head = buckets_[hash & mask_];
  fresh->Next = head;
  head = fresh.get();
  owned_.push_back(std::move(fresh));
  // Each entry has its own allocation, so this reference survives later growth of the table.
  return *owned_.back();
}

void THash::Grow(int shift) {
  if (shift <= 0) return;
  const uint64_t old_count = static_cast<uint64_t>(mask_) + 1;
  const uint64_t new_count = old_count << shift;
  if (new_count > (uint64_t{1} << 31)) return;  // beyond any table we build
  // A limit of -1 means none. With a limit of 10, a table of 8 refuses to become 16 and its chains
  // simply get longer.
  if (bucket_limit_ != -1 && static_cast<uint64_t>(bucket_limit_) < new_count) return;

  buckets_.resize(static_cast<size_t>(new_count), nullptr);
  mask_ = static_cast<uint32_t>(new_count - 1);
  // Entries whose hash now selects another bucket move to its head; the
  // rest keep their place in the old chain.
  for (uint64_t b = 0; b < old_count; ++b) {
    // link is the address of the pointer leading to the current entry, so unlinking needs no
    // separate case for the head.
    THashEntry** link = &buckets_[b];
    while (THashEntry* e = *link) {
      // From 8 to 16 buckets, hash 13 moves from bucket 5 to 13 while hash 5 stays. Moved entries
      // land at or beyond old_count, where this loop never goes.
      const uint32_t target = e->Hash & mask_;
      if (target == b) {
        link = &e->Next;
        continue;
      }
      *link = e->Next;
      e->Next = buckets_[target];
      buckets_[target] = e;
    }
  }
}

std::vector<std::string> THash::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(owned_.size());
  // Characters outside the code page become '?', so distinct keys can read alike here.
  ForEach([&keys](const THashEntry& e) { keys.push_back(WideToAnsi(e.Key)); });
  return keys;
}

DecimalKey::DecimalKey(int64_t value) noexcept {
  constexpr size_t n = sizeof(buf_) / sizeof(buf_[0]);
  start_ = n;
  // Work on the magnitude as unsigned so that the smallest value is fine.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Digits fill the buffer from its end: 42 writes '2', then '4'. Testing after the first pass
  // lets 0 yield "0".
  do {
    buf_[--start_] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) buf_[--start_] = u'-';
}

int32_t THashInteger::Get(std::u16string_view key) const noexcept {
  const THashIntEntry* e = Find(key);
  return e != nullptr ? e->Value : 0;
}

void THashInteger::Set(std::u16string_view key, int32_t value) { FindOrAdd(key).Value = value; }

const std::string& THashString::Get(std::u16string_view key) const noexcept {
  const THashStringEntry* e = Find(key);
  return e != nullptr ? e->Value : kEmptyAnsi;
}

void THashString::Set(std::u16string_view key, std::string value) { FindOrAdd(key).Value = std::move(value); }

// A missing key and a stored false read the same.
bool THashBool::Get(std::u16string_view key) const noexcept {
  const THashBoolEntry* e = Find(key);
  return e != nullptr && e->Value != 0;
}

void THashBool::Set(std::u16string_view key, bool flag) { FindOrAdd(key).Value = flag ? 1 : 0; }

// Indexes are keyed by their decimal text, so negative or widely spaced ones cost no empty slots.
const std::u16string& TWideStringArray::Get(int64_t index) const noexcept {
  const THashWideStringEntry* e = Find(DecimalKey(index));
  return e != nullptr ? e->Value : kEmptyWide;
}

void TWideStringArray::Set(int64_t index, std::u16string text) {
  FindOrAdd(DecimalKey(index)).Value = std::move(text);
}

}  // namespace xls
