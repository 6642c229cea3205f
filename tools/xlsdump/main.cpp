// xlsdump: a small inspector of workbook files.
//
//   xlsdump cells FILE     every cell value the workbook model reads, as JSON
//   xlsdump records FILE   the records of the workbook stream, one a line
//   xlsdump frames FILE    the poll over FILE and the frames each sheet sends
//
// `cells` prints {"open": <result of Open>, "sheets": [{"name": ..., "cells":
// [{"r": row, "c": column, "t": VarType, "v": value, "h": alignment}, ...]}]}
// with every non-Null position of each sheet's used range, row by row. The
// exit status is 0 whenever the file was processed, whatever it held, and 2
// for a usage error.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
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

json SheetCells(xls::IXLSWorksheet& sheet) {
  json cells = json::array();
  const xls::TXLSCellHeap& heap = *sheet.CellHeap;
  int32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  // The used range: the store's bounds, or A1 when it holds nothing.
  if (heap.RowCount() > 0 && heap.ColCount() > 0) {
    first_row = heap.FirstRow();
    last_row = heap.LastRow();
    first_col = heap.FirstCol();
    last_col = heap.LastCol();
  }
  xls::IXLSRange* all = sheet.Cells();
  for (int32_t r = first_row; r <= last_row; ++r) {
    for (int32_t c = first_col; c <= last_col; ++c) {
      xls::XLSRef<xls::IXLSRange> cell = all->Item(r + 1, c + 1);
      if (!cell) continue;
      json entry = {{"r", r + 1}, {"c", c + 1}};
      try {
        const xls::Variant v = cell->Value();
        if (v.IsNull()) continue;
        entry["t"] = static_cast<int>(v.Type());
        entry["v"] = ValueJson(v);
      } catch (const std::exception& e) {
        entry["t"] = "error";
        entry["v"] = e.what();
      }
      try {
        entry["h"] = cell->HorizontalAlignment();
      } catch (const std::exception&) {
        entry["h"] = nullptr;
      }
      cells.push_back(std::move(entry));
    }
  }
  return cells;
}

int DumpCells(const std::string& path) {
  xls::XLSRef<xls::TXLSWorkbook> book(new xls::TXLSWorkbook());
  const int result = book->Open(path);
  json doc = {{"open", result}, {"sheets", json::array()}};
  xls::IXLSWorkSheets* sheets = book->Sheets();
  for (int32_t i = 1; i <= sheets->Count(); ++i) {
    xls::IXLSWorksheet* sheet = sheets->Item(i);
    doc["sheets"].push_back({{"name", xls::WideToUtf8(sheet->SheetName())}, {"cells", SheetCells(*sheet)}});
  }
  std::cout << doc.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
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
