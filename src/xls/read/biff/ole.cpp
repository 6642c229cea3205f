#include "xls/read/biff/ole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>

#include "xls/base/bytes.h"
#include "xls/base/text.h"

namespace xls {

namespace {

// Special sector numbers of the allocation tables.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kDirEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Who has claimed a sector. Streams are tagged with kStreamOwner + their
// directory entry number.
enum Owner : uint32_t {
  kFree = 0,
  kDifatOwner,
  kFatOwner,
  kDirectoryOwner,
  kMiniFatOwner,
  kMiniStreamOwner,
  kStreamOwner,
};

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

std::string OwnerName(uint32_t owner) {
  switch (owner) {
    case kDifatOwner:
      return "the DIFAT";
    case kFatOwner:
      return "the FAT";
    case kDirectoryOwner:
      return "the directory";
    case kMiniFatOwner:
      return "the mini FAT";
    case kMiniStreamOwner:
      return "the mini stream";
    default:
      return "directory entry " + std::to_string(owner - kStreamOwner);
  }
}

// Every sector (or mini sector) is tagged with the chain that claimed it, so
// a chain that loops or runs into another one is caught the moment it
// reaches a tagged entry.
bool IsUnclaimed(const std::vector<uint32_t>& owners, uint32_t index, uint32_t who, const std::string& what,
                 const char* unit, std::string& error) {
  if (owners[index] == kFree) return true;
  error = what + ": " + unit + " " + std::to_string(index) +
          (owners[index] == who ? " comes twice (the chain loops)"
                                : " already belongs to " + OwnerName(owners[index]));
  return false;
}

// What a FAT entry says, for messages about a chain that stops early.
std::string DescribeLink(uint32_t v) {
  switch (v) {
    case kFreeSect:
      return "0xFFFFFFFF (free)";
    case kFatSect:
      return "0xFFFFFFFD (FAT sector)";
    case kDifSect:
      return "0xFFFFFFFC (DIFAT sector)";
    default:
      return Hex(v);
  }
}

// ASCII-case-insensitive ordering of names, for the per-storage name index.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void SetError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// Reads up to n bytes at `offset` of a file; fewer at its end or on a read
// error, which a caller treats as the end of the file.
size_t ReadFileAt(int fd, uint64_t offset, uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, dst + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// One stretch of a stream: where it lies in the file (or in the mini
// stream) and how long it is.
struct TExtent {
  uint64_t offset = 0;
  size_t size = 0;
};

// A stream whose bytes are in memory: views of them, stretch by stretch.
class TMemoryStreamSource final : public IXLSByteSource {
 public:
  TMemoryStreamSource(const uint8_t* base, const std::vector<TExtent>& extents)
      : runs_(Views(base, extents)), source_(runs_.data(), runs_.size()) {}
  TMemoryStreamSource(const TMemoryStreamSource&) = delete;
  TMemoryStreamSource& operator=(const TMemoryStreamSource&) = delete;
  uint64_t Size() const override { return source_.Size(); }
  bool Next(TXLSByteRun& out) override { return source_.Next(out); }
  void Recycle() override {}

 private:
  static std::vector<TXLSByteRun> Views(const uint8_t* base, const std::vector<TExtent>& extents) {
    std::vector<TXLSByteRun> runs;
    for (const TExtent& e : extents) runs.push_back(TXLSByteRun{base + e.offset, e.size});
    return runs;
  }

  std::vector<TXLSByteRun> runs_;
  TXLSRunSource source_;  // over runs_
};

// A stream read from the file: chunks read into a few buffers that are
// used again and again, so that reading a stream of many megabytes touches
// only a window's worth of fresh memory. 64 KB: a chunk stays in the
// core's cache while its records are read, and is small enough for the
// allocator to hand out from its heap rather than map afresh each time.
class TFileStreamSource final : public IXLSByteSource {
 public:
  static constexpr size_t kChunk = size_t{64} << 10;

  // `fd` must stay open while the source lives.
  TFileStreamSource(int fd, std::vector<TExtent> extents, uint64_t size)
      : fd_(fd),
        extents_(std::move(extents)),
        size_(size),
        chunk_(static_cast<size_t>(std::min<uint64_t>(kChunk, size))) {}

  uint64_t Size() const override { return size_; }
  bool Next(TXLSByteRun& out) override { return NextChunk(out); }
  void Recycle() override {
    // Only the chunk handed out last is still viewed.
    for (size_t i = 0; i + 1 < live_.size(); ++i) {
      if (spare_.size() < kSpareChunks) spare_.push_back(std::move(live_[i]));
    }
    if (live_.size() > 1) live_.erase(live_.begin(), live_.end() - 1);
  }

 private:
  static constexpr size_t kSpareChunks = 2;

  bool NextChunk(TXLSByteRun& out) {
    if (ended_ || next_ >= extents_.size()) return false;
    std::unique_ptr<uint8_t[]> buffer;
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    } else {
      buffer.reset(new uint8_t[chunk_]);  // filled below: no zeroing
    }
    size_t filled = 0;
    while (filled < chunk_ && next_ < extents_.size()) {
      const TExtent& e = extents_[next_];
      const size_t want = std::min(chunk_ - filled, e.size - in_extent_);
      const size_t got = ReadFileAt(fd_, e.offset + in_extent_, buffer.get() + filled, want);
      filled += got;
      in_extent_ += got;
      if (got < want) {  // the file is shorter than when it was opened
        ended_ = true;
        break;
      }
      if (in_extent_ == e.size) {
        ++next_;
        in_extent_ = 0;
      }
    }
    if (filled == 0) {
      spare_.push_back(std::move(buffer));
      return false;
    }
    out = TXLSByteRun{buffer.get(), filled};
    live_.push_back(std::move(buffer));
    return true;
  }

  int fd_ = -1;
  std::vector<TExtent> extents_;
  uint64_t size_ = 0;
  size_t chunk_ = 0;
  size_t next_ = 0;       // the extent read next
  size_t in_extent_ = 0;  // bytes of it already read
  bool ended_ = false;
  std::vector<std::unique_ptr<uint8_t[]>> live_;   // handed out since the last Recycle
  std::vector<std::unique_ptr<uint8_t[]>> spare_;  // ready for the next chunks
};

}  // namespace

struct TXLSCompoundFile::Impl {
  struct Entry {
    bool reached = false;
    uint8_t type = 0;
    uint32_t depth = 0;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
    std::u16string name;
    // Streams: where their sectors are listed in chain_sectors, and how many
    // of their bytes those sectors really hold.
    bool in_mini = false;
    size_t chain_first = 0;
    size_t chain_count = 0;
    uint64_t available = 0;
    std::string problem;   // why the stream is shorter than its size
    std::string mismatch;  // why its chain does not end where its size does
    // Storages: children in tree order, and their positions sorted by name.
    std::vector<TXLSElementStat> children;
    std::vector<uint32_t> by_name;
  };

