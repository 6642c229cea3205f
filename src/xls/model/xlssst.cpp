/*
 * Stores each distinct text once under a counted index. AddText hashes the text and searches the
 * bucket chains; on a miss it takes an index from the free stack, or the one above high_index_,
 * fills the slot and links a hash node. ReleaseText undoes this when the count reaches 0. Slots,
 * hash nodes and the free stack refer to each other by number, so the vectors may grow without
 * breaking links. Output positions come from Renumber, which has to run after the last change and
 * before they are read.
 */
#include "xls/model/xlssst.h"

#include "xls/base/xlshash.h"

namespace xls {

namespace {

constexpr size_t kDirectoryStep = 100;   // directory positions added or cut at once
constexpr size_t kFreeStackStep = 100;   // free-index places added or cut at once
constexpr int32_t kGiveBackSlack = 200;  // unused room kept before giving storage back
}  // namespace

TXLSStringTable::TXLSStringTable() : buckets_(8, -1) {}

TXLSStringTable::~TXLSStringTable() = default;

// ------------------------------------------------------------------- storage

TXLSStringTable::Entry& TXLSStringTable::make_slot(int32_t index) {
  const size_t block = static_cast<size_t>(index / kBlockSize);
  while (block >= directory_.size()) directory_.resize(directory_.size() + kDirectoryStep);
  // Blocks are allocated in order, so every block below this one exists.
  while (static_cast<size_t>(allocated_blocks_) <= block)
    directory_[static_cast<size_t>(allocated_blocks_++)] = std::make_unique<TXLSIncrementArray>();
  return (*directory_[block])[static_cast<size_t>(index % kBlockSize)];
}

void TXLSStringTable::give_back_storage() {
  // Every slot above HighIndex is free, so whole blocks there can go.
  const int32_t slots_beyond = allocated_blocks_ * kBlockSize - 1 - high_index_;
  // At most one block goes per call. With 4 blocks (slots 0 to 399) and high_index_ down to 198,
  // 201 slots lie beyond it, so block 3 is freed.
  if (slots_beyond > kGiveBackSlack) directory_[static_cast<size_t>(--allocated_blocks_)].reset();

  const size_t needed = static_cast<size_t>(high_index_ / kBlockSize);
  // Here the slack counts directory positions, not slots.
  if (directory_.size() > needed + static_cast<size_t>(kGiveBackSlack)) {
    directory_.resize(directory_.size() - kDirectoryStep);
    // The cut destroys blocks in the removed positions, so the count has to follow or entries
    // would be sought in missing blocks.
    if (static_cast<size_t>(allocated_blocks_) > directory_.size())
      allocated_blocks_ = static_cast<int32_t>(directory_.size());
  }
}

int32_t TXLSStringTable::take_index() {
  if (free_count_ > 0) {
    // A stacked index stays within high_index_: that bound drops only when the entry at the top is
    // released, and a free slot cannot be released again.
    const int32_t index = free_stack_[static_cast<size_t>(--free_count_)];
    // With 300 places and 99 in use, 201 are spare and the stack shrinks to 200; the margin avoids
    // resizing back and forth.
    if (free_stack_.size() - static_cast<size_t>(free_count_) > 2 * kFreeStackStep)
      free_stack_.resize(free_stack_.size() - kFreeStackStep);
    return index;
  }
  // The slot is made before the bound moves, because entry() accepts an index as soon as
  // high_index_ covers it.
  make_slot(high_index_ + 1);
  return ++high_index_;
}

void TXLSStringTable::push_free(int32_t index) {
  if (static_cast<size_t>(free_count_) == free_stack_.size())
    free_stack_.resize(free_stack_.size() + kFreeStackStep);
  free_stack_[static_cast<size_t>(free_count_++)] = index;
}

// ---------------------------------------------------------------- hash index

int32_t TXLSStringTable::find(std::u16string_view text, uint32_t hash) const noexcept {
  // The bucket count starts at 8 and only doubles, so size minus one works as a bit mask.
  const size_t mask = buckets_.size() - 1;
  for (int32_t n = buckets_[hash & mask]; n != -1; n = nodes_[static_cast<size_t>(n)].next) {
    const TSTHashEntry& node = nodes_[static_cast<size_t>(n)];
    if (node.hash == hash && view_of(*entry(node.index)) == text) return node.index;
  }
  // 0 can mean "not found" because no entry has that index.
  return 0;
}

void TXLSStringTable::grow_buckets() {
  std::vector<int32_t> grown(buckets_.size() * 2, -1);
  const size_t mask = grown.size() - 1;
  for (int32_t head : buckets_) {
    for (int32_t n = head; n != -1;) {
      TSTHashEntry& node = nodes_[static_cast<size_t>(n)];
      // The old link is read first, since the node's next is about to point into the new chain.
      const int32_t next = node.next;
      int32_t& target = grown[node.hash & mask];
      node.next = target;
      target = n;
      n = next;
    }
  }
  buckets_.swap(grown);
}

void TXLSStringTable::hash_insert(uint32_t hash, int32_t index) {
  // Eight nodes fill 8 buckets, and the ninth insert doubles them to 16. Growth comes before the
  // chain head is picked, because it changes the mask.
  if (node_count_ > static_cast<int32_t>(buckets_.size()) - 1) grow_buckets();
  int32_t n;
  if (free_node_ != -1) {
    n = free_node_;
    free_node_ = nodes_[static_cast<size_t>(n)].next;
  } else {
    n = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  int32_t& head = buckets_[hash & (buckets_.size() - 1)];
  nodes_[static_cast<size_t>(n)] = TSTHashEntry{head, hash, index};
  head = n;
  ++node_count_;
}

void TXLSStringTable::hash_remove(uint32_t hash, int32_t index) {
  int32_t* link = &buckets_[hash & (buckets_.size() - 1)];
  while (*link != -1) {
    TSTHashEntry& node = nodes_[static_cast<size_t>(*link)];
    // Matching by index is enough, as an entry in use has one node, and it needs no text
    // comparison.
    if (node.index == index) {
      const int32_t n = *link;
      *link = node.next;
      node.next = free_node_;
      free_node_ = n;
      --node_count_;
      return;
    }
    link = &node.next;
  }
}

// ---------------------------------------------------------------- operations

int32_t TXLSStringTable::AddText(std::u16string_view text) {
  const uint32_t hash = THash::HashOf(text);
  ++total_refs_;
  if (const int32_t found = find(text, hash); found != 0) {
    ++entry(found)->refs;
    return found;
  }
  ++unique_count_;
  const int32_t index = take_index();
  Entry& e = *entry(index);
  e.text = text.empty() ? nullptr : XLSRef<const SharedText>::Adopt(SharedText::Make(text));
  e.refs = 1;
  e.hash = hash;
  e.output_position = -1;
  hash_insert(hash, index);
  return index;
}

void TXLSStringTable::ReleaseText(int32_t index) {
  Entry* e = entry(index);
  if (e == nullptr || e->refs == 0) return;
  --total_refs_;
  if (--e->refs > 0) return;

  --unique_count_;
  // The stored hash picks the chain, so it must still be the one AddText inserted with.
  hash_remove(e->hash, index);
  e->text = nullptr;  // the text goes now, or with the last value that still shares it
  if (index == high_index_) {
    --high_index_;
    give_back_storage();
  } else {
    push_free(index);
  }
}

void TXLSStringTable::ExchangeText(int32_t old_index, int32_t new_index) {
  // The new reference is taken first, so exchanging an index for itself
  // keeps the entry alive instead of freeing it and counting a dead slot.
  if (new_index >= 1) AddReference(new_index);
  if (old_index > 0) ReleaseText(old_index);
}

int32_t TXLSStringTable::GetOutputPosition(int32_t index) const noexcept {
  const Entry* e = entry(index);
  return e != nullptr ? e->output_position : -1;
}

void TXLSStringTable::Renumber() {
  int32_t next = 0;
  for (int32_t i = 1; i <= high_index_; ++i) {
    Entry& e = *entry(i);
    // With entries 1 and 3 in use and 2 free, the positions become 0, -1 and 1.
    e.output_position = e.refs >= 1 ? next++ : -1;
  }
}

}  // namespace xls
