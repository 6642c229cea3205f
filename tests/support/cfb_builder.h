// A small writer of compound files for tests: 512-byte sectors (version 3,
// or 4096-byte sectors of version 4 when asked),
// streams below 4096 bytes in the mini stream and the others in the FAT, a
// balanced directory tree per storage, and a DIFAT extension when the FAT is
// padded past 109 sectors. The built image keeps its layout, so a test can
// damage one field on purpose and show what the reader does with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xls/read/biff/ole.h"

namespace cfb_test {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

// A built file and where its parts went.
struct CfbImage {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> fat_sectors;    // in FAT order
  std::vector<uint32_t> difat_sectors;  // extension sectors, in chain order
  uint32_t directory_start = kEndOfChain;
  uint32_t mini_stream_start = kEndOfChain;
  uint32_t mini_fat_start = kEndOfChain;
  std::vector<uint32_t> entry_start;  // per entry: first sector (FAT or mini)
  uint32_t sector_size = 512;

  enum class Link { kLeft, kRight, kChild };
  uint32_t GetLink(uint32_t entry, Link link) const;

  // Damage hooks.
  void SetFatEntry(uint32_t sector, uint32_t next);
  void SetMiniFatEntry(uint32_t mini_sector, uint32_t next);
  void SetLink(uint32_t entry, Link link, uint32_t target);
  void SetSize(uint32_t entry, uint64_t size);
  void SetStart(uint32_t entry, uint32_t sector);
  void SetType(uint32_t entry, uint8_t type);
  void SetNameLength(uint32_t entry, uint16_t bytes);
  void SetHeaderU16(size_t offset, uint16_t value);
  void SetHeaderU32(size_t offset, uint32_t value);
  // The "next extension sector" slot at the end of DIFAT extension sector k.
  void SetDifatNext(size_t k, uint32_t next);
  void Truncate(size_t size);

  size_t SectorOffset(uint32_t sector) const { return (size_t{sector} + 1) * sector_size; }
  size_t EntryOffset(uint32_t entry) const;
  void PutU16(size_t offset, uint16_t v);
  void PutU32(size_t offset, uint32_t v);
};

class CfbBuilder {
 public:
  static constexpr uint32_t kRoot = 0;

  CfbBuilder();
  // Children of `parent` (kRoot or a storage added before); the result is
  // the new element's directory entry number.
  uint32_t AddStorage(uint32_t parent, std::u16string name);
  uint32_t AddStream(uint32_t parent, std::u16string name, std::vector<uint8_t> data);
  // Pads the FAT to at least `n` sectors; above 109 the DIFAT extension
  // sectors hold the rest of the FAT sector numbers.
  void SetMinFatSectors(uint32_t n) { min_fat_sectors_ = n; }
  // Version 4: 4096-byte sectors and 64-bit stream sizes.
  void SetVersion4() { sector_size_ = 4096; }

  CfbImage Build() const;

 private:
  struct Node {
    std::u16string name;
    uint8_t type = 0;
    std::vector<uint8_t> data;
    std::vector<uint32_t> children;
  };
  std::vector<Node> nodes_;
  uint32_t min_fat_sectors_ = 0;
  uint32_t sector_size_ = 512;
};

// Bytes 0, 1, 2, ... (mod 251, so that a shifted copy never matches).
std::vector<uint8_t> PatternBytes(size_t n, uint8_t seed = 0);

// A TXLSStorageSink that records what SaveTo writes into a builder, so a
// saved copy can be built and read back.
class BuilderSink : public xls::TXLSStorageSink {
 public:
  BuilderSink(CfbBuilder& builder, uint32_t storage) : builder_(builder), storage_(storage) {}
  xls::TXLSStorageSink* CreateStorage(std::u16string_view name) override;
  bool WriteStream(std::u16string_view name, const uint8_t* data, size_t n) override;

 private:
  CfbBuilder& builder_;
  uint32_t storage_;
  std::vector<std::unique_ptr<BuilderSink>> children_;
};

}  // namespace cfb_test