  // Where the file's bytes are: read through the descriptor of a file
  // opened by path (owned), or held in memory (OpenBytes). `real_size` is
  // what the file held when it was opened.
  int fd = -1;
  std::vector<uint8_t> memory;
  uint64_t real_size = 0;
  uint16_t major_version = 0;
  uint32_t sector_size = 0;
  uint32_t sector_count = 0;            // sectors after the header, incl. a partial last one
  uint32_t partial_sector = kNoStream;  // the last sector, when the file cuts it short
  uint32_t partial_bytes = 0;
  std::vector<uint32_t> owner;       // per sector
  std::vector<uint32_t> fat;         // per sector: the next sector of its chain
  std::vector<uint32_t> mini_fat;    // per mini sector
  std::vector<uint32_t> mini_owner;  // per mini sector
  std::vector<uint32_t> directory_sectors;
  std::vector<uint32_t> mini_stream_sectors;
  std::vector<uint32_t> chain_sectors;  // stream chains, one run per stream
  std::vector<Entry> entries;

  // The directory's and the mini stream's sectors, in chain order, read
  // once when the file is checked.
  std::vector<uint8_t> directory_bytes;
  std::vector<uint8_t> mini_stream_bytes;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  // Up to n bytes at `offset`; fewer at the end of the file.
  size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) const {
    if (fd >= 0) return ReadFileAt(fd, offset, dst, n);
    if (offset >= memory.size()) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, memory.size() - offset));
    std::memcpy(dst, memory.data() + offset, n);
    return n;
  }
  uint64_t SectorOffset(uint32_t s) const { return (uint64_t{s} + 1) * sector_size; }
  // The sectors in list order into `out` (replaced), whatever lies past the
  // end of the file as zeros; adjacent sectors are read at once.
  void ReadSectors(const std::vector<uint32_t>& sectors, std::vector<uint8_t>& out) const;
  const uint8_t* MiniSector(uint32_t m) const {
    return mini_stream_bytes.data() + size_t{m} * kMiniSectorSize;
  }

  bool ReadHeader(std::string& error, uint32_t& fat_count, uint32_t& first_dir, uint32_t& first_mini_fat,
                  uint32_t& first_difat, std::vector<uint32_t>& header_difat);
  bool LoadFat(uint32_t fat_count, uint32_t first_difat, const std::vector<uint32_t>& header_difat,
               std::string& error);
  bool ClaimSector(uint32_t s, uint32_t who, const std::string& what, bool whole, std::string& error);
  bool ClaimChain(uint32_t start, uint32_t who, uint64_t limit, const std::string& what, bool whole,
                  std::vector<uint32_t>& out, std::string& error);
  bool ClaimMiniChain(uint32_t start, uint32_t who, uint64_t limit, const std::string& what,
                      std::vector<uint32_t>& out, std::string& error);
  bool LoadDirectory(uint32_t first_dir, std::string& error);
  bool ParseEntry(uint32_t id, std::string& error);
  bool LoadMiniStream(uint32_t first_mini_fat, std::string& error);
  bool WalkTree(std::string& error);
  bool WalkStorage(uint32_t storage, std::vector<uint32_t>& pending, std::string& error);
  void ClaimStream(uint32_t id);
  void IndexNames(Entry& storage);
  // The stream's bytes as stretches, adjacent sectors joined: offsets in
  // the file, or in the mini stream for a small stream.
  std::vector<TExtent> Extents(const Entry& e) const;
  size_t Copy(const Entry& e, uint8_t* dst, size_t n) const;
  static std::unique_ptr<TXLSCompoundFile> Check(std::unique_ptr<Impl> impl, std::string* error);
};

