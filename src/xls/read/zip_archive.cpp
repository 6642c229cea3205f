/*
 * Reads ZIP archives through libzip, from a path, a descriptor or bytes in memory. OpenFile goes
 * on to OpenDescriptor; that and OpenBytes end in finish_open, which lists the directory into
 * entries_. Find looks a name up there, and Read inflates an entry piece by piece into a sink,
 * counting the bytes against the limits as they come; ReadAll is Read with a string behind the
 * sink. Reopen gives a second handle on the same archive, which shares the inflated_ count.
 */
#include "xls/read/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace xls {

namespace {

// What a libzip error code means to someone who saved a workbook: most of
// them say the archive ends early or was cut while being written.
std::string ArchiveErrorText(int code) {
  switch (code) {
    case ZIP_ER_NOZIP:
      return "a truncated or damaged ZIP archive: its directory at the end is missing";
    case ZIP_ER_INCONS:
      return "a damaged ZIP archive: its directory does not match its entries";
    case ZIP_ER_EOF:
      return "a truncated ZIP archive: it ends early";
    case ZIP_ER_CRC:
      return "a damaged ZIP archive: an entry fails its checksum";
    case ZIP_ER_COMPNOTSUPP:
      return "a ZIP archive with a compression method that is not read";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "an encrypted ZIP archive";
    case ZIP_ER_MEMORY:
      return "out of memory reading the ZIP archive";
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      return "a ZIP archive that cannot be read";
    default: {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      // The message is copied into `text` first, as zip_error_fini may free the string that
      // zip_error_strerror returned.
      std::string text = std::string("a damaged ZIP archive: ") + zip_error_strerror(&error);
      zip_error_fini(&error);
      return text;
    }
  }
}

// The end-of-directory record alone.
constexpr off_t kSmallestArchive = 22;

// Only ASCII letters are folded, so the result does not depend on the locale, and the other bytes
// of a UTF-8 name must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Closes a libzip file handle on every way out of Read.
struct TFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

bool LooksLikeZip(const uint8_t* data, size_t size) {
  if (size < 4 || data[0] != 'P' || data[1] != 'K') return false;
  // An archive starts with its first entry (3, 4) or, when it has none, with the end-of-directory
  // record (5, 6). An archive with other bytes in front of it gives false.
  return (data[2] == 3 && data[3] == 4) || (data[2] == 5 && data[3] == 6);
}

TXLSZipArchive::TXLSZipArchive(zip* archive, TXLSZipLimits limits) : archive_(archive), limits_(limits) {}

TXLSZipArchive::~TXLSZipArchive() {
  if (archive_) zip_discard(archive_);  // read only: nothing to write back
  if (file_fd_ >= 0) ::close(file_fd_);
}

std::unique_ptr<TXLSZipArchive> TXLSZipArchive::Reopen(std::string& error) const {
  std::unique_ptr<TXLSZipArchive> again = reopen(error);
  // Both handles now add to one count, so max_total_size bounds what they inflate together and
  // reopening does not start it afresh.
  if (again) again->inflated_ = inflated_;
  return again;
}

std::unique_ptr<TXLSZipArchive> TXLSZipArchive::reopen(std::string& error) const {
  if (bytes_ != nullptr) return OpenBytes(bytes_, bytes_size_, error, limits_);
  if (file_fd_ < 0) {
    error = "the ZIP archive cannot be opened again";
    return nullptr;
  }
  // Through /proc: a new open file description with its own offset (a dup
  // would share the offset with this handle), of the same file.
  const int fd = ::open(("/proc/self/fd/" + std::to_string(file_fd_)).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("the ZIP archive cannot be opened again: ") + std::strerror(errno);
    return nullptr;
  }
  return OpenDescriptor(fd, error, limits_);
}

std::unique_ptr<TXLSZipArchive> TXLSZipArchive::finish_open(zip* archive, int code, std::string& error,
                                                            TXLSZipLimits limits) {
  if (archive == nullptr) {
    error = ArchiveErrorText(code);
    return nullptr;
  }
  std::unique_ptr<TXLSZipArchive> result(new TXLSZipArchive(archive, limits));
  // `result` already owns the archive, so a failed listing releases it through the destructor.
  if (!result->list(error)) return nullptr;
  return result;
}

std::unique_ptr<TXLSZipArchive> TXLSZipArchive::OpenFile(const std::string& path, std::string& error,
                                                         TXLSZipLimits limits) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  return OpenDescriptor(fd, error, limits);
}

// Takes over `fd` whatever the outcome: it is closed here or through the archive, so a caller must
// not close it.
std::unique_ptr<TXLSZipArchive> TXLSZipArchive::OpenDescriptor(int fd, std::string& error,
                                                               TXLSZipLimits limits) {
  // libzip takes an empty file for an empty archive; a workbook it is not.
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size < kSmallestArchive) {
    ::close(fd);
    error = ArchiveErrorText(ZIP_ER_NOZIP);
    return nullptr;
  }
  // The copy has to be made before zip_fdopen takes `fd` over; reopen() needs it later. If it
  // fails, `keep` is -1 and the archive opens all the same, but Reopen on it gives an error.
  const int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  int code = 0;
  zip* archive = zip_fdopen(fd, 0, &code);
  if (archive == nullptr) ::close(fd);  // on success it is the archive's
  std::unique_ptr<TXLSZipArchive> result = finish_open(archive, code, error, limits);
  if (result) {
    result->file_fd_ = keep;
  } else if (keep >= 0) {
    ::close(keep);
  }
  return result;
}

