// xlsdump: a small inspector of workbook files.
//
//   xlsdump cells FILE     every cell value the workbook model reads, as JSON
//   xlsdump records FILE   the records of the workbook stream, one a line
//   xlsdump frames FILE    the poll over FILE and the frames each sheet sends
//
// `cells` prints {"open": <result of Open>, "sheets": [{"name": ..., "cells":
// [{"r": row, "c": column, "t": VarType, "v": value, "h": alignment}, ...]}]}
// with every non-Null position of each sheet's used range, row by row. Only
// the cells the sheet stores are visited and the JSON is written as it is
// made, so time and memory follow the cells a file holds. The exit status
// is 0 whenever the file was processed, whatever it held, and 2 for a usage
// error.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "frames.h"
#include "xls/base/text.h"
#include "xls/base/variant.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"
#include "xls/read/ole.h"
#include "xls/read/xlsread_stream.h"

namespace {

using json = nlohmann::ordered_json;

int Usage() {
  std::fputs(
      "usage: xlsdump cells FILE     cell values as the workbook model reads them (JSON)\n"
      "       xlsdump records FILE   the records of the workbook stream\n"
      "       xlsdump frames FILE    the poll over FILE and each sheet's frames (hex)\n",
      stderr);
  return 2;
}

json ValueJson(const xls::Variant& v) {
  switch (v.Type()) {
    case xls::varSmallint:
    case xls::varInteger:
      return v.AsInt64();
    case xls::varSingle:
    case xls::varDouble:
    case xls::varCurrency:
    case xls::varDate:
      return v.AsDouble();
    case xls::varOleStr:
      return xls::WideToUtf8(v.WideText());
    case xls::varString:
      return xls::AnsiToUtf8(v.AnsiText());
    case xls::varBoolean:
      return v.AsBool();
    default:
      return v.Describe();
  }
}

// The JSON text of one scalar, escaped as the whole document always was
// (UTF-8 kept, invalid bytes replaced).
std::string JsonText(const json& scalar) {
  return scalar.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The document is written as it is made, a buffer at a time, so a dump
// holds no more than the workbook itself.
class JsonWriter {
 public:
  ~JsonWriter() { Flush(); }
  JsonWriter& Raw(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= kFlushAt) Flush();
    return *this;
  }
  JsonWriter& Value(const json& scalar) { return Raw(JsonText(scalar)); }
  void Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }

 private:
  static constexpr size_t kFlushAt = 1 << 16;
  std::string buffer_;
};

// One cell's entry, or nothing for a Null value.
void WriteCell(JsonWriter& out, bool& first, xls::IXLSRange& cell, int32_t row, int32_t col) {
  std::string entry = "{\"r\":" + std::to_string(row + 1) + ",\"c\":" + std::to_string(col + 1);
  try {
    const xls::Variant v = cell.Value();
    if (v.IsNull()) return;
    entry += ",\"t\":" + std::to_string(static_cast<int>(v.Type())) + ",\"v\":" + JsonText(ValueJson(v));
  } catch (const std::exception& e) {
    entry += ",\"t\":\"error\",\"v\":" + JsonText(e.what());
  }
  try {
    entry += ",\"h\":" + std::to_string(cell.HorizontalAlignment());
  } catch (const std::exception&) {
    entry += ",\"h\":null";
  }
  out.Raw(first ? "" : ",").Raw(entry).Raw("}");
  first = false;
}

// Every non-Null cell of the sheet, row by row: only the positions the
// store holds a record for can read as anything but Null, so only those
// are visited, however large the used range.
void WriteSheetCells(JsonWriter& out, xls::IXLSWorksheet& sheet) {
  out.Raw("[");
  bool first = true;
  // Every position through one range moved with Offset: the range's own
  // offset range is reused, so no range is made per cell.
  xls::XLSRef<xls::IXLSRange> origin = sheet.Cells()->Item(1, 1);
  sheet.CellHeap->ForEachStoredCell([&](const xls::TXLSCellRef& record) {
    xls::XLSRef<xls::IXLSRange> cell = origin->Offset(record.Row, record.Col);
    if (cell) WriteCell(out, first, *cell, record.Row, record.Col);
  });
  out.Raw("]");
}

int DumpCells(const std::string& path) {
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  const int result = book->Open(path);
  JsonWriter out;
  out.Raw("{\"open\":").Raw(std::to_string(result)).Raw(",\"sheets\":[");
  xls::IXLSWorkSheets* sheets = book->Sheets();
  for (int32_t i = 1; i <= sheets->Count(); ++i) {
    xls::IXLSWorksheet* sheet = sheets->Item(i);
    out.Raw(i > 1 ? ",{\"name\":" : "{\"name\":").Value(xls::WideToUtf8(sheet->SheetName()));
    out.Raw(",\"cells\":");
    WriteSheetCells(out, *sheet);
    out.Raw("}");
  }
  out.Raw("]}\n");
  return 0;
}

int DumpRecords(const std::string& path) {
  std::string error;
  auto file = xls::TXLSCompoundFile::Open(path, &error);
  if (!file) {
    std::printf("not a compound document: %s\n", error.c_str());
    return 0;
  }
  std::vector<uint8_t> stream;
  if (file->FindStream(u"Workbook", stream, &error) == xls::TXLSStreamResult::kNotFound &&
      file->FindStream(u"Book", stream, &error) == xls::TXLSStreamResult::kNotFound) {
    std::printf("no workbook stream\n");
    return 0;
  }
  xls::ByteReader r(stream.data(), stream.size());
  while (r.Remaining() >= 4) {
    const size_t at = r.Position();
    uint16_t id = 0, length = 0;
    r.U16(id);
    r.U16(length);
    const char* name = xls::RecordName(id);
    std::printf("%8zu %04X %-20s %5u\n", at, id, *name ? name : "?", length);
    if (!r.Skip(length)) {
      std::printf("%8zu truncated: %zu of %u bytes\n", at, r.Remaining(), length);
      break;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  xls::InitLocaleFromEnvironment();  // frames show texts as the window would
  const std::string command = argv[1];
  try {
    if (command == "cells") return DumpCells(argv[2]);
    if (command == "records") return DumpRecords(argv[2]);
    if (command == "frames") return DumpFrames(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xlsdump: %s\n", e.what());
    return 1;
  }
  return Usage();
}
