/*
 * Lays out a compound file in memory from a tree of storages and streams, and lets a test patch
 * single fields of the result. The Add calls collect nodes by index, and Build turns them into an
 * image in one pass: it first assigns every sector number, then allocates the bytes and fills in
 * tables, data, directory and header. The image carries the sector numbers Build chose, and the
 * patching methods find their fields through them. A sink adapter feeds the same Add calls from
 * code that saves storages.
 */
#include "support/cfb_builder.h"

#include <algorithm>
#include <stdexcept>

namespace cfb_test {

namespace {

constexpr uint32_t kMini = 64;
constexpr uint32_t kCutoff = 4096;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;

// Rounds up, so 100 bytes in 64-byte units take (100 + 63) / 64 = 2, and zero bytes take none. The
// sum is 64-bit so that adding b - 1 cannot wrap for large sizes.
uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

// Folds a to z alone; other code units compare as they stand.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// The order a compound file keeps siblings in: shorter names first, then
// by upper-cased code units.
bool SiblingLess(const std::u16string& a, const std::u16string& b) {
  // Length decides before any letter does, so "Zz" sorts ahead of "Abc".
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
  // Names that differ only in ASCII case count as equal, which keeps this a strict ordering as the
  // sort requires.
  return false;
}

}  // namespace

std::vector<uint8_t> PatternBytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // 251 shares no factor with the sector sizes: data read one 512-byte sector too far is off by
  // 512 - 2 * 251 = 10 in each value, modulo 251.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i + seed) % 251);
  return v;
}

// --- image ---------------------------------------------------------------------

void CfbImage::PutU16(size_t offset, uint16_t v) {
  // Bounds-checked access makes a patch beyond the image, for instance after Truncate, throw
  // std::out_of_range.
  bytes.at(offset) = static_cast<uint8_t>(v);
  bytes.at(offset + 1) = static_cast<uint8_t>(v >> 8);
}

void CfbImage::PutU32(size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
}

size_t CfbImage::EntryOffset(uint32_t entry) const {
  // Directory sectors are consecutive in a built file.
  return SectorOffset(directory_start) + size_t{entry} * 128;
}

uint32_t CfbImage::GetLink(uint32_t entry, Link link) const {
  // The three links lie side by side at 68, 72 and 76, in the order of the Link enumerators, so
  // the enumerator's value is the index.
  const size_t off = EntryOffset(entry) + 68 + 4 * static_cast<size_t>(link);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{bytes.at(off + i)} << (8 * i);
  return v;
}

void CfbImage::SetFatEntry(uint32_t sector, uint32_t next) {
  const uint32_t per = sector_size / 4;
  // With 512-byte sectors a FAT sector holds 128 entries, so sector 130 is entry 2 of the second
  // FAT sector, 8 bytes in.
  PutU32(SectorOffset(fat_sectors.at(sector / per)) + (sector % per) * 4, next);
}

void CfbImage::SetMiniFatEntry(uint32_t mini_sector, uint32_t next) {
  // The mini FAT of a built file is consecutive from mini_fat_start.
  const uint32_t per = sector_size / 4;
  // Needs an image with at least one mini sector; otherwise mini_fat_start is still kEndOfChain
  // and points nowhere.
  PutU32(SectorOffset(mini_fat_start + mini_sector / per) + (mini_sector % per) * 4, next);
}

void CfbImage::SetLink(uint32_t entry, Link link, uint32_t target) {
  PutU32(EntryOffset(entry) + 68 + 4 * static_cast<size_t>(link), target);
}

void CfbImage::SetSize(uint32_t entry, uint64_t size) {
  PutU32(EntryOffset(entry) + 120, static_cast<uint32_t>(size));
  PutU32(EntryOffset(entry) + 124, static_cast<uint32_t>(size >> 32));
}

void CfbImage::SetStart(uint32_t entry, uint32_t sector) { PutU32(EntryOffset(entry) + 116, sector); }
void CfbImage::SetType(uint32_t entry, uint8_t type) { bytes.at(EntryOffset(entry) + 66) = type; }
void CfbImage::SetNameLength(uint32_t entry, uint16_t n) { PutU16(EntryOffset(entry) + 64, n); }
void CfbImage::SetHeaderU16(size_t offset, uint16_t value) { PutU16(offset, value); }
void CfbImage::SetHeaderU32(size_t offset, uint32_t value) { PutU32(offset, value); }