// --- header, DIFAT and FAT -------------------------------------------------

bool TXLSCompoundFile::Impl::ReadHeader(std::string& error, uint32_t& fat_count, uint32_t& first_dir,
                                        uint32_t& first_mini_fat, uint32_t& first_difat,
                                        std::vector<uint32_t>& header_difat) {
  if (real_size < kHeaderSize) {
    error = "header: file size expected at least 512 bytes, saw " + std::to_string(real_size);
    return false;
  }
  uint8_t header[kHeaderSize];
  if (ReadAt(0, header, kHeaderSize) != kHeaderSize) {
    error = "header: the file could not be read";
    return false;
  }
  ByteReader r(header, kHeaderSize);
  const uint8_t* sig = nullptr;
  r.Bytes(8, sig);
  if (std::memcmp(sig, kSignature, 8) != 0) {
    char seen[32];
    std::snprintf(seen, sizeof seen, "%02X %02X %02X %02X %02X %02X %02X %02X", sig[0], sig[1], sig[2],
                  sig[3], sig[4], sig[5], sig[6], sig[7]);
    error = std::string("header: signature expected D0 CF 11 E0 A1 B1 1A E1, saw ") + seen;
    return false;
  }
  uint16_t minor = 0, byte_order = 0, sector_shift = 0, mini_shift = 0;
  uint32_t dir_count = 0, transaction = 0, cutoff = 0, mini_fat_count = 0, difat_count = 0;
  r.Skip(16);  // class id
  r.U16(minor);
  r.U16(major_version);
  r.U16(byte_order);
  r.U16(sector_shift);
  r.U16(mini_shift);
  r.Skip(6);
  r.U32(dir_count);
  r.U32(fat_count);
  r.U32(first_dir);
  r.U32(transaction);
  r.U32(cutoff);
  r.U32(first_mini_fat);
  r.U32(mini_fat_count);
  r.U32(first_difat);
  r.U32(difat_count);
  header_difat.resize(kHeaderDifatEntries);
  for (uint32_t& v : header_difat) r.U32(v);

  if (major_version != 3 && major_version != 4) {
    error = "header: major version expected 3 or 4, saw " + std::to_string(major_version);
    return false;
  }
  if (byte_order != 0xFFFE) {
    error = "header: byte order expected 0xFFFE, saw " + Hex(byte_order);
    return false;
  }
  if (sector_shift != 9 && sector_shift != 12) {
    error = "header: sector shift expected 9 or 12, saw " + std::to_string(sector_shift);
    return false;
  }
  if (mini_shift != 6) {
    error = "header: mini sector shift expected 6, saw " + std::to_string(mini_shift);
    return false;
  }
  if (cutoff != kMiniStreamCutoff) {
    error = "header: mini stream cutoff expected 4096, saw " + std::to_string(cutoff);
    return false;
  }
  sector_size = 1u << sector_shift;

  // Sectors after the header; a last sector the file cuts short still
  // counts, but only stream data may use its bytes.
  const uint64_t body = real_size > sector_size ? real_size - sector_size : 0;
  const uint64_t count = (body + sector_size - 1) / sector_size;
  sector_count = static_cast<uint32_t>(std::min<uint64_t>(count, kMaxRegSect + 1ull));
  if (body % sector_size != 0 && count <= kMaxRegSect + 1ull) {
    partial_sector = sector_count - 1;
    partial_bytes = static_cast<uint32_t>(body % sector_size);
  }
  owner.assign(sector_count, kFree);

  if (fat_count == 0 || fat_count > sector_count) {
    error = "header: FAT sector count expected 1.." + std::to_string(sector_count) +
            " (sectors in the file), saw " + std::to_string(fat_count);
    return false;
  }
  return true;
}

bool TXLSCompoundFile::Impl::ClaimSector(uint32_t s, uint32_t who, const std::string& what, bool whole,
                                         std::string& error) {
  if (s >= sector_count) {
    error = what + ": sector " + std::to_string(s) + " is past the end of the file (" +
            std::to_string(sector_count) + " sectors)";
    return false;
  }
  if (!IsUnclaimed(owner, s, who, what, "sector", error)) return false;
  if (whole && s == partial_sector) {
    error = what + ": sector " + std::to_string(s) + " is cut short by the end of the file (" +
            std::to_string(partial_bytes) + " of " + std::to_string(sector_size) + " bytes)";
    return false;
  }
  owner[s] = who;
  return true;
}

