#include "app/workbook_poller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "app/varconv.h"
#include "xls/base/text.h"
#include "xls/model/workbook.h"
#include "xls/numfmt/numfmt.h"
#include "xls/read/format_detect.h"
#include "xls/read/xlsread_result.h"

namespace hollmere {
namespace {

using xls::IXLSRange;
using xls::IXLSWorkbook;
using xls::IXLSWorksheet;
using xls::XLSRef;

// Closes the workbook however the poll leaves the guarded block.
class CloseOnExit {
 public:
  explicit CloseOnExit(IXLSWorkbook& book) : book_(book) {}
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;
  ~CloseOnExit() { book_.Close(); }

 private:
  IXLSWorkbook& book_;
};

xls::Variant CellValue(IXLSRange& cells, int row, int column) {
  XLSRef<IXLSRange> cell = cells.Item(row, column);
  if (!cell) return xls::Variant::Null();
  return cell->Value();
}

// D1, D2 or D3 as an integer. A failure names the sheet and the cell after
// the conversion's own message.
int32_t ControlValue(IXLSRange& cells, int row, const std::string& sheet_name) {
  try {
    return VariantToInteger(CellValue(cells, row, 4));
  } catch (const std::exception& e) {
    throw PollError(std::string(e.what()) + " - sheet '" + sheet_name + "', D" + std::to_string(row));
  }
}

// What a file of none of the kinds read is.
constexpr const char* kNotAWorkbook = "not a workbook (.xls, .xlsx, .xlsm, .ods or .fods)";

// The first bytes of every compound document.
bool StartsLikeCompoundFile(const std::string& path) {
  static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char head[sizeof kSignature] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

// What a read that stopped part-way says of the damage: the reader's own
// account where it has one (a part of an .xlsx or .ods, a sheet that is
// not where its workbook lists it).
std::string DamageReason(int32_t open_result, const std::string& open_error) {
  if (!open_error.empty()) return "damaged: " + open_error;
  if (open_result == xls::rrStreamEnd) return "damaged: it ends before its last sheet does";
  return "damaged";
}

// Why a workbook gave no sheets: what the file system says about the path,
// else what the reader's result code says. Asked only after a failure, so a
// good poll costs nothing more.
std::string NoSheetsReason(const std::string& path, int32_t open_result, const std::string& open_error) {
  if (path.empty()) return "no file name given";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return "no such file";
    if (err == EACCES) return "not readable";
    std::string why = std::strerror(err);
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return why;
  }
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return "not readable";
  if (st.st_size == 0) return "an empty file";
  switch (open_result) {
    case xls::rrOk:  // read, but without a single worksheet
      return "no worksheets";
    case xls::rrNotCompound:  // none of the kinds read, or a compound document whose structure is broken
      return StartsLikeCompoundFile(path) ? "damaged" : kNotAWorkbook;
    case xls::rrNoWorkbookStream:  // a compound document of another program, without a workbook stream
      return kNotAWorkbook;
    case xls::rrEncrypted:
      return xls::kEncryptedWorkbookText;
    case xls::rrBinaryWorkbook:
      return xls::kBinaryWorkbookText;
    case xls::rrNoWorkbookInZip:
      return xls::kZipWithoutWorkbookText;
    default:  // malformed records, the stream ends inside a sheet, a damaged part
      return DamageReason(open_result, open_error);
  }
}

[[noreturn]] void FailNoSheets(const std::string& path, const std::string& why) {
  throw PollError(std::string(kNoSheetsMessage) + " - " + (path.empty() ? why : "'" + path + "': " + why));
}

// The plain text of a number, made to fit the field: the display would
// show the first characters of a longer text, and those are wrong digits
// (12345678 as 123456). General at the field's width rounds instead
// (3.1416, 1E+07), with the user's decimal separator.
std::string FitPlainNumber(std::string text, const xls::Variant& value, const DisplayCodePage& code_page) {
  if (text.size() <= static_cast<size_t>(kFieldWidth) || !value.IsNumericKind()) return text;
  text = code_page.FromWide(xls::numfmt::FormatGeneral(value.AsDouble(), kFieldWidth));
  const char separator = xls::Locale().decimal_separator;
  if (separator != '.') std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

// Where a cell of general alignment stands when shown as formatted: as the
// spreadsheet puts it, texts left, numbers and dates right, truth values
// and errors centred.
int32_t GeneralAlignmentOf(const xls::Variant& value) {
  if (value.IsText()) return kAlignLeft;
  switch (value.Type()) {
    case xls::varBoolean:
    case xls::varError:
      return kAlignCenter;
    default:
      return kAlignRight;
  }
}

// One display cell, guarded by itself: a value without text leaves "" and
// right alignment; a failed alignment read keeps the text.
void ReadDisplayCell(IXLSRange& cells, int row, int column, CellTextMode mode,
                     const DisplayCodePage& code_page, std::string& text, int32_t& alignment) {
  text.clear();
  alignment = kAlignRight;
  try {
    XLSRef<IXLSRange> cell = cells.Item(row, column);
    if (!cell) return;
    const xls::Variant value = cell->Value();
    if (mode == CellTextMode::kPlain) {
      text = FitPlainNumber(VariantToText(value, code_page), value, code_page);
      alignment = cell->HorizontalAlignment();
      return;
    }
    // A value without text stays "" and right-aligned, as in plain mode.
    if (value.IsNull()) return;
    text = code_page.FromWide(cell->Text(kFieldWidth));
    alignment = cell->HorizontalAlignment();
    if (alignment == kAlignGeneral) alignment = GeneralAlignmentOf(value);
  } catch (const std::exception&) {
    // The cell keeps what it has so far; the next cell is read as usual.
  }
}

void ReadSheet(IXLSWorksheet& sheet, int s, CellTextMode mode, const DisplayCodePage& code_page,
               DisplaySnapshot& snapshot) {
  IXLSRange* cells = sheet.Cells();
  if (cells == nullptr) throw PollError(kNoSheetsMessage);
  std::string& name = snapshot.SheetName(s);
  name = xls::WideToUtf8(sheet.SheetName());
  snapshot.D1Value(s) = ControlValue(*cells, 1, name);
  int32_t lines = ControlValue(*cells, 2, name);
  // The tables hold 99 lines; a larger count is cut so that nothing beyond
  // what was stored is ever sent.
  if (lines > kMaxLines) lines = kMaxLines;
  snapshot.LineCount(s) = lines;
  snapshot.DisplaySeconds(s) = ControlValue(*cells, 3, name);
  for (int n = 1; n <= lines; ++n) {
    for (int c = 1; c <= kColumns; ++c) {
      ReadDisplayCell(*cells, n + 3, c, mode, code_page, snapshot.CellText(s, n, c),
                      snapshot.CellAlignment(s, n, c));
    }
  }
}

class XlsPoller : public Poller {
 public:
  void Fill(const std::string& file_name, DisplaySnapshot& snapshot) override {
    auto* workbook = new xls::TXLSWorkbook();
    XLSRef<IXLSWorkbook> book(workbook);
    CloseOnExit closer(*book);
    // A file that does not open shows as no sheets.
    const int32_t result = book->Open(file_name);
    xls::IXLSWorkSheets* sheets = book->Sheets();
    const int32_t count = sheets ? sheets->Count() : 0;
    // More than 255 sheets fail like none: the snapshot cannot hold them.
    snapshot.SheetCount = count > kMaxSheets ? 0 : count;
    if (count < 1) FailNoSheets(file_name, NoSheetsReason(file_name, result, workbook->OpenError));
    // One damaged part-way fails too, although it gave sheets: they may be
    // a file caught half saved, or the sheets of one version behind the
    // globals (and strings) of another, and the display keeps the last
    // workbook read whole instead.
    if (result != xls::rrOk) FailNoSheets(file_name, DamageReason(result, workbook->OpenError));
    if (count > kMaxSheets)
      FailNoSheets(file_name, std::to_string(count) + " sheets, at most " + std::to_string(kMaxSheets));
    // The texts go into the display's code page as they are read; the
    // snapshot says which one they are in.
    const DisplayCodePage code_page =
        DisplayCodePage::Open(snapshot.CodePage).value_or(DisplayCodePage::Windows1252());
    snapshot.CodePage = code_page.Number();
    for (int s = 1; s <= count; ++s) {
      IXLSWorksheet* sheet = sheets->Item(s);
      if (sheet == nullptr) throw PollError(kNoSheetsMessage);
      ReadSheet(*sheet, s, cell_text, code_page, snapshot);
    }
  }
};

}  // namespace

std::unique_ptr<Poller> MakeXlsPoller() { return std::make_unique<XlsPoller>(); }

}  // namespace hollmere