std::unique_ptr<TXLSZipArchive> TXLSZipArchive::OpenBytes(const uint8_t* data, size_t size,
                                                          std::string& error, TXLSZipLimits limits) {
  if (size < static_cast<size_t>(kSmallestArchive)) {
    error = ArchiveErrorText(ZIP_ER_NOZIP);
    return nullptr;
  }
  zip_error_t source_error;
  zip_error_init(&source_error);
  // The 0 tells libzip not to free `data`. It does not copy the bytes either, so they must stay
  // alive and unchanged as long as this archive and any reopened from it.
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &source_error);
  if (source == nullptr) {
    error = ArchiveErrorText(zip_error_code_zip(&source_error));
    zip_error_fini(&source_error);
    return nullptr;
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &source_error);
  const int code = zip_error_code_zip(&source_error);
  zip_error_fini(&source_error);
  if (archive == nullptr) zip_source_free(source);  // on success it is the archive's
  std::unique_ptr<TXLSZipArchive> result = finish_open(archive, code, error, limits);
  if (result) {
    result->bytes_ = data;
    result->bytes_size_ = size;
  }
  return result;
}

bool TXLSZipArchive::list(std::string& error) {
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0) {
    error = ArchiveErrorText(ZIP_ER_INCONS);
    return false;
  }
  entries_.reserve(static_cast<size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      error = ArchiveErrorText(ZIP_ER_INCONS);
      return false;
    }
    TXLSZipEntry entry;
    entry.name = st.name;
    // A size the directory does not give counts as 0. That passes the first size check in Read,
    // which then relies on its count of the bytes that really come out.
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    entry.packed_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    entry.index = static_cast<uint64_t>(i);
    entry.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    entries_.push_back(std::move(entry));
  }
  return true;
}

const TXLSZipEntry* TXLSZipArchive::Find(std::string_view name) const {
  // One leading slash is dropped, so "/xl/workbook.xml" finds "xl/workbook.xml". An exact match
  // anywhere in the list goes before one that differs in case, and among equals the first wins.
  // The pointer leads into entries_, so it must not outlive the archive.
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  for (const TXLSZipEntry& e : entries_)
    if (e.name == name) return &e;
  for (const TXLSZipEntry& e : entries_)
    if (EqualsIgnoreCase(e.name, name)) return &e;
  return nullptr;
}

bool TXLSZipArchive::Read(const TXLSZipEntry& entry, const Sink& sink, std::string& error) const {
  if (entry.encrypted) {
    error = "'" + entry.name + "' is encrypted";
    return false;
  }
  // The directory's claim alone already tells of a part too large to take.
  if (entry.size > limits_.max_part_size) {
    error = "'" + entry.name + "' is larger than " + std::to_string(limits_.max_part_size >> 20) +
            " MB inflated, which is not read";
    return false;
  }
  std::unique_ptr<zip_file_t, TFileCloser> file(zip_fopen_index(archive_, entry.index, 0));
  if (!file) {
    error = "'" + entry.name + "': " + ArchiveErrorText(zip_error_code_zip(zip_get_error(archive_)));
    return false;
  }
  // Never more than the limits allow, whatever the directory says: the
  // compressed bytes read are at most packed_size.
  const uint64_t by_ratio = entry.packed_size > limits_.ratio_floor / limits_.max_ratio
                                ? entry.packed_size * limits_.max_ratio
                                : limits_.ratio_floor;
  // With example limits of ratio 100, floor 1,000 and part size 4,000: 5 packed bytes may give
  // 1,000 (the floor), 20 may give 2,000 (the ratio), and 50 may give 4,000, as the part size cuts
  // the ratio's 5,000.
  const uint64_t allowed = std::min(limits_.max_part_size, std::max(by_ratio, limits_.ratio_floor));
  uint64_t total = 0;
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    // The sink may have taken earlier pieces by now: a wrong checksum, for one, is known only at
    // the end of the entry. What it received is complete only once Read returns true.
    if (n < 0) {
      error = "'" + entry.name + "': " + ArchiveErrorText(zip_error_code_zip(zip_file_get_error(file.get())));
      return false;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // fetch_add returns the count before the addition, so n is added again to get the new one.
    // Nothing is taken off later: an entry read twice counts twice. The limits are tested before
    // the sink is called, so the piece that goes over is not handed on.
    if (inflated_->fetch_add(static_cast<uint64_t>(n)) + static_cast<uint64_t>(n) > limits_.max_total_size) {
      error = "'" + entry.name + "': the archive inflates past " +
              std::to_string(limits_.max_total_size >> 20) + " MB in all, which is not read";
      return false;
    }
    if (total > allowed) {
      error = total > limits_.max_part_size
                  ? "'" + entry.name + "' inflates past " + std::to_string(limits_.max_part_size >> 20) +
                        " MB, which is not read"
                  : "'" + entry.name + "' inflates more than " + std::to_string(limits_.max_ratio) +
                        " times its compressed size (a zip bomb?)";
      return false;
    }
    if (!sink(buffer, static_cast<size_t>(n))) {
      // A sink that writes to the same `error`, as ReadAll's does, has given its own reason, which
      // stays.
      if (error.empty()) error = "'" + entry.name + "': reading stopped";
      return false;
    }
  }
  return true;
}

bool TXLSZipArchive::ReadAll(const TXLSZipEntry& entry, std::string& out, std::string& error,
                             uint64_t max_size) const {
  out.clear();
  return Read(
      entry,
      [&](const char* data, size_t size) {
        // Tested before appending, so `out` does not grow past max_size: with a limit of 10 and 8
        // bytes held, a piece of 3 is refused. `out` then still holds the 8, so its content counts
        // only when the result is true.
        if (out.size() + size > max_size) {
          error = "'" + entry.name + "' is larger than " + std::to_string(max_size >> 20) + " MB";
          return false;
        }
        out.append(data, size);
        return true;
      },
      error);
}

}  // namespace xls