bool TXLSCompoundFile::Impl::LoadFat(uint32_t fat_count, uint32_t first_difat,
                                     const std::vector<uint32_t>& header_difat, std::string& error) {
  std::vector<uint32_t> fat_sectors;
  fat_sectors.reserve(fat_count);
  for (size_t i = 0; i < kHeaderDifatEntries && fat_sectors.size() < fat_count; ++i)
    fat_sectors.push_back(header_difat[i]);

  // The DIFAT extension: sectors of FAT sector numbers, the last number of
  // each being the next extension sector.
  const uint32_t per_sector = sector_size / 4 - 1;
  std::vector<uint8_t> sector;
  uint32_t next = first_difat;
  while (fat_sectors.size() < fat_count) {
    if (next == kEndOfChain || next == kFreeSect) {
      error = "DIFAT: chain ends after " + std::to_string(fat_sectors.size()) +
              " FAT sector numbers, header FAT sector count says " + std::to_string(fat_count);
      return false;
    }
    if (!ClaimSector(next, kDifatOwner, "DIFAT", true, error)) return false;
    ReadSectors({next}, sector);
    ByteReader r(sector.data(), sector_size);
    for (uint32_t i = 0; i < per_sector && fat_sectors.size() < fat_count; ++i) {
      uint32_t v = 0;
      r.U32(v);
      fat_sectors.push_back(v);
    }
    r.Seek(sector_size - 4);
    r.U32(next);
  }

  // Only the entries of sectors that exist matter; the rest of a FAT sector
  // describes space past the end of the file.
  fat.assign(sector_count, kFreeSect);
  for (size_t k = 0; k < fat_sectors.size(); ++k) {
    if (!ClaimSector(fat_sectors[k], kFatOwner, "FAT sector " + std::to_string(k) + " (from the DIFAT)", true,
                     error))
      return false;
  }
  std::vector<uint8_t> table;
  ReadSectors(fat_sectors, table);
  ByteReader r(table.data(), table.size());
  // Sectors past what the FAT sectors describe stay free.
  for (uint32_t& next_sector : fat) r.U32(next_sector);
  return true;
}

void TXLSCompoundFile::Impl::ReadSectors(const std::vector<uint32_t>& sectors,
                                         std::vector<uint8_t>& out) const {
  out.assign(sectors.size() * size_t{sector_size}, 0);
  for (size_t i = 0; i < sectors.size();) {
    size_t j = i + 1;
    while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1) ++j;
    ReadAt(SectorOffset(sectors[i]), out.data() + i * sector_size, (j - i) * sector_size);
    i = j;
  }
}

// Follows a FAT chain from `start`, claiming each sector for `who`, up to
// `limit` sectors or the end of the chain. On a fault `out` holds the sectors
// before it.
bool TXLSCompoundFile::Impl::ClaimChain(uint32_t start, uint32_t who, uint64_t limit, const std::string& what,
                                        bool whole, std::vector<uint32_t>& out, std::string& error) {
  uint32_t s = start;
  uint64_t taken = 0;
  while (taken < limit && s != kEndOfChain) {
    if (s > kMaxRegSect) {
      error = what + ": " +
              (taken == 0 ? "first sector" : "FAT entry of sector " + std::to_string(out.back())) +
              " expected a sector or end of chain, saw " + DescribeLink(s);
      return false;
    }
    if (!ClaimSector(s, who, what, whole, error)) return false;
    out.push_back(s);
    ++taken;
    s = fat[s];
  }
  return true;
}

bool TXLSCompoundFile::Impl::ClaimMiniChain(uint32_t start, uint32_t who, uint64_t limit,
                                            const std::string& what, std::vector<uint32_t>& out,
                                            std::string& error) {
  const uint32_t count = static_cast<uint32_t>(mini_owner.size());
  uint32_t m = start;
  uint64_t taken = 0;
  while (taken < limit && m != kEndOfChain) {
    if (m > kMaxRegSect) {
      error =
          what + ": " +
          (taken == 0 ? "first mini sector" : "mini FAT entry of mini sector " + std::to_string(out.back())) +
          " expected a mini sector or end of chain, saw " + DescribeLink(m);
      return false;
    }
    if (m >= count) {
      error = what + ": mini sector " + std::to_string(m) + " is past the end of the mini stream (" +
              std::to_string(count) + " mini sectors)";
      return false;
    }
    if (!IsUnclaimed(mini_owner, m, who, what, "mini sector", error)) return false;
    mini_owner[m] = who;
    out.push_back(m);
    ++taken;
    m = m < mini_fat.size() ? mini_fat[m] : kFreeSect;
  }
  return true;
}

// --- directory ---------------------------------------------------------------

bool TXLSCompoundFile::Impl::LoadDirectory(uint32_t first_dir, std::string& error) {
  // The last directory sector may be cut short by the end of the file: the
  // zeros in its place read as entries that no link may reach.
  if (!ClaimChain(first_dir, kDirectoryOwner, UINT64_MAX, "directory", false, directory_sectors, error))
    return false;
  if (directory_sectors.empty()) {
    error = "header: first directory sector expected a sector, saw " + DescribeLink(first_dir);
    return false;
  }
  entries.resize(directory_sectors.size() * (sector_size / kDirEntrySize));
  ReadSectors(directory_sectors, directory_bytes);
  if (!ParseEntry(kRootId, error)) return false;
  if (entries[kRootId].type != etRoot) {
    error = "directory entry 0: type expected 5 (root), saw " + std::to_string(entries[kRootId].type);
    return false;
  }
  entries[kRootId].reached = true;
  return true;
}

