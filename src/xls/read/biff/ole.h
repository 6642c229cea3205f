// Compound documents (OLE2 structured storage), read-only, and the
// in-memory copy of one storage tree (the VBA project).
//
// TXLSCompoundFile reads and checks every structure it relies on (header,
// DIFAT, FAT, mini FAT, mini stream, directory tree) when it opens, and
// reads the sectors of a big stream only when the stream is read: a file
// opened by path stays open while the object lives, and a stream is read
// through a small window rather than as a copy of the whole file. Every
// sector is tagged with the chain that claims it, so a chain that loops or
// crosses another is caught in one linear pass, and nothing is ever sized
// from a header field without first bounding it by the real file size.
//
// Damage to the container's own structures makes Open fail with a message
// naming the field, what was expected and what was seen. Damage to the
// chain of one stream only shortens that stream: reading it hands back the
// bytes the chain really holds and reports it as truncated. A file that
// shrinks while it is read shortens its streams the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xls/base/blob.h"

namespace xls {

// Directory entry types as the file stores them.
enum TXLSElementType : uint8_t {
  etStorage = 1,
  etStream = 2,
  etRoot = 5,
};

// One child of a storage, as an enumeration lists it.
struct TXLSElementStat {
  std::u16string name;
  uint8_t type = 0;   // etStorage or etStream
  uint64_t size = 0;  // the size field as stored (streams); 0 for storages
  uint32_t id = 0;    // directory entry number, for the calls below
};

enum class TXLSStreamResult {
  kOk,         // the whole stream
  kNotFound,   // no stream of that name in that storage
  kTruncated,  // the stream's chain ends before its size: the bytes it holds
  // The chain goes on past the stream's size: the size and the chain were
  // written by different saves (a file overwritten while it is read); the
  // bytes its size gives.
  kMismatched,
};

class TXLSCompoundFile {
 public:
  static constexpr uint32_t kRootId = 0;

  // Opens the file at `path` (UTF-8) and checks it; the file stays open
  // until the object is destroyed. nullptr on failure, with the reason in
  // *error when error is not null.
  static std::unique_ptr<TXLSCompoundFile> Open(const std::string& path, std::string* error = nullptr);
  // The same from bytes already in memory (tests, fuzzing).
  static std::unique_ptr<TXLSCompoundFile> OpenBytes(std::vector<uint8_t> bytes,
                                                     std::string* error = nullptr);
  static std::unique_ptr<TXLSCompoundFile> OpenBytes(const uint8_t* data, size_t size,
                                                     std::string* error = nullptr);

  // Children of storage `storage_id` (the root or an etStorage entry) in the
  // directory tree's in-order, the order every enumeration gives. Empty for
  // an id that is not a storage.
  const std::vector<TXLSElementStat>& Elements(uint32_t storage_id) const;

  // The first child of `storage_id` called `name` (compared without regard
  // to ASCII case) of the given type; false when there is none.
  bool FindElement(uint32_t storage_id, std::u16string_view name, TXLSElementType type,
                   TXLSElementStat& out) const;

  // The bytes of stream entry `stream_id`, assembled into one buffer (out is
  // replaced). kTruncated when the chain holds fewer bytes than the size
  // says; *error then says why. kNotFound when the id is not a stream.
  TXLSStreamResult ReadStream(uint32_t stream_id, std::vector<uint8_t>& out,
                              std::string* error = nullptr) const;
  // The same handed out stretch by stretch (see IXLSByteSource): views of
  // the bytes when they are in memory, else chunks read from the file as
  // the reader goes, so that the stream is never whole in memory. The
  // source must not outlive the compound file.
  TXLSStreamResult OpenStream(uint32_t stream_id, std::unique_ptr<IXLSByteSource>& out,
                              std::string* error = nullptr) const;
  // The stream `name` directly under the root (how the workbook stream is
  // found: "Workbook", else "Book"), copied or as a source.
  TXLSStreamResult FindStream(std::u16string_view name, std::vector<uint8_t>& out,
                              std::string* error = nullptr) const;
  TXLSStreamResult FindStream(std::u16string_view name, std::unique_ptr<IXLSByteSource>& out,
                              std::string* error = nullptr) const;

  // How many bytes ReadStream would deliver: the size, bounded by what the
  // stream's chain holds. 0 for an id that is not a stream.
  uint64_t StreamBytesAvailable(uint32_t stream_id) const;
  // Copies up to `n` bytes of the stream into `dst`; returns the count
  // copied (at most StreamBytesAvailable).
  size_t CopyStream(uint32_t stream_id, uint8_t* dst, size_t n) const;

  // Nesting level of a storage or stream: 1 for a child of the root.
  uint32_t Depth(uint32_t id) const;

  ~TXLSCompoundFile();
  TXLSCompoundFile(const TXLSCompoundFile&) = delete;
  TXLSCompoundFile& operator=(const TXLSCompoundFile&) = delete;

 private:
  struct Impl;
  explicit TXLSCompoundFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Where SaveTo writes: a storage being created (the writer's side). A
// created child storage belongs to the sink that created it.
class TXLSStorageSink {
 public:
  virtual ~TXLSStorageSink() = default;
  // nullptr on failure.
  virtual TXLSStorageSink* CreateStorage(std::u16string_view name) = 0;
  // True only if all `n` bytes were written.
  virtual bool WriteStream(std::u16string_view name, const uint8_t* data, size_t n) = 0;
};

// The in-memory copy of a storage tree. LoadFrom fills an item from the
// element called Name inside an open storage of a compound file; SaveTo
// writes it into a storage being created. Both return 1 on success.
class TXLSFileItem {
 public:
  explicit TXLSFileItem(std::u16string name) : Name(std::move(name)) {}
  virtual ~TXLSFileItem() = default;
  TXLSFileItem(const TXLSFileItem&) = delete;
  TXLSFileItem& operator=(const TXLSFileItem&) = delete;

  virtual int LoadFrom(const TXLSCompoundFile& file, uint32_t parent_storage) = 0;
  virtual int SaveTo(TXLSStorageSink& parent) = 0;

  std::u16string Name;
};

class TXLSFileStorage : public TXLSFileItem {
 public:
  // Storages nested deeper than this are refused, so that a hostile file
  // cannot drive the copy (and its destruction) into unbounded recursion.
  static constexpr uint32_t kMaxDepth = 64;

  using TXLSFileItem::TXLSFileItem;
  // Opens the child storage Name and copies its children in enumeration
  // order; stops at the first child that fails (that child stays in Items)
  // and returns its result. -1 when there is no such storage.
  int LoadFrom(const TXLSCompoundFile& file, uint32_t parent_storage) override;
  int SaveTo(TXLSStorageSink& parent) override;

  std::vector<std::unique_ptr<TXLSFileItem>> Items;
};

class TXLSFileStream : public TXLSFileItem {
 public:
  TXLSFileStream(std::u16string name, uint32_t size) : TXLSFileItem(std::move(name)), Size(size) {}
  // Reads the stream Name into Data; a stream shorter than Size is not a
  // failure (Data's length is what was read). -1 when there is no such
  // stream.
  int LoadFrom(const TXLSCompoundFile& file, uint32_t parent_storage) override;
  int SaveTo(TXLSStorageSink& parent) override;

  uint32_t Size = 0;  // from the parent's enumeration (low 32 bits)
  std::unique_ptr<TXLSBlob> Data;
};

}  // namespace xls
