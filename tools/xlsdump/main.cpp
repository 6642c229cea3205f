// xlsdump: a small inspector of workbook files.
//
//   xlsdump cells FILE     every cell value the workbook model reads, as JSON
//   xlsdump records FILE   the records of the workbook stream, one a line (of
//                          an .xlsx or .ods: its parts and their sizes)
//   xlsdump frames FILE    the poll over FILE and the frames each sheet sends
//   xlsdump frames --board FILE   the same, each sheet as the display shows it
//   xlsdump frames --as-formatted FILE   the poll with "As formatted" on
//
//   xlsdump --help         the manual, with the JSON and the lines described
//
// `cells` prints {"open": <result of Open>, "sheets": [{"name": ..., "cells":
// [{"r": row, "c": column, "t": VarType, "v": value, "x": shown text,
// "h": alignment}, ...]}]}
// with every non-Null position of each sheet's used range, row by row. Only
// the cells the sheet stores are visited and the JSON is written as it is
// made, so time and memory follow the cells a file holds. The exit status
// is 0 whenever the file was processed, whatever it held, 1 when it is not
// there or cannot be read, and 2 for a usage error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/display_codepage.h"
#include "app/settings_store.h"
#include "app/tool_args.h"
#include "format.h"
#include "frames.h"
#include "xls/base/text.h"
#include "xls/base/variant.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"
#include "xls/read/biff/ole.h"
#include "xls/read/biff/xlsread_stream.h"
#include "xls/read/format_detect.h"
#include "xls/read/zip_archive.h"