bool TXLSCompoundFile::Impl::ParseEntry(uint32_t id, std::string& error) {
  const uint64_t off = uint64_t{id} * kDirEntrySize;
  ByteReader r(directory_bytes.data() + off, kDirEntrySize);
  Entry& e = entries[id];
  const std::string where = "directory entry " + std::to_string(id);
  const uint8_t* name = nullptr;
  uint16_t name_bytes = 0;
  r.Bytes(64, name);
  r.U16(name_bytes);
  r.U8(e.type);
  r.Skip(1);  // colour: the tree's balance does not matter to a reader
  r.U32(e.left);
  r.U32(e.right);
  r.U32(e.child);
  r.Skip(16 + 4 + 16);  // class id, state bits, times
  uint32_t size_low = 0, size_high = 0;
  r.U32(e.start);
  r.U32(size_low);
  r.U32(size_high);
  e.size = uint64_t{size_high} << 32 | size_low;
  // Version 3 files keep only 32 bits of size; writers leave junk above.
  if (major_version == 3) e.size &= 0xFFFFFFFFu;
  if (name_bytes < 2 || name_bytes > 64 || name_bytes % 2 != 0) {
    error = where + ": name length expected an even 2..64, saw " + std::to_string(name_bytes);
    return false;
  }
  e.name.resize(name_bytes / 2 - 1);
  LoadUtf16Units(name, e.name.size(), e.name.data());
  return true;
}

bool TXLSCompoundFile::Impl::LoadMiniStream(uint32_t first_mini_fat, std::string& error) {
  const Entry& root = entries[kRootId];
  if (root.size == 0) return true;
  const uint64_t needed = (root.size + sector_size - 1) / sector_size;
  if (!ClaimChain(root.start, kMiniStreamOwner, needed, "mini stream (root entry's chain)", false,
                  mini_stream_sectors, error))
    return false;
  // A file that ends inside the mini stream leaves it shorter, which
  // shortens only the small streams that lie past the cut.
  uint64_t held = 0;
  bool cut = false;
  for (size_t i = 0; i < mini_stream_sectors.size(); ++i) {
    if (mini_stream_sectors[i] == partial_sector) {
      held += partial_bytes;
      mini_stream_sectors.resize(i + 1);
      cut = true;
      break;
    }
    held += sector_size;
  }
  if (!cut && mini_stream_sectors.size() < needed) {
    error = "directory entry 0: mini stream size " + std::to_string(root.size) + " needs " +
            std::to_string(needed) + " sectors, its chain has " + std::to_string(mini_stream_sectors.size());
    return false;
  }
  ReadSectors(mini_stream_sectors, mini_stream_bytes);
  const uint64_t mini_count =
      held >= root.size ? (root.size + kMiniSectorSize - 1) / kMiniSectorSize : held / kMiniSectorSize;
  mini_owner.assign(mini_count, kFree);

  std::vector<uint32_t> mini_fat_sectors;
  if (!ClaimChain(first_mini_fat, kMiniFatOwner, UINT64_MAX, "mini FAT", true, mini_fat_sectors, error))
    return false;
  const uint32_t per_fat = sector_size / 4;
  mini_fat.assign(std::min<uint64_t>(mini_count, uint64_t{mini_fat_sectors.size()} * per_fat), kFreeSect);
  std::vector<uint8_t> table;
  ReadSectors(mini_fat_sectors, table);
  ByteReader r(table.data(), table.size());
  for (uint32_t& next_sector : mini_fat) r.U32(next_sector);
  return true;
}

// Walks every storage's red-black tree in order, breadth first over the
// storages. Each entry may be reached once: a second arrival is a cycle (or
// two parents sharing a child), which no tree has.
bool TXLSCompoundFile::Impl::WalkTree(std::string& error) {
  std::vector<uint32_t> pending{kRootId};
  for (size_t i = 0; i < pending.size(); ++i) {
    if (!WalkStorage(pending[i], pending, error)) return false;
  }
  return true;
}

bool TXLSCompoundFile::Impl::WalkStorage(uint32_t storage, std::vector<uint32_t>& pending,
                                         std::string& error) {
  const uint32_t count = static_cast<uint32_t>(entries.size());
  std::unordered_set<std::u16string> names;
  std::vector<uint32_t> stack;
  uint32_t from = storage;
  const char* link = "child";
  uint32_t cur = entries[storage].child;
  while (cur != kNoStream || !stack.empty()) {
    while (cur != kNoStream) {
      if (cur >= count) {
        error = "directory entry " + std::to_string(from) + ": " + link + " expected an entry below " +
                std::to_string(count) + " or none, saw " + std::to_string(cur);
        return false;
      }
      if (entries[cur].reached) {
        error = "directory entry " + std::to_string(from) + ": " + link + " " + std::to_string(cur) +
                " is reached a second time (the tree loops)";
        return false;
      }
      if (!ParseEntry(cur, error)) return false;
      Entry& e = entries[cur];
      e.reached = true;
      if (e.type != etStorage && e.type != etStream) {
        error = "directory entry " + std::to_string(cur) + ": type expected 1 (storage) or 2 (stream), saw " +
                std::to_string(e.type);
        return false;
      }
      stack.push_back(cur);
      from = cur;
      link = "left sibling";
      cur = e.left;
    }
    const uint32_t id = stack.back();
    stack.pop_back();
    Entry& e = entries[id];
    // A name can be opened only once per storage, so a later entry of the
    // same name is left out: it could never be reached by name, and copying
    // the first one's bytes once per duplicate would multiply memory.
    if (names.insert(AsciiUpper(e.name)).second) {
      e.depth = entries[storage].depth + 1;
      entries[storage].children.push_back({e.name, e.type, e.type == etStream ? e.size : 0, id});
      if (e.type == etStorage) pending.push_back(id);
      if (e.type == etStream) ClaimStream(id);
    }
    from = id;
    link = "right sibling";
    cur = e.right;
  }
  IndexNames(entries[storage]);
  return true;
}

