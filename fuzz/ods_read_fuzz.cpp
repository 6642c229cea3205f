// Reads arbitrary bytes as a flat OpenDocument spreadsheet (the XML of
// content.xml and styles.xml in one document, which is what an .ods holds
// once its ZIP is opened) into a workbook, then reads each cell's value,
// formula text and alignment, so that the translated formulas, the data
// styles turned into format codes and the repeats all meet the model.
// The same bytes are also read as the content.xml of an archive, whose
// tables are parsed apart on several threads: both reads must agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <zip.h>

#include <cmath>
#include <vector>

#include "xls/base/variant.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread_model.h"
#include "xls/read/odf/odf_reader.h"
#include "xls/read/zip_archive.h"

namespace {

// Enough cells to reach what a small input holds, without letting one
// input whose repeats fill a sheet take seconds to walk.
constexpr int32_t kMaxCells = 4096;

// What a cell read gives: its value, or that reading it failed.
struct TRead {
  bool failed = false;
  xls::Variant value;
  bool operator==(const TRead& o) const {
    if (failed || o.failed) return failed == o.failed;
    if (value.Type() == o.value.Type() && (value.Type() == xls::varDouble || value.Type() == xls::varDate) &&
        std::isnan(value.AsDouble()) && std::isnan(o.value.AsDouble()))
      return true;
    return value == o.value;
  }
};

void ReadCells(xls::IXLSWorksheet& sheet, std::vector<TRead>& values) {
  xls::XLSRef<xls::IXLSRange> used_ref = sheet.UsedRange();
  auto* used = dynamic_cast<xls::TXLSRange*>(used_ref.get());
  xls::IXLSRange* cells = sheet.Cells();
  if (used == nullptr || cells == nullptr) return;
  int32_t budget = kMaxCells;
  for (int32_t r = used->FirstRow + 1; r <= used->LastRow + 1 && budget > 0; ++r) {
    for (int32_t c = used->FirstCol + 1; c <= used->LastCol + 1 && budget > 0; ++c, --budget) {
      xls::XLSRef<xls::IXLSRange> cell = cells->Item(r, c);
      if (!cell) continue;
      TRead read;
      try {
        read.value = cell->Value();
        (void)cell->Formula();
        (void)cell->HorizontalAlignment();
        (void)cell->NumberFormat();
      } catch (const std::exception&) {
        read.failed = true;  // a value the engine refuses to convert is the caller's to report
      }
      values.push_back(std::move(read));
    }
  }
}

// Reads into a new workbook with `read`; the values of its cells, or
// nothing when the read failed.
template <typename Read>
std::vector<TRead> ReadInto(int& result, Read read) {
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  book->Reset();
  std::string error;
  {
    const std::unique_ptr<xls::IXLSReadTarget> target = xls::NewModelTarget(*book);
    result = read(*target, error);
  }
  // A failure always says why.
  if (result != xls::rrOk && error.empty()) std::abort();
  std::vector<TRead> values;
  if (result == xls::rrOk) {
    xls::IXLSWorkSheets* sheets = book->Sheets();
    const int32_t count = std::min(sheets->Count(), 64);
    for (int32_t s = 1; s <= count; ++s) {
      if (xls::IXLSWorksheet* sheet = sheets->Item(s)) ReadCells(*sheet, values);
    }
  }
  book->Close();
  return values;
}

// The bytes as the content.xml of an .ods, stored without compression.
std::vector<uint8_t> AsArchive(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes;
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_t* z = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &ze) : nullptr;
  if (z != nullptr) {
    zip_source_keep(buffer);
    zip_source_t* s = zip_source_buffer(z, data, size, 0);
    const zip_int64_t index = s ? zip_file_add(z, "content.xml", s, ZIP_FL_OVERWRITE) : -1;
    if (index >= 0) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    if (zip_close(z) == 0 && zip_source_open(buffer) == 0) {
      zip_source_seek(buffer, 0, SEEK_END);
      bytes.resize(static_cast<size_t>(zip_source_tell(buffer)));
      zip_source_seek(buffer, 0, SEEK_SET);
      zip_source_read(buffer, bytes.data(), bytes.size());
      zip_source_close(buffer);
    }
  }
  if (buffer) zip_source_free(buffer);
  zip_error_fini(&ze);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int flat_result = 0;
  const std::vector<TRead> flat = ReadInto(flat_result, [&](xls::IXLSReadTarget& target, std::string& error) {
    return xls::ReadFlatOdsBytes(reinterpret_cast<const char*>(data), size, target, error);
  });
  const std::vector<uint8_t> ods = AsArchive(data, size);
  if (ods.empty()) return 0;
  std::string open_error;
  const std::unique_ptr<xls::TXLSZipArchive> archive =
      xls::TXLSZipArchive::OpenBytes(ods.data(), ods.size(), open_error);
  if (!archive) return 0;
  int archive_result = 0;
  const std::vector<TRead> split =
      ReadInto(archive_result, [&](xls::IXLSReadTarget& target, std::string& error) {
        return xls::ReadOdsWorkbook(*archive, target, error);
      });
  if (flat_result != archive_result || flat != split) std::abort();
  return 0;
}