namespace {

using json = nlohmann::ordered_json;

constexpr char kProgram[] = "xlsdump";

// The whole manual: --help prints it, and the man page is made from it.
constexpr char kHelp[] =
    "Usage: xlsdump COMMAND FILE\n"
    "  or:  xlsdump frames [--board] [--as-formatted] [--code-page N] FILE\n"
    "  or:  xlsdump format [--width N] [--1904] [--text] [--id N] -- CODE VALUE...\n"
    "  or:  xlsdump --help | --version\n"
    "\n"
    "Inspects a workbook the way Brisklet Hollmere reads it: Excel 97-2003 (.xls, BIFF5 or BIFF8),\n"
    "Office Open XML (.xlsx, .xlsm) or OpenDocument (.ods, .fods), told apart by their content.\n"
    "\n"
    "Commands:\n"
    "  cells FILE    print every cell value the workbook model reads, as one line of JSON\n"
    "  records FILE  list the records of the workbook stream, one a line; of an .xlsx or .ods\n"
    "                workbook (a ZIP archive), its parts and their sizes\n"
    "  frames FILE   run the window's poll over FILE and print the frames each sheet's send\n"
    "                writes, without a window or a display\n"
    "  format CODE VALUE...  print each VALUE as the number format CODE shows it, one a line;\n"
    "                a VALUE that reads as a number (C locale) is a number, TRUE or FALSE a\n"
    "                boolean, anything else a text. --width N: in a column N characters wide\n"
    "                (General fits it, a number or date that does not shows #); --1904: the\n"
    "                1904 date system; --text: every VALUE is a text; --id N: built-in format N\n"
    "                (0-49, en-US) instead of CODE. A malformed CODE exits 1 with the reason\n"
    "\n"
    "Options:\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "  --board       frames: print each sheet as the display shows it instead of in hexadecimal\n"
    "  --as-formatted\n"
    "                frames: poll as the window does with \"As formatted\" on: display cells show\n"
    "                their values as their number formats do, in six characters\n"
    "  --code-page N frames: the display's 8-bit code page, as the window's setting (default\n"
    "                1252): the frames carry its bytes, --board reads them back\n"
    "  --            end of options: a FILE after it may start with '-'\n"
    "\n"
    "The JSON of cells:\n"
    "  {\"open\": OPEN, \"sheets\": [{\"name\": NAME, \"cells\": [CELL, ...]}, ...]}\n"
    "  OPEN is the result of opening FILE: 1 read, -1 malformed, -2 not a workbook of a kind\n"
    "  read (not a compound document, ZIP or flat OpenDocument file), -3 no workbook stream,\n"
    "  -4 an encrypted workbook, -5 a binary .xlsb workbook, -6 a ZIP file without a workbook,\n"
    "  -7 an .xlsx or .ods with a damaged part, 100 the stream ended inside a sheet. After OPEN\n"
    "  come \"error\": TEXT, the reader's reason, when it gives one, and \"beyond\": COUNT, the\n"
    "  cells of an .xlsx or .ods past A1:IV65536 that were left out, when there are any.\n"
    "  Each sheet lists its\n"
    "  non-empty cells row by row, left to right; a covered cell of a merged area is empty.\n"
    "  CELL is {\"r\": ROW, \"c\": COLUMN, \"t\": TYPE, \"v\": VALUE, \"x\": TEXT, \"h\": ALIGNMENT}:\n"
    "    r, c  the 1-based row and column\n"
    "    t     the value's variant type: 5 number (v a number), 7 date (v its serial day count\n"
    "          from 1899-12-30, the fraction the time of day), 8 text (v the text, also a\n"
    "          formula's), 3 a whole number a function counted (v the number), 11 boolean\n"
    "          (v true or false), 10 error value (v its text: #NULL!, #DIV/0!, #VALUE!,\n"
    "          #REF!, #NAME?, #NUM!, #N/A); \"error\" when reading the value failed (v the\n"
    "          reason)\n"
    "    x     the cell's text as the spreadsheet shows it in a column of the standard width:\n"
    "          the value under the cell's number format (09:00, 55%, 1,234.50), in the\n"
    "          workbook's date system; a number that the format shows longer than the column\n"
    "          is shown whole (no ######); a truth value is TRUE or FALSE, an error value its\n"
    "          text; \"error\" when showing the value failed (absent with t \"error\")\n"
    "    h     the horizontal alignment: 1 general, -4131 left, -4108 center, -4152 right,\n"
    "          5 fill, -4130 justify, 7 center across selection, -4117 distributed; null when\n"
    "          it cannot be read\n"
    "\n"
    "The lines of records:\n"
    "  OFFSET ID NAME LENGTH  each record's byte offset in the stream, its id (hexadecimal), its\n"
    "                         name (? when unknown) and its body length; a last line says when\n"
    "                         the stream ends inside a record\n"
    "  SIZE PACKED NAME       of a ZIP workbook: each part's inflated and compressed size in\n"
    "                         bytes and its name, in the archive's order; a flat .fods is one\n"
    "                         line, its size twice and office:document\n"
    "\n"
    "The lines of frames:\n"
    "  sheet N D1 LINES SECONDS  one for each sheet the poll found: its number, its D1 value,\n"
    "                            its number of display lines and its display seconds\n"
    "  HEX                       then each frame that sheet's send writes, as hexadecimal bytes\n"
    "  status TEXT               last, the poll's status text\n"
    "  With --board, each sheet's two kinds of line above become its board, as the window's\n"
    "  board preview shows it: \"sheet N of COUNT, SECONDS seconds left\", then one line per\n"
    "  display line, its two-digit number and its four six-character fields between bars.\n"
    "\n"
    "Exit status:\n"
    "  0  done; cells: whenever FILE was opened, whatever OPEN says\n"
    "  1  FILE is missing, a folder or not readable (the reason is on standard error, nothing\n"
    "     on standard output); records: FILE is not a workbook; frames: the poll did not\n"
    "     complete; format: CODE is malformed or built-in N has no code; an error while\n"
    "     reading FILE or writing the output (the message is on standard error)\n"
    "  2  usage error: unknown command or option, missing or extra argument\n";

// One line on stderr saying what is wrong with the command line.
int UsageError(const std::string& what) { return hollmere::ToolUsageError(kProgram, what); }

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
    case xls::varError:
      if (!xls::ErrorValueText(v.AsInt64()).empty()) return std::string(xls::ErrorValueText(v.AsInt64()));
      return v.Describe();
    default:
      return v.Describe();
  }
}

// The JSON text of one scalar: UTF-8 kept as it is, control characters
// escaped, bytes that are not UTF-8 replaced by U+FFFD.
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
    try {
      entry += ",\"x\":" + JsonText(xls::WideToUtf8(cell.Text()));
    } catch (const std::exception&) {
      entry += ",\"x\":\"error\"";
    }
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
  out.Raw("{\"open\":").Raw(std::to_string(result));
  if (!book->OpenError.empty()) out.Raw(",\"error\":").Value(book->OpenError);
  if (book->CellsBeyondExtent > 0) out.Raw(",\"beyond\":").Raw(std::to_string(book->CellsBeyondExtent));
  out.Raw(",\"sheets\":[");
  xls::IXLSWorkSheets* sheets = book->Sheets();
  for (int32_t i = 1; i <= sheets->Count(); ++i) {
    xls::IXLSWorksheet* sheet = sheets->Item(i);
    out.Raw(i > 1 ? ",{\"name\":" : "{\"name\":").Value(xls::WideToUtf8(sheet->SheetName()));
    out.Raw(",\"cells\":");
    WriteSheetCells(out, *sheet);
    out.Raw("}");
  }
  out.Raw("]}\n");
  out.Flush();
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw std::runtime_error(std::string("cannot write the output: ") + std::strerror(errno));
  return 0;
}