void TXLSCompoundFile::Impl::IndexNames(Entry& storage) {
  storage.by_name.resize(storage.children.size());
  for (uint32_t i = 0; i < storage.by_name.size(); ++i) storage.by_name[i] = i;
  std::sort(storage.by_name.begin(), storage.by_name.end(), [&](uint32_t a, uint32_t b) {
    return CompareNoCase(storage.children[a].name, storage.children[b].name) < 0;
  });
}

// Claims a stream's chain, as far as its size needs. A fault in the chain is
// the stream's own: it ends the stream there and leaves the file usable.
void TXLSCompoundFile::Impl::ClaimStream(uint32_t id) {
  Entry& e = entries[id];
  e.chain_first = chain_sectors.size();
  if (e.size == 0) return;
  const std::string what =
      "stream \"" + WideToUtf8(e.name) + "\" (directory entry " + std::to_string(id) + ")";
  e.in_mini = e.size < kMiniStreamCutoff;
  const uint32_t unit = e.in_mini ? kMiniSectorSize : sector_size;
  const uint64_t needed = (e.size + unit - 1) / unit;
  std::string fault;
  if (e.in_mini) {
    ClaimMiniChain(e.start, kStreamOwner + id, needed, what, chain_sectors, fault);
  } else {
    ClaimChain(e.start, kStreamOwner + id, needed, what, false, chain_sectors, fault);
  }
  e.chain_count = chain_sectors.size() - e.chain_first;

  // Bytes held: whole units up to a sector the end of the file cuts short.
  uint64_t held = 0;
  for (size_t i = 0; i < e.chain_count; ++i) {
    const uint32_t s = chain_sectors[e.chain_first + i];
    if (!e.in_mini && s == partial_sector) {
      held += partial_bytes;
      e.chain_count = i + 1;
      if (fault.empty() && held < e.size)
        fault = what + ": sector " + std::to_string(s) + " is cut short by the end of the file";
      break;
    }
    held += unit;
  }
  // A whole chain ends with the last sector its size needs. Every program
  // writes it so; one that goes on belongs to another size, and so another
  // save, than the directory entry read.
  if (fault.empty() && e.chain_count > 0 && e.chain_count == needed) {
    const uint32_t last = chain_sectors.back();
    const uint32_t next = e.in_mini ? (last < mini_fat.size() ? mini_fat[last] : kFreeSect)
                                    : (last < fat.size() ? fat[last] : kFreeSect);
    if (next != kEndOfChain)
      e.mismatch = what + ": its chain goes on past the " + std::to_string(needed) +
                   " sectors of its size (" + std::to_string(e.size) + " bytes), to " + DescribeLink(next);
  }
  e.available = std::min(held, e.size);
  if (e.available < e.size) {
    if (fault.empty()) fault = what + ": chain ends after " + std::to_string(e.chain_count) + " sectors";
    e.problem = fault + "; size " + std::to_string(e.size) + " expected, " + std::to_string(e.available) +
                " bytes available";
  }
}

std::vector<TExtent> TXLSCompoundFile::Impl::Extents(const Entry& e) const {
  std::vector<TExtent> out;
  const uint32_t unit = e.in_mini ? kMiniSectorSize : sector_size;
  uint64_t left = e.available;
  for (size_t i = 0; i < e.chain_count && left > 0; ++i) {
    const uint32_t s = chain_sectors[e.chain_first + i];
    const uint64_t offset = e.in_mini ? uint64_t{s} * kMiniSectorSize : SectorOffset(s);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(unit, left));
    left -= n;
    if (!out.empty() && out.back().offset + out.back().size == offset) {
      out.back().size += n;
    } else {
      out.push_back(TExtent{offset, n});
    }
  }
  return out;
}

size_t TXLSCompoundFile::Impl::Copy(const Entry& e, uint8_t* dst, size_t n) const {
  n = static_cast<size_t>(std::min<uint64_t>(n, e.available));
  size_t done = 0;
  for (const TExtent& x : Extents(e)) {
    if (done == n) break;
    const size_t k = std::min(x.size, n - done);
    if (e.in_mini) {
      std::memcpy(dst + done, mini_stream_bytes.data() + x.offset, k);
      done += k;
      continue;
    }
    const size_t got = ReadAt(x.offset, dst + done, k);
    done += got;
    if (got < k) break;  // the file is shorter than when it was opened
  }
  return done;
}

// --- the public face -----------------------------------------------------------

