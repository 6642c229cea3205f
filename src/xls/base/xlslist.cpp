/*
 * Each list pairs a vector, grown in blocks of 50 slots, with a hash from text to index. SetAt can
 * overwrite a text while the hash still knows the former one, so Replace and the string list's
 * lookup compare the stored text before they accept a hit. The key and object lists shift
 * positions by base_index_, while the string list counts from 0. In the key list, SetAt, Replace
 * and ChangeUse keep the use counts that Renumber later reads to choose and number the entries to
 * save.
 */
#include "xls/base/xlslist.h"

namespace xls {

namespace {
// Get returns a reference, so its empty answer needs an object that outlives the call.
const std::u16string kEmptyWide;

// Grows an array in fixed steps until position `pos` exists.
template <class Vec>
void grow_in_steps(Vec& v, int32_t pos, int32_t step) {
  // With 50 slots, position 50 gives 100 and position 120 gives 150. Slots added for the owning
  // lists start out null.
  size_t capacity = v.size();
  while (static_cast<size_t>(pos) >= capacity) capacity += static_cast<size_t>(step);
  if (capacity != v.size()) v.resize(capacity);
}
}  // namespace

// ---------------------------------------------------------------- TXLSKeyList

TXLSKeyList::TXLSKeyList() { Clear(); }

TXLSKeyList::~TXLSKeyList() = default;

void TXLSKeyList::Clear() {
  // The hash has no removal, so emptying it means making a new one.
  hash_ = std::make_unique<THashInteger>();
  // These are plain pointers into entries_ and must go before the entries they point to.
  renumbered_.clear();
  entries_.clear();
  entries_.resize(kGrowStep);
  count_ = 0;
  used_count_ = 0;
}

const TXLSKeyEntry* TXLSKeyList::EntryAt(int32_t index) const noexcept { return entry_at(index); }

const std::u16string& TXLSKeyList::Key(int32_t index) const noexcept {
  const TXLSKeyEntry* e = entry_at(index);
  return e != nullptr ? e->Key : default_key_;
}

int32_t TXLSKeyList::UseCountOf(int32_t index) const noexcept {
  const TXLSKeyEntry* e = entry_at(index);
  return e != nullptr ? e->UseCount : 0;
}

void TXLSKeyList::ensure_position(int32_t pos) { grow_in_steps(entries_, pos, kGrowStep); }

void TXLSKeyList::SetAt(int32_t index, std::u16string_view key) {
  if (index < base_index_) return;  // no position below the first entry
  const int32_t pos = index - base_index_;
  // Skipping ahead leaves null slots: with base 1, storing index 5 in an empty list makes count_ 5
  // while positions 0 to 3 have no entry.
  if (pos >= count_) count_ = pos + 1;
  ensure_position(pos);

  // The reference is taken after ensure_position, because growing the vector moves its slots.
  std::unique_ptr<TXLSKeyEntry>& slot = entries_[static_cast<size_t>(pos)];
  // The entry being replaced no longer counts as used.
  if (slot && is_counted(index) && slot->UseCount > 0) --used_count_;
  // The old entry is destroyed here, which ends the life of pointers to it from EntryAt or
  // Renumbered.
  slot = std::make_unique<TXLSKeyEntry>();
  slot->Key.assign(key);
  hash_->Set(key, index);
  if (is_counted(index)) {
    slot->UseCount = 1;
    ++used_count_;
  }
}

int32_t TXLSKeyList::Replace(int32_t old_index, std::u16string_view key) {
  if (old_index > base_index_) {
    // The first entry does not take this shortcut. When the hash leads back to it, one use is
    // released and added again, so its count ends unchanged.
    const TXLSKeyEntry* old = entry_at(old_index);
    if (old != nullptr && std::u16string_view(old->Key) == key) return old_index;
  }

  // The hash answers 0 for an absent key, so an entry at index 0 is never
  // found this way. A hit is checked against the entry, which SetAt may
  // have replaced with another key since.
  int32_t idx = hash_->Get(key);
  if (idx != 0) {
    const TXLSKeyEntry* e = entry_at(idx);
    if (e == nullptr || std::u16string_view(e->Key) != key) idx = 0;
  }
  if (idx != 0) {
    release_use(old_index);
    add_use(idx);
    return idx;
  }

  // With base 1 and three entries, the new one gets index 4 at position 3.
  idx = base_index_ + count_;
  ensure_position(count_);
  auto fresh = std::make_unique<TXLSKeyEntry>();
  fresh->Key.assign(key);
  if (is_counted(idx)) {
    fresh->UseCount = 1;
    ++used_count_;
  }
  entries_[static_cast<size_t>(count_)] = std::move(fresh);
  ++count_;
  hash_->Set(key, idx);
  // With base 1, an old_index of 0 lies below the list and is ignored.
  release_use(old_index);
  return idx;
}

// Clears the fixed entries as well, so that AddUse can recount from zero.
void TXLSKeyList::ResetUses() {
  for (int32_t pos = 0; pos < count_; ++pos)
    if (TXLSKeyEntry* e = entries_[static_cast<size_t>(pos)].get()) e->UseCount = 0;
  used_count_ = 0;
}

void TXLSKeyList::Renumber() {
  renumbered_.clear();
  int32_t next = 1;
  for (int32_t pos = 0; pos < count_; ++pos) {
    TXLSKeyEntry* e = entries_[static_cast<size_t>(pos)].get();
    if (e == nullptr) continue;
    // With one fixed entry and use counts 0, 0, 3, positions 0 and 2 become 1 and 2, and position
    // 1 gets 0.
    if (pos < fixed_count_ || e->UseCount > 0) {
      e->NewIndex = next++;
      e->OldIndex = base_index_ + pos;
      renumbered_.push_back(e);
    } else {
      e->NewIndex = 0;
    }
  }
  // This total includes the fixed entries, which add_use and release_use leave out.
  used_count_ = static_cast<int32_t>(renumbered_.size());
}

// Also 0 for an entry that Renumber dropped or has not yet numbered.
int32_t TXLSKeyList::NewIndexOf(int32_t index) const noexcept {
  const TXLSKeyEntry* e = entry_at(index);
  return e != nullptr ? e->NewIndex : 0;
}

// ------------------------------------------------------------- TXLSStringList

TXLSStringList::TXLSStringList() : hash_(std::make_unique<THashInteger>()) {}

TXLSStringList::~TXLSStringList() = default;

// The first Add asks for size 1 and gets 51 slots; reaching size 51 makes it 101. Growing moves
// the texts, so references from Get do not survive it.
void TXLSStringList::ensure_size(int32_t size) {
  // Positions 0..size-1 must exist; grow to size + 50 when they do not.
  if (static_cast<size_t>(size) >= items_.size()) items_.resize(static_cast<size_t>(size) + kGrowStep);
}

int32_t TXLSStringList::find(std::u16string_view text) const noexcept {
  const THashIntEntry* e = hash_->Find(text);
  if (e == nullptr) return -1;
  // SetAt may have put another text under that index since.
  const int32_t idx = e->Value;
  // The range test matters after SetCount lowers count_, since the hash keeps the higher indexes.
  if (idx < 0 || idx >= count_ || std::u16string_view(items_[static_cast<size_t>(idx)]) != text) return -1;
  return idx;
}

int32_t TXLSStringList::Add(std::u16string_view text) {
  const int32_t found = find(text);
  if (found >= 0) return found;
  const int32_t index = count_++;
  ensure_size(count_);
  items_[static_cast<size_t>(index)].assign(text);
  hash_->Set(text, index);
  return index;
}

const std::u16string& TXLSStringList::Get(int32_t index) const noexcept {
  if (index < 0 || index >= count_) return kEmptyWide;
  return items_[static_cast<size_t>(index)];
}

void TXLSStringList::SetAt(int32_t index, std::u16string_view text) {
  if (index < 0) return;
  if (index >= count_) {
    count_ = index + 1;
    ensure_size(count_);
  }
  items_[static_cast<size_t>(index)].assign(text);
  hash_->Set(text, index);
}

// The first text also has index 0; Contains tells it apart from an absent one.
int32_t TXLSStringList::IndexOf(std::u16string_view text) const noexcept {
  const int32_t found = find(text);
  return found >= 0 ? found : 0;
}

bool TXLSStringList::Contains(std::u16string_view text) const noexcept { return find(text) >= 0; }

void TXLSStringList::SetCount(int32_t count) {
  // After SetCount(164), the next new text gets index 164.
  count_ = count < 0 ? 0 : count;
  ensure_size(count_);
}

// ---------------------------------------------------------------- TXLSObjList

TXLSObjList::TXLSObjList() { Clear(); }

TXLSObjList::~TXLSObjList() = default;

void TXLSObjList::Clear() {
  hash_ = std::make_unique<THashInteger>();
  entries_.clear();
  entries_.resize(kGrowStep);
  count_ = 0;
}

int32_t TXLSObjList::IndexOf(std::u16string_view key) const noexcept {
  const THashIntEntry* e = hash_->Find(key);
  return e != nullptr ? e->Value : -1;
}

int32_t TXLSObjList::Add(std::unique_ptr<TXLSObjEntry> entry) {
  if (!entry) return -1;
  const int32_t held = IndexOf(entry->Key);
  if (held >= base_index_ && held - base_index_ < count_) {
    // The replaced object is destroyed here, so pointers to it from Get end.
    entries_[static_cast<size_t>(held - base_index_)] = std::move(entry);
    return held;
  }
  const int32_t index = base_index_ + count_;
  grow_in_steps(entries_, count_, kGrowStep);
  // The key must be read before the entry is moved into its slot.
  hash_->Set(entry->Key, index);
  entries_[static_cast<size_t>(count_)] = std::move(entry);
  ++count_;
  return index;
}

TXLSObjEntry* TXLSObjList::Get(int32_t index) const noexcept {
  // Computed in 64 bits, so a very negative index cannot overflow in the subtraction.
  const int64_t pos = int64_t{index} - base_index_;
  if (pos < 0 || pos >= count_) return nullptr;
  return entries_[static_cast<size_t>(pos)].get();
}

}  // namespace xls