bool StartsLikeZip(const std::string& path) {
  uint8_t head[4] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof head) && xls::LooksLikeZip(head, sizeof head);
}

// The parts of a ZIP workbook: inflated size, compressed size, name.
int DumpParts(const std::string& path) {
  std::string error;
  const std::unique_ptr<xls::TXLSZipArchive> archive = xls::TXLSZipArchive::OpenFile(path, error);
  if (!archive) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), error.c_str());
    return 1;
  }
  for (const xls::TXLSZipEntry& e : archive->Entries())
    std::printf("%12llu %12llu %s\n", static_cast<unsigned long long>(e.size),
                static_cast<unsigned long long>(e.packed_size), e.name.c_str());
  return 0;
}

// A flat OpenDocument file is one XML document, its own only part: one line
// in the parts' form, its size twice and the document's root element.
bool DumpFlatDocument(const std::string& path) {
  char head[4096];
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const ssize_t n = ::fstat(fd, &st) == 0 ? ::read(fd, head, sizeof head) : -1;
  ::close(fd);
  if (n <= 0 || !S_ISREG(st.st_mode)) return false;
  if (xls::DetectByHead(reinterpret_cast<const uint8_t*>(head), size_t(n)) != xls::TXLSFileKind::kXml ||
      !xls::IsFlatOpenDocumentSpreadsheet(head, size_t(n)))
    return false;
  const auto size = static_cast<unsigned long long>(st.st_size);
  std::printf("%12llu %12llu office:document\n", size, size);
  return true;
}

int DumpRecords(const std::string& path) {
  if (StartsLikeZip(path)) return DumpParts(path);
  if (DumpFlatDocument(path)) return 0;
  std::string error;
  auto file = xls::TXLSCompoundFile::Open(path, &error);
  if (!file) {
    std::fprintf(stderr, "%s: %s: not a workbook: not a compound document: %s\n", kProgram, path.c_str(),
                 error.c_str());
    return 1;
  }
  std::vector<uint8_t> stream;
  if (file->FindStream(u"Workbook", stream, &error) == xls::TXLSStreamResult::kNotFound &&
      file->FindStream(u"Book", stream, &error) == xls::TXLSStreamResult::kNotFound) {
    std::fprintf(stderr, "%s: %s: not a workbook: no workbook stream\n", kProgram, path.c_str());
    return 1;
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

// Why FILE cannot be read at all ("" when it can be opened for reading).
std::string UnopenableReason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "no such file";
    return std::strerror(errno);
  }
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  // Non-blocking, so that a named pipe without a writer does not hang here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == EACCES ? "not readable (permission denied)" : std::strerror(errno);
  ::close(fd);
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  // format takes options with values and VALUEs that may start with '-'.
  if (argc > 1 && std::string_view(argv[1]) == "format") return FormatCommand(argc - 2, argv + 2);
  const hollmere::ToolArgs args =
      hollmere::ParseToolArgs(argc, argv, {"--board", "--as-formatted"}, {"--code-page"});
  if (const int done = hollmere::FinishToolArgs(args, kProgram, kHelp); done >= 0) return done;
  const std::vector<std::string>& operands = args.operands;
  const bool board = args.Has("--board");
  const bool as_formatted = args.Has("--as-formatted");
  if (operands.empty()) return UsageError("no command given");
  const std::string& command = operands[0];
  if (command != "cells" && command != "records" && command != "frames")
    return UsageError("unknown command '" + command + "'");
  if (board && command != "frames") return UsageError("--board is an option of frames");
  if (as_formatted && command != "frames") return UsageError("--as-formatted is an option of frames");
  int32_t code_page = hollmere::kDefaultCodePage;
  if (const std::optional<std::string> page = args.Value("--code-page")) {
    if (command != "frames") return UsageError("--code-page is an option of frames");
    const std::optional<int32_t> number = hollmere::ParseCodePage(*page);
    if (!number) return UsageError("--code-page '" + *page + "' is not a code page of a display");
    code_page = *number;
  }
  if (operands.size() < 2) return UsageError(command + " needs a FILE");
  if (operands.size() > 2) return UsageError("unexpected argument '" + operands[2] + "'");
  const std::string& path = operands[1];

  // A file that is not there or cannot be read is a failure of the command
  // itself, unlike a file that opens but reads badly, which is its output.
  if (const std::string why = UnopenableReason(path); !why.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), why.c_str());
    return 1;
  }
  xls::InitLocaleFromEnvironment();  // frames show texts as the window would
  try {
    if (command == "cells") return DumpCells(path);
    if (command == "records") return DumpRecords(path);
    return DumpFrames(path, board, as_formatted, code_page);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), e.what());
    return 1;
  }
}