TXLSCompoundFile::TXLSCompoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TXLSCompoundFile::~TXLSCompoundFile() = default;

std::unique_ptr<TXLSCompoundFile> TXLSCompoundFile::Open(const std::string& path, std::string* error) {
  // O_NONBLOCK: a named pipe at the path would otherwise hold the open
  // until some writer comes; it is refused below like any other file that
  // is not a regular one. Reads of a regular file do not heed the flag.
  // Only the tables are read now; a stream's sectors are read when the
  // stream is, through the descriptor the compound file keeps (and closes).
  auto impl = std::make_unique<Impl>();
  impl->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (impl->fd < 0) {
    SetError(error, "cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  if (::fstat(impl->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SetError(error, path + " is not a regular file");
    return nullptr;
  }
  impl->real_size = static_cast<uint64_t>(st.st_size);
  return Impl::Check(std::move(impl), error);
}

std::unique_ptr<TXLSCompoundFile> TXLSCompoundFile::OpenBytes(std::vector<uint8_t> bytes,
                                                              std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->real_size = bytes.size();
  impl->memory = std::move(bytes);
  return Impl::Check(std::move(impl), error);
}

std::unique_ptr<TXLSCompoundFile> TXLSCompoundFile::OpenBytes(const uint8_t* data, size_t size,
                                                              std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->real_size = size;
  try {
    if (size > 0) impl->memory.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    SetError(error, std::to_string(size) + " bytes do not fit in memory");
    return nullptr;
  }
  return Impl::Check(std::move(impl), error);
}

std::unique_ptr<TXLSCompoundFile> TXLSCompoundFile::Impl::Check(std::unique_ptr<Impl> impl,
                                                                std::string* error) {
  std::string why;
  uint32_t fat_count = 0, first_dir = 0, first_mini_fat = 0, first_difat = 0;
  std::vector<uint32_t> header_difat;
  bool ok = false;
  try {
    // Every table below is bounded by the file's size; an allocation can
    // still fail for a huge file, which is then just unusable.
    ok = impl->ReadHeader(why, fat_count, first_dir, first_mini_fat, first_difat, header_difat) &&
         impl->LoadFat(fat_count, first_difat, header_difat, why) && impl->LoadDirectory(first_dir, why) &&
         impl->LoadMiniStream(first_mini_fat, why) && impl->WalkTree(why);
  } catch (const std::bad_alloc&) {
    why = "the file's tables do not fit in memory";
    ok = false;
  }
  if (!ok) {
    SetError(error, why);
    return nullptr;
  }
  // Tables only needed while checking.
  std::vector<uint32_t>().swap(impl->owner);
  std::vector<uint32_t>().swap(impl->mini_owner);
  std::vector<uint32_t>().swap(impl->fat);
  std::vector<uint32_t>().swap(impl->mini_fat);
  return std::unique_ptr<TXLSCompoundFile>(new TXLSCompoundFile(std::move(impl)));
}

const std::vector<TXLSElementStat>& TXLSCompoundFile::Elements(uint32_t storage_id) const {
  static const std::vector<TXLSElementStat> kNone;
  if (storage_id >= impl_->entries.size()) return kNone;
  const Impl::Entry& e = impl_->entries[storage_id];
  if (!e.reached || (e.type != etStorage && e.type != etRoot)) return kNone;
  return e.children;
}

bool TXLSCompoundFile::FindElement(uint32_t storage_id, std::u16string_view name, TXLSElementType type,
                                   TXLSElementStat& out) const {
  const std::vector<TXLSElementStat>& children = Elements(storage_id);
  if (children.empty()) return false;
  const std::vector<uint32_t>& index = impl_->entries[storage_id].by_name;
  auto it = std::lower_bound(index.begin(), index.end(), name, [&](uint32_t pos, std::u16string_view n) {
    return CompareNoCase(children[pos].name, n) < 0;
  });
  if (it == index.end() || CompareNoCase(children[*it].name, name) != 0) return false;
  if (children[*it].type != type) return false;
  out = children[*it];
  return true;
}

uint64_t TXLSCompoundFile::StreamBytesAvailable(uint32_t stream_id) const {
  if (stream_id >= impl_->entries.size()) return 0;
  const Impl::Entry& e = impl_->entries[stream_id];
  return e.reached && e.type == etStream ? e.available : 0;
}

size_t TXLSCompoundFile::CopyStream(uint32_t stream_id, uint8_t* dst, size_t n) const {
  if (StreamBytesAvailable(stream_id) == 0) return 0;
  return impl_->Copy(impl_->entries[stream_id], dst, n);
}

TXLSStreamResult TXLSCompoundFile::ReadStream(uint32_t stream_id, std::vector<uint8_t>& out,
                                              std::string* error) const {
  out.clear();
  if (stream_id >= impl_->entries.size() || !impl_->entries[stream_id].reached ||
      impl_->entries[stream_id].type != etStream) {
    SetError(error, "directory entry " + std::to_string(stream_id) + " is not a stream");
    return TXLSStreamResult::kNotFound;
  }
  const Impl::Entry& e = impl_->entries[stream_id];
  out.resize(static_cast<size_t>(e.available));
  const size_t got = impl_->Copy(e, out.data(), out.size());
  if (got < out.size()) {
    out.resize(got);
    SetError(error, "stream \"" + WideToUtf8(e.name) + "\": the file ended after " + std::to_string(got) +
                        " of its " + std::to_string(e.available) + " bytes while it was read");
    return TXLSStreamResult::kTruncated;
  }
  if (!e.problem.empty()) {
    SetError(error, e.problem);
    return TXLSStreamResult::kTruncated;
  }
  SetError(error, e.mismatch);
  return e.mismatch.empty() ? TXLSStreamResult::kOk : TXLSStreamResult::kMismatched;
}

TXLSStreamResult TXLSCompoundFile::OpenStream(uint32_t stream_id, std::unique_ptr<IXLSByteSource>& out,
                                              std::string* error) const {
  out.reset();
  if (stream_id >= impl_->entries.size() || !impl_->entries[stream_id].reached ||
      impl_->entries[stream_id].type != etStream) {
    SetError(error, "directory entry " + std::to_string(stream_id) + " is not a stream");
    return TXLSStreamResult::kNotFound;
  }
  const Impl::Entry& e = impl_->entries[stream_id];
  if (e.in_mini) {
    out = std::make_unique<TMemoryStreamSource>(impl_->mini_stream_bytes.data(), impl_->Extents(e));
  } else if (impl_->fd >= 0) {
    out = std::make_unique<TFileStreamSource>(impl_->fd, impl_->Extents(e), e.available);
  } else {
    out = std::make_unique<TMemoryStreamSource>(impl_->memory.data(), impl_->Extents(e));
  }
  if (!e.problem.empty()) {
    SetError(error, e.problem);
    return TXLSStreamResult::kTruncated;
  }
  SetError(error, e.mismatch);
  return e.mismatch.empty() ? TXLSStreamResult::kOk : TXLSStreamResult::kMismatched;
}

TXLSStreamResult TXLSCompoundFile::FindStream(std::u16string_view name, std::vector<uint8_t>& out,
                                              std::string* error) const {
  TXLSElementStat stat;
  if (!FindElement(kRootId, name, etStream, stat)) {
    out.clear();
    SetError(error, "no stream \"" + WideToUtf8(name) + "\" in the root storage");
    return TXLSStreamResult::kNotFound;
  }
  return ReadStream(stat.id, out, error);
}

TXLSStreamResult TXLSCompoundFile::FindStream(std::u16string_view name, std::unique_ptr<IXLSByteSource>& out,
                                              std::string* error) const {
  TXLSElementStat stat;
  if (!FindElement(kRootId, name, etStream, stat)) {
    out.reset();
    SetError(error, "no stream \"" + WideToUtf8(name) + "\" in the root storage");
    return TXLSStreamResult::kNotFound;
  }
  return OpenStream(stat.id, out, error);
}

uint32_t TXLSCompoundFile::Depth(uint32_t id) const {
  return id < impl_->entries.size() ? impl_->entries[id].depth : 0;
}

// --- the storage tree copy -----------------------------------------------------

int TXLSFileStorage::LoadFrom(const TXLSCompoundFile& file, uint32_t parent_storage) {
  TXLSElementStat self;
  if (!file.FindElement(parent_storage, Name, etStorage, self)) return -1;
  if (file.Depth(self.id) > kMaxDepth) return -1;
  for (const TXLSElementStat& child : file.Elements(self.id)) {
    std::unique_ptr<TXLSFileItem> item;
    if (child.type == etStorage) {
      item = std::make_unique<TXLSFileStorage>(child.name);
    } else {
      item = std::make_unique<TXLSFileStream>(child.name, static_cast<uint32_t>(child.size));
    }
    TXLSFileItem& added = *item;
    Items.push_back(std::move(item));
    const int result = added.LoadFrom(file, self.id);
    if (result != 1) return result;
  }
  return 1;
}

int TXLSFileStorage::SaveTo(TXLSStorageSink& parent) {
  TXLSStorageSink* child = parent.CreateStorage(Name);
  if (!child) return -1;
  for (const auto& item : Items) {
    const int result = item->SaveTo(*child);
    if (result != 1) return result;
  }
  return 1;
}

int TXLSFileStream::LoadFrom(const TXLSCompoundFile& file, uint32_t parent_storage) {
  TXLSElementStat self;
  if (!file.FindElement(parent_storage, Name, etStream, self)) {
    Data = std::make_unique<TXLSBlob>();
    return -1;
  }
  // The capacity is bounded by what the file really holds, not only by the
  // size the directory claims.
  const size_t capacity = static_cast<size_t>(std::min<uint64_t>(Size, file.StreamBytesAvailable(self.id)));
  Data = std::make_unique<TXLSBlob>(capacity);
  Data->SetLength(capacity);
  Data->SetLength(file.CopyStream(self.id, Data->MutableData(), capacity));
  return 1;
}

int TXLSFileStream::SaveTo(TXLSStorageSink& parent) {
  const uint8_t* data = Data ? Data->Data() : nullptr;
  const size_t length = Data ? Data->Length() : 0;
  return parent.WriteStream(Name, data, length) ? 1 : -1;
}

}  // namespace xls
