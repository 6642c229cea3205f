// The reader's entry points: open the compound document, find the
// workbook stream and read its records into the model.
#include "xls/model/xlsread.h"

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

int ReadCompound(TXLSWorkbook& book, std::unique_ptr<TXLSCompoundFile> file, int* file_format) {
  if (!file) return rrNotCompound;
  // The records are read as they come, a chunk of the file at a time (or
  // in place, for bytes already in memory), so the workbook stream is never
  // copied whole and the file stays open until the last record.
  std::unique_ptr<IXLSByteSource> stream;
  TXLSStreamResult found = file->FindStream(u"Workbook", stream);
  if (found == TXLSStreamResult::kNotFound) found = file->FindStream(u"Book", stream);
  if (found == TXLSStreamResult::kNotFound) return rrNoWorkbookStream;
  // A stream whose chain ends early is read as far as it goes: its records
  // stop short, which the record loop reports.

  TVbaCandidates vba;
  vba.biff5 = CopyStorage(*file, u"_VBA_PROJECT");
  vba.biff8 = CopyStorage(*file, u"_VBA_PROJECT_CUR");

  book.Reset();
  const std::unique_ptr<IXLSReadTarget> target = NewModelTarget(book);
  TXLSReader reader(*target);
  const int result = reader.ReadStream(*stream);
  if (result != rrOk) return result;
  // The results the file stores with its formulas describe it as read:
  // they count until the first change to its cells.
  if (book.Calculator) book.Calculator->SetStoredResultStamp(book.ChangeStamp);
  book.VBAStorage = std::move(reader.biff_version < kBiff8 ? vba.biff5 : vba.biff8);
  if (file_format) *file_format = reader.biff_version < kBiff8 ? 1 : 2;
  return rrOk;
}

}  // namespace

int ReadWorkbookFile(TXLSWorkbook& book, const std::string& path, int* file_format) {
  return ReadCompound(book, TXLSCompoundFile::Open(path), file_format);
}

int ReadWorkbookBytes(TXLSWorkbook& book, const uint8_t* data, size_t size, int* file_format) {
  return ReadCompound(book, TXLSCompoundFile::OpenBytes(data, size), file_format);
}

}  // namespace xls