void CfbImage::SetDifatNext(size_t k, uint32_t next) {
  // The last four bytes of an extension sector hold the link, after the FAT sector numbers.
  PutU32(SectorOffset(difat_sectors.at(k)) + sector_size - 4, next);
}

// Taking the smaller size keeps a larger argument from growing the image with zero bytes.
void CfbImage::Truncate(size_t size) { bytes.resize(std::min(size, bytes.size())); }

// --- builder ---------------------------------------------------------------------

CfbBuilder::CfbBuilder() { nodes_.push_back({u"Root Entry", xls::etRoot, {}, {}}); }

uint32_t CfbBuilder::AddStorage(uint32_t parent, std::u16string name) {
  if (parent >= nodes_.size() || nodes_[parent].type == xls::etStream)
    throw std::invalid_argument("parent is not a storage");
  nodes_.push_back({std::move(name), xls::etStorage, {}, {}});
  const uint32_t id = static_cast<uint32_t>(nodes_.size() - 1);
  // The parent is looked up again by index because the push_back above may have moved the nodes.
  nodes_[parent].children.push_back(id);
  return id;
}

uint32_t CfbBuilder::AddStream(uint32_t parent, std::u16string name, std::vector<uint8_t> data) {
  if (parent >= nodes_.size() || nodes_[parent].type == xls::etStream)
    throw std::invalid_argument("parent is not a storage");
  nodes_.push_back({std::move(name), xls::etStream, std::move(data), {}});
  const uint32_t id = static_cast<uint32_t>(nodes_.size() - 1);
  nodes_[parent].children.push_back(id);
  return id;
}

