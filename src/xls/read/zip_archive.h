// A ZIP container read through libzip: the entries of its central
// directory and each entry's bytes streamed in chunks.
//
// .xlsx and .ods workbooks are ZIP archives of XML parts. The file is
// untrusted, so inflating is bounded: a part may give at most
// TXLSZipLimits::max_part_size bytes, and past the first ratio_floor bytes
// never more than max_ratio bytes per compressed byte (what a zip bomb
// needs). Both are checked on the bytes actually inflated, not on the sizes
// the directory claims, which a hostile file can set to anything.
//
// Every failure comes back as false (or null) with a text that says what is
// wrong in the operator's words ("a truncated or damaged ZIP archive: ...").
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace xls {

struct TXLSZipLimits {
  uint64_t max_part_size = uint64_t{1} << 30;  // 1 GB inflated per part
  uint64_t max_ratio = 1000;                   // inflated bytes per compressed byte
  uint64_t ratio_floor = uint64_t{1} << 20;    // below this, any ratio (tiny parts compress well)
  // All parts read through one archive and the handles reopened from it,
  // together: entries that share their compressed data (a zip bomb of
  // overlapping entries) or a workbook that names one part many times
  // cannot multiply the per-part limit.
  uint64_t max_total_size = uint64_t{2} << 30;
};

struct TXLSZipEntry {
  std::string name;          // as stored: '/' between folders
  uint64_t size = 0;         // inflated size the directory claims
  uint64_t packed_size = 0;  // compressed size the directory claims
  uint64_t index = 0;        // libzip's index
  bool encrypted = false;
};

class TXLSZipArchive {
 public:
  // A chunk of an entry's bytes; returning false stops the read (with the
  // error the sink set, or "stopped").
  using Sink = std::function<bool(const char* data, size_t size)>;

  ~TXLSZipArchive();
  TXLSZipArchive(const TXLSZipArchive&) = delete;
  TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;

  // Opens the archive in the file at `path`; null with `error` when it is
  // not one or its directory cannot be read.
  static std::unique_ptr<TXLSZipArchive> OpenFile(const std::string& path, std::string& error,
                                                  TXLSZipLimits limits = {});
  // The same over an open descriptor, which the archive takes over (and
  // closes, also on failure). It must be seekable.
  static std::unique_ptr<TXLSZipArchive> OpenDescriptor(int fd, std::string& error,
                                                        TXLSZipLimits limits = {});
  // An archive in memory; the bytes must outlive the archive.
  static std::unique_ptr<TXLSZipArchive> OpenBytes(const uint8_t* data, size_t size, std::string& error,
                                                   TXLSZipLimits limits = {});

  const std::vector<TXLSZipEntry>& Entries() const noexcept { return entries_; }
  // The entry of that name: exactly, else ignoring ASCII case (part names
  // of Open XML packages are case-insensitive); a leading '/' is ignored.
  const TXLSZipEntry* Find(std::string_view name) const;

  // Streams the entry's inflated bytes to `sink` in chunks of at most
  // 64 KiB. False with `error` when the entry is damaged (bad checksum,
  // ends early), encrypted, breaks the limits or the sink stops.
  bool Read(const TXLSZipEntry& entry, const Sink& sink, std::string& error) const;
  // The whole entry into `out`, for small parts; `max_size` bounds it
  // below the archive's own limit.
  bool ReadAll(const TXLSZipEntry& entry, std::string& out, std::string& error,
               uint64_t max_size = uint64_t{64} << 20) const;

  const TXLSZipLimits& Limits() const noexcept { return limits_; }

  // A second, independent handle on the same archive (the same file, even
  // if its name now points elsewhere, or the same bytes), for reading
  // entries on another thread: one handle must not be used by two threads
  // at once. Null with `error` when it cannot be made.
  std::unique_ptr<TXLSZipArchive> Reopen(std::string& error) const;

 private:
  TXLSZipArchive(zip* archive, TXLSZipLimits limits);
  static std::unique_ptr<TXLSZipArchive> finish_open(zip* archive, int code, std::string& error,
                                                     TXLSZipLimits limits);
  bool list(std::string& error);
  std::unique_ptr<TXLSZipArchive> reopen(std::string& error) const;

  zip* archive_;
  TXLSZipLimits limits_;
  // Bytes inflated so far, shared with the handles reopened from this one.
  std::shared_ptr<std::atomic<uint64_t>> inflated_ = std::make_shared<std::atomic<uint64_t>>(0);
  // What Reopen opens again: a descriptor of the file (its own, kept open)
  // or the bytes.
  int file_fd_ = -1;
  const uint8_t* bytes_ = nullptr;
  size_t bytes_size_ = 0;
  std::vector<TXLSZipEntry> entries_;
};

// Whether the bytes start like a ZIP archive ("PK\3\4", or "PK\5\6" for an
// empty one).
bool LooksLikeZip(const uint8_t* data, size_t size);

}  // namespace xls
