// The reader's entry points: tell the file's kind by its bytes, then read
// it with its reader into the model: a compound document's workbook stream
// record by record, an Open XML or OpenDocument workbook part by part.
#include "xls/model/xlsread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "xls/base/text.h"
#include "xls/formula/xlscalc.h"
#include "xls/formula/xlsextern.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread_model.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsxf.h"
#include "xls/read/biff/ole.h"
#include "xls/read/biff/xlsread_reader.h"
#include "xls/read/format_detect.h"
#include "xls/read/odf/odf_reader.h"
#include "xls/read/ooxml/ooxml_reader.h"
#include "xls/read/zip_archive.h"

namespace xls {

namespace {

// The VBA project storage is copied before the records are read and kept
// only when they are read successfully. Which of the two names applies is
// known only once the workbook-globals BOF has been read, so both are
// copied.
struct TVbaCandidates {
  std::unique_ptr<TXLSFileStorage> biff5;  // "_VBA_PROJECT"
  std::unique_ptr<TXLSFileStorage> biff8;  // "_VBA_PROJECT_CUR"
};

std::unique_ptr<TXLSFileStorage> CopyStorage(const TXLSCompoundFile& file, const char16_t* name) {
  TXLSElementStat stat;
  if (!file.FindElement(TXLSCompoundFile::kRootId, name, etStorage, stat)) return nullptr;
  auto storage = std::make_unique<TXLSFileStorage>(name);
  try {
    if (storage->LoadFrom(file, TXLSCompoundFile::kRootId) != 1) return nullptr;
  } catch (...) {
    return nullptr;  // a VBA project that cannot be copied is simply not kept
  }
  return storage;
}

int ReadCompound(TXLSWorkbook& book, std::unique_ptr<TXLSCompoundFile> file, int* file_format,
                 std::string* error) {
  if (!file) return rrNotCompound;
  // The records are read as they come, a chunk of the file at a time (or
  // in place, for bytes already in memory), so the workbook stream is never
  // copied whole and the file stays open until the last record.
  std::unique_ptr<IXLSByteSource> stream;
  std::string why;
  TXLSStreamResult found = file->FindStream(u"Workbook", stream, &why);
  if (found == TXLSStreamResult::kNotFound) found = file->FindStream(u"Book", stream, &why);
  if (found == TXLSStreamResult::kNotFound) {
    // A password-protected .xlsx is a compound document whose package is
    // encrypted in this stream.
    TXLSElementStat stat;
    if (file->FindElement(TXLSCompoundFile::kRootId, u"EncryptedPackage", etStream, stat)) return rrEncrypted;
    return rrNoWorkbookStream;
  }
  // A stream whose chain ends early is read as far as it goes: its records
  // stop short, which the record loop reports. One whose chain goes on past
  // its size has its size from one save and its sectors from another: its
  // records may read whole and still mix the two.
  if (found == TXLSStreamResult::kMismatched) {
    if (error) *error = why;
    return rrMalformed;
  }

  TVbaCandidates vba;
  vba.biff5 = CopyStorage(*file, u"_VBA_PROJECT");
  vba.biff8 = CopyStorage(*file, u"_VBA_PROJECT_CUR");

  book.Reset();
  const std::unique_ptr<IXLSReadTarget> target = NewModelTarget(book);
  TXLSReader reader(*target);
  const int result = reader.ReadStream(*stream);
  // The results the file stores with its formulas describe it as read:
  // they count until the first change to its cells, also where the read
  // stopped short and kept what it had read.
  if (book.Calculator) book.Calculator->SetStoredResultStamp(book.ChangeStamp);
  if (result != rrOk) {
    if (error) *error = reader.failure;
    return result;
  }
  book.VBAStorage = std::move(reader.biff_version < kBiff8 ? vba.biff5 : vba.biff8);
  if (file_format) *file_format = reader.biff_version < kBiff8 ? 1 : 2;
  return rrOk;
}

// Reads with one of the XML readers into a fresh workbook. All or nothing:
// a part that fails leaves the workbook without sheets, so a poll never
// shows half a file.
template <typename Read>
int ReadXml(TXLSWorkbook& book, int* file_format, std::string* error, Read read) {
  book.Reset();
  std::string why;
  int result;
  {
    // The target releases what it holds when it goes, before any reset.
    const std::unique_ptr<IXLSReadTarget> target = NewModelTarget(book);
    result = read(*target, why);
  }
  if (result != rrOk) {
    book.Reset();
    if (error) *error = why;
    return result;
  }
  if (book.Calculator) book.Calculator->SetStoredResultStamp(book.ChangeStamp);
  // Saved again, it would be a BIFF8 workbook.
  if (file_format) *file_format = 2;
  return rrOk;
}

int ReadZip(TXLSWorkbook& book, std::unique_ptr<TXLSZipArchive> archive, const std::string& open_error,
            int* file_format, std::string* error) {
  if (!archive) {
    if (error) *error = open_error;
    return rrDamagedPart;
  }
  const TXLSZipKind kind = DetectZip(*archive);
  switch (kind.kind) {
    case TXLSFileKind::kOoxml:
      return ReadXml(book, file_format, error, [&](IXLSReadTarget& target, std::string& why) {
        return ReadOoxmlWorkbook(*archive, kind.workbook_part, target, why);
      });
    case TXLSFileKind::kOds:
      return ReadXml(book, file_format, error, [&](IXLSReadTarget& target, std::string& why) {
        return ReadOdsWorkbook(*archive, target, why);
      });
    case TXLSFileKind::kXlsb:
      return rrBinaryWorkbook;
    default:
      return rrNoWorkbookInZip;
  }
}

// The first bytes of a flat document, enough to see its root element.
constexpr size_t kSniffSize = 64 * 1024;

}  // namespace

int ReadWorkbookFile(TXLSWorkbook& book, const std::string& path, int* file_format, std::string* error) {
  // Not blocking: a named pipe without a writer must not hold the poll.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return rrNotCompound;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return rrNotCompound;
  }
  uint8_t head[8] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  switch (DetectByHead(head, got > 0 ? static_cast<size_t>(got) : 0)) {
    case TXLSFileKind::kZip: {
      std::string open_error;
      std::unique_ptr<TXLSZipArchive> archive = TXLSZipArchive::OpenDescriptor(fd, open_error);  // takes fd
      return ReadZip(book, std::move(archive), open_error, file_format, error);
    }
    case TXLSFileKind::kXml: {
      std::string sniff(kSniffSize, '\0');
      const ssize_t n = ::pread(fd, sniff.data(), sniff.size(), 0);
      if (n <= 0 || !IsFlatOpenDocumentSpreadsheet(sniff.data(), static_cast<size_t>(n))) {
        ::close(fd);
        return rrNotCompound;
      }
      const TXmlByteSource source = [fd](const std::function<bool(const char*, size_t)>& sink,
                                         std::string& why) {
        char buffer[64 * 1024];
        for (off_t offset = 0;;) {
          const ssize_t r = ::pread(fd, buffer, sizeof buffer, offset);
          if (r < 0) {
            why = "the file cannot be read";
            return false;
          }
          if (r == 0) return true;
          if (!sink(buffer, static_cast<size_t>(r))) return false;
          offset += r;
        }
      };
      const int result = ReadXml(book, file_format, error, [&](IXLSReadTarget& target, std::string& why) {
        return ReadFlatOdsWorkbook(source, path, target, why);
      });
      ::close(fd);
      return result;
    }
    default:
      ::close(fd);
      return ReadCompound(book, TXLSCompoundFile::Open(path), file_format, error);
  }
}

int ReadWorkbookBytes(TXLSWorkbook& book, const uint8_t* data, size_t size, int* file_format,
                      std::string* error) {
  switch (DetectByHead(data, size)) {
    case TXLSFileKind::kZip: {
      std::string open_error;
      std::unique_ptr<TXLSZipArchive> archive = TXLSZipArchive::OpenBytes(data, size, open_error);
      return ReadZip(book, std::move(archive), open_error, file_format, error);
    }
    case TXLSFileKind::kXml: {
      if (!IsFlatOpenDocumentSpreadsheet(reinterpret_cast<const char*>(data), std::min(size, kSniffSize)))
        return rrNotCompound;
      const TXmlByteSource source = [&](const std::function<bool(const char*, size_t)>& sink, std::string&) {
        return sink(reinterpret_cast<const char*>(data), size);
      };
      return ReadXml(book, file_format, error, [&](IXLSReadTarget& target, std::string& why) {
        return ReadFlatOdsWorkbook(source, "the document", target, why);
      });
    }
    default:
      return ReadCompound(book, TXLSCompoundFile::OpenBytes(data, size), file_format, error);
  }
}

}  // namespace xls
