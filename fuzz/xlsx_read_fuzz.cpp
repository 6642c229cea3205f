// Reads an .xlsx whose parts are the input: the bytes are cut at each
// "\n#part\n" into the first sheet, the second sheet, the shared strings,
// the styles and the workbook part (a missing one is left out, the
// workbook part replaced by one that names both sheets), packed with the
// package's own parts into a ZIP archive, opened, and every cell read.
// Mutating the XML itself reaches the reader's every branch, which raw
// ZIP bytes would rarely do past the checksums; raw archives go through
// workbook_open_fuzz.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xls/base/variant.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread.h"

namespace {

constexpr int32_t kMaxCellsPerSheet = 4096;

constexpr const char* kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
constexpr const char* kPackageRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
// The ids are fixed here, while the workbook part may come from the input: its sheet elements name
// a sheet part by using rId1 or rId2. Targets are relative to xl/, so they must stay in step with
// the part names in Package.
constexpr const char* kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/></Relationships>";
constexpr const char* kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/>"
    "</sheets></workbook>";

// Splits at the first four separators at most, so the result holds one to five views and a fifth
// separator stays inside the last part. Without a separator the whole input is the first sheet,
// and empty input gives one empty part.
std::vector<std::string_view> Cut(std::string_view input) {
  std::vector<std::string_view> parts;
  constexpr std::string_view kSeparator = "\n#part\n";
  while (parts.size() < 4) {
    const size_t at = input.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(input);
  return parts;
}

// Gives the finished archive, or an empty vector when libzip could not build it, which the caller
// takes as nothing to test.
std::vector<uint8_t> Package(const std::vector<std::string_view>& given) {
  static constexpr const char* kNames[] = {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                           "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml"};
  std::vector<std::pair<std::string, std::string_view>> parts = {
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kPackageRels},
      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
  };
  // Position decides the name, and Cut's limit of five parts keeps i inside kNames. With a single
  // separator the input fills sheet1.xml and sheet2.xml; shared strings and styles are then absent
  // although kWorkbookRels still points at them.
  for (size_t i = 0; i < given.size(); ++i) parts.emplace_back(kNames[i], given[i]);
  if (given.size() < 5) parts.emplace_back(kNames[4], kWorkbook);
  std::vector<uint8_t> bytes;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) return bytes;
  // The opened archive takes over one reference to the buffer and gives it up in zip_close. This
  // second one keeps the buffer alive so that the written archive can be read back below.
  zip_source_keep(buffer);
  if (zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error)) {
    for (const auto& [name, data] : parts) {
      // The last argument, 0, leaves the data with the caller: libzip copies nothing and reads it
      // when zip_close writes the archive, so the views in parts must stay valid until then.
      zip_source_t* s = zip_source_buffer(archive, data.data(), data.size(), 0);
      const zip_int64_t index = zip_file_add(archive, name.c_str(), s, 0);
      if (index >= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // zip_close is what writes the archive into the buffer, so the size can be asked only
    // afterwards. Seeking to the end gives that size, and the seek back to the start is needed
    // before reading.
    if (zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
      zip_source_seek(buffer, 0, SEEK_END);
      bytes.resize(static_cast<size_t>(zip_source_tell(buffer)));
      zip_source_seek(buffer, 0, SEEK_SET);
      zip_source_read(buffer, bytes.data(), bytes.size());
      zip_source_close(buffer);
    } else {
      zip_discard(archive);
    }
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

void ReadCells(xls::IXLSWorksheet& sheet) {
  xls::XLSRef<xls::IXLSRange> used_ref = sheet.UsedRange();
  auto* used = dynamic_cast<xls::TXLSRange*>(used_ref.get());
  xls::IXLSRange* cells = sheet.Cells();
  if (used == nullptr || cells == nullptr) return;
  int32_t budget = kMaxCellsPerSheet;
  for (int32_t r = used->FirstRow + 1; r <= used->LastRow + 1 && budget > 0; ++r) {
    // The range's bounds count from 0 and Item counts from 1: FirstCol 0 and LastCol 2 visit
    // columns 1 to 3. The budget drops in the loop header, so a position without a cell uses it up
    // as well.
    for (int32_t c = used->FirstCol + 1; c <= used->LastCol + 1 && budget > 0; ++c, --budget) {
      xls::XLSRef<xls::IXLSRange> cell = cells->Item(r, c);
      if (!cell) continue;
      // One try covers the three reads, so a Value that throws also skips the alignment and text
      // of that cell; the walk goes on with the next.
      try {
        (void)cell->Value();
        (void)cell->HorizontalAlignment();
        (void)cell->Text();
      } catch (const std::exception&) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Cut's views point into data, but Package has written their bytes into the archive by the time
  // it returns, so file stands on its own.
  const std::vector<uint8_t> file = Package(Cut(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (file.empty()) return 0;
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  const int result = xls::ReadWorkbookBytes(*book, file.data(), file.size());
  // All or nothing: a failed open leaves no sheets.
  if (result != xls::rrOk && book->Sheets()->Count() != 0) std::abort();
  // The count comes from the workbook rather than being taken as two, since a workbook part from
  // the input may name other sheets.
  for (int32_t s = 1; s <= book->Sheets()->Count(); ++s) {
    if (xls::IXLSWorksheet* sheet = book->Sheets()->Item(s)) ReadCells(*sheet);
  }
  book->Close();
  return 0;
}
