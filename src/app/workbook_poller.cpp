#include "app/workbook_poller.h"

#include <exception>

#include "app/varconv.h"
#include "xls/base/text.h"
#include "xls/model/workbook.h"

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

int32_t ControlValue(IXLSRange& cells, int row) { return VariantToInteger(CellValue(cells, row, 4)); }

// One display cell, guarded by itself: a value without text leaves "" and
// right alignment; a failed alignment read keeps the text.
void ReadDisplayCell(IXLSRange& cells, int row, int column, std::string& text, int32_t& alignment) {
  text.clear();
  alignment = kAlignRight;
  try {
    XLSRef<IXLSRange> cell = cells.Item(row, column);
    if (!cell) return;
    text = VariantToText(cell->Value());
    alignment = cell->HorizontalAlignment();
  } catch (const std::exception&) {
    // The cell keeps what it has so far; the next cell is read as usual.
  }
}

void ReadSheet(IXLSWorksheet& sheet, int s, DisplaySnapshot& snapshot) {
  IXLSRange* cells = sheet.Cells();
  if (cells == nullptr) throw PollError(kNoSheetsMessage);
  snapshot.D1Value(s) = ControlValue(*cells, 1);
  int32_t lines = ControlValue(*cells, 2);
  // The tables hold 99 lines; a larger count is cut so that nothing beyond
  // what was stored is ever sent.
  if (lines > kMaxLines) lines = kMaxLines;
  snapshot.LineCount(s) = lines;
  snapshot.DisplaySeconds(s) = ControlValue(*cells, 3);
  for (int n = 1; n <= lines; ++n) {
    for (int c = 1; c <= kColumns; ++c) {
      ReadDisplayCell(*cells, n + 3, c, snapshot.CellText(s, n, c), snapshot.CellAlignment(s, n, c));
    }
  }
}

class XlsPoller : public Poller {
 public:
  void Fill(const std::string& file_name, DisplaySnapshot& snapshot) override {
    XLSRef<IXLSWorkbook> book(new xls::TXLSWorkbook());
    CloseOnExit closer(*book);
    book->Open(file_name);  // a file that does not open shows as no sheets
    xls::IXLSWorkSheets* sheets = book->Sheets();
    const int32_t count = sheets ? sheets->Count() : 0;
    // More than 255 sheets fail like none: the snapshot cannot hold them.
    snapshot.SheetCount = count > kMaxSheets ? 0 : count;
    if (count < 1 || count > kMaxSheets) throw PollError(kNoSheetsMessage);
    for (int s = 1; s <= count; ++s) {
      IXLSWorksheet* sheet = sheets->Item(s);
      if (sheet == nullptr) throw PollError(kNoSheetsMessage);
      ReadSheet(*sheet, s, snapshot);
    }
  }
};

}  // namespace

std::unique_ptr<Poller> MakeXlsPoller() { return std::make_unique<XlsPoller>(); }

}  // namespace hollmere