CfbImage CfbBuilder::Build() const {
  const uint32_t entry_count = static_cast<uint32_t>(nodes_.size());
  const uint32_t kSector = sector_size_;
  const uint32_t per_fat = kSector / 4;
  // One slot of each extension sector is given up for the link to the next, leaving 127 of 128 at
  // 512 bytes.
  const uint32_t per_difat = per_fat - 1;
  CfbImage img;
  img.sector_size = kSector;
  // Storages and empty streams keep this value, as no sectors are assigned to them.
  img.entry_start.assign(entry_count, kEndOfChain);

  // Sector plan: big streams, mini stream, mini FAT, directory, FAT, DIFAT.
  uint32_t next_sector = 0;
  uint32_t next_mini = 0;
  std::vector<uint32_t> sector_count(entry_count, 0);
  for (uint32_t id = 1; id < entry_count; ++id) {
    const Node& n = nodes_[id];
    if (n.type != xls::etStream || n.data.empty()) continue;
    // A stream of 4095 bytes gets 64 mini sectors, while one of 4096 gets 8 ordinary 512-byte
    // sectors. In the first case entry_start counts mini sectors, in the second file sectors.
    if (n.data.size() < kCutoff) {
      img.entry_start[id] = next_mini;
      sector_count[id] = CeilDiv(n.data.size(), kMini);
      next_mini += sector_count[id];
    } else {
      img.entry_start[id] = next_sector;
      sector_count[id] = CeilDiv(n.data.size(), kSector);
      next_sector += sector_count[id];
    }
  }
  const uint32_t mini_stream_sectors = CeilDiv(uint64_t{next_mini} * kMini, kSector);
  if (mini_stream_sectors) img.mini_stream_start = next_sector;
  next_sector += mini_stream_sectors;
  const uint32_t mini_fat_sectors = CeilDiv(uint64_t{next_mini} * 4, kSector);
  if (mini_fat_sectors) img.mini_fat_start = next_sector;
  next_sector += mini_fat_sectors;
  const uint32_t dir_sectors = CeilDiv(uint64_t{entry_count} * 128, kSector);
  img.directory_start = next_sector;
  next_sector += dir_sectors;

  uint32_t fat_n = std::max<uint32_t>(1, min_fat_sectors_), difat_n = 0;
  // The FAT must also cover its own sectors and the DIFAT's, so its size is searched for. With
  // 512-byte sectors and 128 sectors already planned, one FAT sector gives 128 entries for a total
  // of 129, so a second is added: 256 entries for 130. Each step adds far more entries than
  // sectors, so the loop ends.
  for (;;) {
    // The header has room for 109 FAT sector numbers; a FAT of 236 sectors needs one extension
    // sector at 512 bytes, and 237 needs two.
    difat_n = fat_n > 109 ? CeilDiv(fat_n - 109, per_difat) : 0;
    const uint32_t total = next_sector + fat_n + difat_n;
    if (uint64_t{fat_n} * per_fat >= total) break;
    ++fat_n;
  }
  for (uint32_t i = 0; i < fat_n; ++i) img.fat_sectors.push_back(next_sector + i);
  next_sector += fat_n;
  for (uint32_t i = 0; i < difat_n; ++i) img.difat_sectors.push_back(next_sector + i);
  next_sector += difat_n;

  // The extra sector is the header, which fills a whole sector at either size; SectorOffset adds
  // the same one.
  img.bytes.assign((size_t{next_sector} + 1) * kSector, 0);

  // FAT: consecutive chains.
  std::vector<uint32_t> fat(size_t{fat_n} * per_fat, kFreeSect);
  // chain(5, 3) writes 6, 7 and the end mark into entries 5, 6 and 7.
  auto chain = [&](uint32_t first, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) fat[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
  };
  for (uint32_t id = 1; id < entry_count; ++id) {
    const Node& n = nodes_[id];
    if (n.type == xls::etStream && n.data.size() >= kCutoff) chain(img.entry_start[id], sector_count[id]);
  }
  if (mini_stream_sectors) chain(img.mini_stream_start, mini_stream_sectors);
  if (mini_fat_sectors) chain(img.mini_fat_start, mini_fat_sectors);
  chain(img.directory_start, dir_sectors);
  // FAT and DIFAT sectors carry their own marks instead of links, since they are found through the
  // header and the DIFAT.
  for (uint32_t s : img.fat_sectors) fat[s] = kFatSect;
  for (uint32_t s : img.difat_sectors) fat[s] = kDifSect;
  for (size_t i = 0; i < fat.size(); ++i)
    img.PutU32(img.SectorOffset(img.fat_sectors[i / per_fat]) + (i % per_fat) * 4, fat[i]);

  // Mini FAT and mini stream contents; stream data in the FAT.
  std::vector<uint32_t> mini_fat(size_t{mini_fat_sectors} * per_fat, kFreeSect);
  for (uint32_t id = 1; id < entry_count; ++id) {
    const Node& n = nodes_[id];
    if (n.type != xls::etStream || n.data.empty()) continue;
    if (n.data.size() < kCutoff) {
      const uint32_t first = img.entry_start[id];
      for (uint32_t i = 0; i < sector_count[id]; ++i)
        mini_fat[first + i] = i + 1 < sector_count[id] ? first + i + 1 : kEndOfChain;
      // The mini stream's sectors are consecutive, so a mini sector's place is a plain multiple of
      // 64 from its start.
      const size_t off = img.SectorOffset(img.mini_stream_start) + size_t{first} * kMini;
      std::copy(n.data.begin(), n.data.end(), img.bytes.begin() + off);
    } else {
      std::copy(n.data.begin(), n.data.end(), img.bytes.begin() + img.SectorOffset(img.entry_start[id]));
    }
  }
  // Without small streams the table is empty and mini_fat_start is not used.
  for (size_t i = 0; i < mini_fat.size(); ++i)
    img.PutU32(img.SectorOffset(img.mini_fat_start) + i * 4, mini_fat[i]);

  // Directory: every storage's children as a balanced tree in sibling order.
  std::vector<uint32_t> left(entry_count, kNoStream), right(entry_count, kNoStream),
      child(entry_count, kNoStream);
  for (uint32_t id = 0; id < entry_count; ++id) {
    std::vector<uint32_t> kids = nodes_[id].children;
    // Sorts a copy, leaving the node's own list in the order of adding.
    std::stable_sort(kids.begin(), kids.end(),
                     [&](uint32_t a, uint32_t b) { return SiblingLess(nodes_[a].name, nodes_[b].name); });
    // The middle child becomes the subtree's root: of four sorted children, the second is on top,
    // the first to its left, the third to its right with the fourth below it. The lambda receives
    // itself as an argument in order to recurse.
    auto build = [&](auto& self, int lo, int hi) -> uint32_t {
      if (lo > hi) return kNoStream;
      const int mid = (lo + hi) / 2;
      left[kids[mid]] = self(self, lo, mid - 1);
      right[kids[mid]] = self(self, mid + 1, hi);
      return kids[mid];
    };
    // The bounds are signed because an empty list gives hi = -1, which yields kNoStream.
    child[id] = build(build, 0, static_cast<int>(kids.size()) - 1);
  }
  for (uint32_t id = 0; id < entry_count; ++id) {
    const Node& n = nodes_[id];
    const size_t off = img.EntryOffset(id);
    // The name field ends at byte 64, so 31 units and a zero terminator fit. The stored length
    // counts bytes including the terminator: "Root Entry" gives 22.
    const size_t len = std::min<size_t>(n.name.size(), 31);
    for (size_t i = 0; i < len; ++i) img.PutU16(off + 2 * i, n.name[i]);
    img.PutU16(off + 64, static_cast<uint16_t>((len + 1) * 2));
    img.bytes[off + 66] = n.type;
    img.bytes[off + 67] = 1;  // black
    img.PutU32(off + 68, left[id]);
    img.PutU32(off + 72, right[id]);
    img.PutU32(off + 76, child[id]);
    if (id == 0) {
      // The root entry's start and size describe the mini stream, with the size counted in whole
      // mini sectors.
      img.PutU32(off + 116, img.mini_stream_start);
      img.PutU32(off + 120, next_mini * kMini);
    } else if (n.type == xls::etStream) {
      img.PutU32(off + 116, img.entry_start[id]);
      img.PutU32(off + 120, static_cast<uint32_t>(n.data.size()));
      img.PutU32(off + 124, static_cast<uint32_t>(uint64_t{n.data.size()} >> 32));
    }
  }
  // Unused slots of the last directory sector.
  for (uint32_t id = entry_count; id < dir_sectors * (kSector / 128); ++id) {
    const size_t off = img.EntryOffset(id);
    // Zero would be a valid link to the root entry, so empty slots need explicit end marks.
    img.PutU32(off + 68, kNoStream);
    img.PutU32(off + 72, kNoStream);
    img.PutU32(off + 76, kNoStream);
  }

  // DIFAT extension sectors.
  for (uint32_t k = 0; k < difat_n; ++k) {
    const size_t off = img.SectorOffset(img.difat_sectors[k]);
    for (uint32_t i = 0; i < per_difat; ++i) {
      // Numbering continues after the header's 109: at 512 bytes the first extension sector starts
      // at index 109, the second at 236.
      const size_t index = 109 + size_t{k} * per_difat + i;
      img.PutU32(off + 4 * i, index < fat_n ? img.fat_sectors[index] : kFreeSect);
    }
    img.PutU32(off + kSector - 4, k + 1 < difat_n ? img.difat_sectors[k + 1] : kEndOfChain);
  }

  // Header.
  static const uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(kSig, kSig + 8, img.bytes.begin());
  img.PutU16(24, 0x003E);
  img.PutU16(26, kSector == 4096 ? 4 : 3);
  img.PutU16(28, 0xFFFE);
  // Sector sizes are stored as powers of two: 9 for 512, 12 for 4096, and below 6 for the 64-byte
  // mini sectors.
  img.PutU16(30, kSector == 4096 ? 12 : 9);
  img.PutU16(32, 6);
  img.PutU32(40, kSector == 4096 ? dir_sectors : 0);
  img.PutU32(44, fat_n);
  img.PutU32(48, img.directory_start);
  img.PutU32(56, kCutoff);
  img.PutU32(60, img.mini_fat_start);
  img.PutU32(64, mini_fat_sectors);
  img.PutU32(68, difat_n ? img.difat_sectors[0] : kEndOfChain);
  img.PutU32(72, difat_n);
  // These slots end at 76 + 4 * 109 = 512, exactly filling the header of a 512-byte-sector file.
  for (uint32_t i = 0; i < 109; ++i) img.PutU32(76 + 4 * i, i < fat_n ? img.fat_sectors[i] : kFreeSect);
  return img;
}

// --- sink ---------------------------------------------------------------------------

xls::TXLSStorageSink* BuilderSink::CreateStorage(std::u16string_view name) {
  const uint32_t id = builder_.AddStorage(storage_, std::u16string(name));
  // This sink owns the child, so the returned pointer stays valid as long as the sink does, even
  // when the vector grows.
  children_.push_back(std::make_unique<BuilderSink>(builder_, id));
  return children_.back().get();
}

bool BuilderSink::WriteStream(std::u16string_view name, const uint8_t* data, size_t n) {
  // The bytes are copied, so the caller's buffer may go away afterwards. A bad parent shows up as
  // an exception from AddStream, not as a false result.
  builder_.AddStream(storage_, std::u16string(name), std::vector<uint8_t>(data, data + n));
  return true;
}

}  // namespace cfb_test
