// Opens a workbook from arbitrary bytes (compound file, record stream,
// every handler), then reads each cell's value, formula text and alignment
// so that formula evaluation sees whatever the file built. The same bytes
// are also opened as a file, which is read as it goes rather than from
// memory: both must give the same result and the same values.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "xls/base/variant.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread.h"

namespace {

// Enough cells per sheet to reach every kind of record a small input can
// hold, without turning one input with a huge used range into seconds.
constexpr int32_t kMaxCellsPerSheet = 4096;

// What a cell read gives: its value, or that reading it failed.
struct TRead {
  bool failed = false;
  xls::Variant value;
  bool operator==(const TRead& o) const {
    if (failed || o.failed) return failed == o.failed;
    // A NUMBER record may hold a NaN, which no comparison finds equal.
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
  int32_t budget = kMaxCellsPerSheet;
  for (int32_t r = used->FirstRow + 1; r <= used->LastRow + 1 && budget > 0; ++r) {
    for (int32_t c = used->FirstCol + 1; c <= used->LastCol + 1 && budget > 0; ++c, --budget) {
      xls::XLSRef<xls::IXLSRange> cell = cells->Item(r, c);
      if (!cell) continue;
      TRead read;
      try {
        read.value = cell->Value();
      } catch (const std::exception&) {
        read.failed = true;
      }
      values.push_back(std::move(read));
      try {
        (void)cell->Formula();
      } catch (const std::exception&) {
      }
      try {
        (void)cell->HorizontalAlignment();
      } catch (const std::exception&) {
      }
    }
  }
}

std::vector<TRead> ReadBook(xls::TXLSWorkbook& book) {
  std::vector<TRead> values;
  xls::IXLSWorkSheets* sheets = book.Sheets();
  if (sheets == nullptr) return values;
  const int32_t count = std::min(sheets->Count(), 64);
  for (int32_t s = 1; s <= count; ++s) {
    if (xls::IXLSWorksheet* sheet = sheets->Item(s)) ReadCells(*sheet, values);
  }
  return values;
}

// The bytes as a file of their own, opened by path; -1000 when no file
// can be made here (then there is nothing to compare).
int OpenAsFile(xls::TXLSWorkbook& book, const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("workbook", MFD_CLOEXEC);
  if (fd < 0) return -1000;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return -1000;
    }
    done += static_cast<size_t>(n);
  }
  const int result = xls::ReadWorkbookFile(book, "/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  const int from_memory = xls::ReadWorkbookBytes(*book, data, size);
  const std::vector<TRead> values = ReadBook(*book);
  book->Close();

  xls::XLSRef<xls::TXLSWorkbook> file_book(new xls::TXLSWorkbook());
  const int from_file = OpenAsFile(*file_book, data, size);
  if (from_file != -1000 && (from_file != from_memory || ReadBook(*file_book) != values)) std::abort();
  file_book->Close();
  return 0;
}
