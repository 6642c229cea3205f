// Ranges: cell values in and out, alignments, merged areas.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "xls/base/text.h"
#include "xls/formula/formula.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsxf.h"
#include "xls/numfmt/numfmt.h"

namespace xls {

namespace {

// Horizontal alignment code of a format (index) and the constant the
// interface uses for it.
constexpr int32_t kHorizontalConstants[8] = {
    1,      // general
    -4131,  // left
    -4108,  // center
    -4152,  // right
    5,      // fill
    -4130,  // justify
    7,      // center across selection
    -4117,  // distributed
};
constexpr int32_t kVerticalConstants[5] = {
    -4160,  // top
    -4108,  // center
    -4107,  // bottom
    -4130,  // justify
    -4117,  // distributed
};

// What an array element stores when the array is smaller than the range.
constexpr char16_t kNotAvailable[] = u"#N/D";

bool is_storable_number(VarType t) {
  return (t >= varSmallint && t <= varCurrency) || (t >= varShortInt && t <= varInt64);
}

// The date rule's Date for a number of the workbook (which may count its
// days from 1904; Dates count from 1899).
Variant date_of(const TXLSWorkbook& book, double serial) { return Variant::Date(book.DateOfSerial(serial)); }

}  // namespace

// ---------------------------------------------------------------------------
// Cell conversion

int32_t CellValue(IXLSWorksheet& sheet, const TXLSCellRef& cell, Variant& value) {
  if (cell.IsCovered()) {
    value = Variant::Null();
    return 1;
  }
  switch (cell.Kind()) {
    case ckEmpty:
      value = Variant::Null();
      return 1;
    case ckString:
      value = Variant::WideShared(sheet.CellHeap->SharedTextOf(cell));
      return 1;
    case ckNumber:
      value = Variant::Double(cell.Number());
      return 1;
    case ckDate:
      value = Variant::Date(cell.Number());
      return 1;
    case ckFormula:
      if (cell.Formula() == nullptr) break;
      return sheet.Workbook().EvaluateFormula(sheet.SheetIndex(), cell.Row, cell.Col, *cell.Formula(), value);
    case ckBoolean:
      value = Variant::Boolean(cell.Boolean());
      return 1;
    case ckError:
      value = Variant::Error(cell.ErrorCode());
      return 1;
    default:
      break;
  }
  value = Variant::Null();
  return -1;
}

// ---------------------------------------------------------------------------
// Creation

TXLSRange::TXLSRange(IXLSWorksheet& sheet, int32_t first_row, int32_t first_col, int32_t last_row,
                     int32_t last_col)
    : TXLSObject(true),
      Worksheet(&sheet),
      FirstRow(first_row),
      LastRow(last_row),
      FirstCol(first_col),
      LastCol(last_col) {}

TXLSRange::~TXLSRange() = default;

bool TXLSRange::ParseA1(std::u16string_view address, int32_t& row, int32_t& col) {
  const std::u16string text = AsciiUpper(address);
  if (text.size() < 2) return false;
  auto is_letter = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
  if (!is_letter(text[0])) return false;
  int32_t column = text[0] - 64;
  size_t digits_from = 1;
  if (is_letter(text[1])) {
    column = column * 26 + (text[1] - 64);
    digits_from = 2;
  }
  // The row: a decimal integer with an optional sign, nothing else.
  const std::u16string_view digits = std::u16string_view(text).substr(digits_from);
  size_t i = 0;
  bool negative = false;
  if (i < digits.size() && (digits[i] == u'+' || digits[i] == u'-')) negative = digits[i++] == u'-';
  if (i == digits.size()) return false;
  int64_t number = 0;
  for (; i < digits.size(); ++i) {
    if (digits[i] < u'0' || digits[i] > u'9') return false;
    number = number * 10 + (digits[i] - u'0');
    if (number > MaxRow + 1) return false;
  }
  if (negative) number = -number;
  if (number < 1 || column > MaxCol + 1) return false;
  row = static_cast<int32_t>(number) - 1;
  col = column - 1;
  return true;
}

XLSRef<IXLSRange> TXLSRange::FromA1(IXLSWorksheet& sheet, std::u16string_view first,
                                    std::u16string_view last) {
  int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (ParseA1(first, r1, c1)) {
    if (!ParseA1(last, r2, c2)) r2 = c2 = 0;
  } else {
    r1 = c1 = 0;
  }
  // The model's ranges are always in order, so a second corner above or
  // left of the first makes the same rectangle.
  if (r2 < r1) std::swap(r1, r2);
  if (c2 < c1) std::swap(c1, c2);
  return XLSRef<IXLSRange>(new TXLSRange(sheet, r1, c1, r2, c2));
}

IXLSUnknown* TXLSRange::QueryInterface(XLSInterface which) {
  if (which != XLSInterface::Unknown && which != XLSInterface::Range) return nullptr;
  AddRef();
  return static_cast<IXLSRange*>(this);
}

XLSRef<IXLSRange> TXLSRange::Item(int32_t row, int32_t column) {
  const int64_t r = int64_t{row} + FirstRow - 1;
  const int64_t c = int64_t{column} + FirstCol - 1;
  if (r < 0 || c < 0 || r > MaxRow || c > MaxCol) return nullptr;
  const auto r32 = static_cast<int32_t>(r);
  const auto c32 = static_cast<int32_t>(c);
  return XLSRef<IXLSRange>(new TXLSRange(*Worksheet, r32, c32, r32, c32));
}

XLSRef<IXLSRange> TXLSRange::EntireRow() {
  return XLSRef<IXLSRange>(new TXLSRange(*Worksheet, FirstRow, 0, LastRow, MaxCol));
}

XLSRef<IXLSRange> TXLSRange::EntireColumn() {
  return XLSRef<IXLSRange>(new TXLSRange(*Worksheet, 0, FirstCol, MaxRow, LastCol));
}

XLSRef<IXLSRange> TXLSRange::Offset(int32_t row_offset, int32_t column_offset) {
  // Offset runs for every cell of a sheet read through it: its own road
  // makes no call, so that it needs no registers saved.
  if (!OffsetRange) return first_offset(row_offset, column_offset);
  const int64_t r1 = int64_t{FirstRow} + row_offset, r2 = int64_t{LastRow} + row_offset;
  const int64_t c1 = int64_t{FirstCol} + column_offset, c2 = int64_t{LastCol} + column_offset;
  // A rectangle moved off the sheet has no cells to show.
  if (r1 < 0 || c1 < 0 || r2 > MaxRow || c2 > MaxCol) return nullptr;
  OffsetRange->FirstRow = static_cast<int32_t>(r1);
  OffsetRange->LastRow = static_cast<int32_t>(r2);
  OffsetRange->FirstCol = static_cast<int32_t>(c1);
  OffsetRange->LastCol = static_cast<int32_t>(c2);
  // The reference is taken on the range itself, where the call is direct.
  OffsetRange->AddRef();
  return XLSRef<IXLSRange>::Adopt(OffsetRange.get());
}

[[gnu::noinline]] XLSRef<IXLSRange> TXLSRange::first_offset(int32_t row_offset, int32_t column_offset) {
  OffsetRange = XLSRef<TXLSRange>(new TXLSRange(*Worksheet, 0, 0, 0, 0));
  return Offset(row_offset, column_offset);
}

// ---------------------------------------------------------------------------
// Values out

// The road of every cell of a sheet that is read whole: stored values are
// read here directly, without a Variant in between, and every case that
// needs more work leaves by a call at its end, so that the road itself has
// next to no registers to save. The next column of a row being read is in
// the run the store looked up last.
[[gnu::always_inline]] inline Variant TXLSRange::read_cell(int32_t row, int32_t col, bool formula_text) {
  const TXLSCellRef* cell = Worksheet->CellHeap->FindCellQuick(row, col);
  if (cell == nullptr) return read_cell_found(row, col, formula_text);
  return value_of(cell, formula_text);
}

[[gnu::noinline]] Variant TXLSRange::read_cell_found(int32_t row, int32_t col, bool formula_text) {
  return value_of(Worksheet->CellHeap->FindCell(row, col), formula_text);
}

[[gnu::always_inline]] inline Variant TXLSRange::value_of(const TXLSCellRef* cell, bool formula_text) {
  if (cell == nullptr || cell->IsCovered()) return Variant::Null();
  // The date rule: a Double under a date format reads as a Date with the
  // same serial, whether it was stored or computed.
  switch (cell->Kind()) {
    case ckEmpty:
      return Variant::Null();
    case ckString: {
      // The workbook's own text, shared: no copy per read. (The sheet's
      // store keeps its texts in the workbook's table.)
      const TXLSStringTable* table = Worksheet->Workbook().StringTable.get();
      return Variant::WideShared(table != nullptr ? table->GetSharedText(cell->StringIndex()) : nullptr);
    }
    case ckDate:
      return Variant::Date(cell->Number());
    case ckNumber:
      if (!formula_text) {
        // A record without a format of its own takes its column's or its
        // row's: read_number finds out.
        const int date =
            cell->XFIndex > 0 ? Worksheet->Workbook().XFList->KnownDateFormat(cell->XFIndex) : -1;
        if (date < 0) return read_number(*cell);
        if (date > 0) return date_of(Worksheet->Workbook(), cell->Number());
      }
      return Variant::Double(cell->Number());
    default:
      // Booleans and errors too: four cases keep this switch a few
      // comparisons where seven would make it a table of jumps, dearer for
      // the common kinds.
      return read_computed(*cell, formula_text);
  }
}

Variant TXLSRange::read_number(const TXLSCellRef& cell) {
  if (Worksheet->Workbook().XFList->IsDateFormat(Worksheet->CellHeap->EffectiveXF(cell)))
    return date_of(Worksheet->Workbook(), cell.Number());
  return Variant::Double(cell.Number());
}

Variant TXLSRange::read_computed(const TXLSCellRef& cell, bool formula_text) {
  if (cell.Kind() == ckBoolean) return Variant::Boolean(cell.Boolean());
  if (cell.Kind() == ckError) return Variant::Error(cell.ErrorCode());
  TXLSWorkbook& book = Worksheet->Workbook();
  if (formula_text && cell.Formula() != nullptr) {
    const std::u16string text = book.FormulaText(*cell.Formula());
    return text.empty() ? Variant::Null() : Variant::Wide(text);
  }
  Variant value;
  if (CellValue(*Worksheet, cell, value) != 1) return Variant::Null();
  if (formula_text) return value;
  if (value.Type() == varDouble && book.XFList->IsDateFormat(Worksheet->CellHeap->EffectiveXF(cell))) {
    value = date_of(book, value.AsDouble());
  } else if (value.Type() == varDate && book.DateMode1904 != 0) {
    // The engine's own Dates (NOW, TODAY) count as the workbook's numbers.
    value = Variant::Date(book.DateOfSerial(value.AsDouble()));
  }
  return value;
}

Variant TXLSRange::read_block(bool formula_text) {
  if (is_single_cell()) return read_cell(FirstRow, FirstCol, formula_text);
  Variant result = Variant::Array2D(0, LastRow - FirstRow, 0, LastCol - FirstCol);
  VariantArray& items = *result.Array();
  for (int32_t i = 0; i <= LastRow - FirstRow; ++i)
    for (int32_t j = 0; j <= LastCol - FirstCol; ++j)
      items.At(i, j) = read_cell(FirstRow + i, FirstCol + j, formula_text);
  return result;
}

Variant TXLSRange::Value() {
  if (is_single_cell()) return read_cell(FirstRow, FirstCol, false);  // the common case, one call less
  return read_block(false);
}

Variant TXLSRange::Formula() { return read_block(true); }

// ---------------------------------------------------------------------------
// Values in

void TXLSRange::store_into(int32_t row, int32_t col, const Variant& value) {
  TXLSCellHeap& heap = *Worksheet->CellHeap;
  TXLSCellRef& cell = heap.GetOrCreateCell(row, col);
  if (cell.IsCovered()) return;
  // The old content goes first; a number or a date stays until replaced.
  heap.ClearValue(cell);

  const VarType type = value.Type();
  if (type == varEmpty || type == varNull) {
    heap.StoreEmpty(cell);
  } else if (is_storable_number(type)) {
    heap.StoreNumber(cell, value.AsDouble());
  } else if (type == varDate) {
    heap.StoreDate(cell, value.AsDouble());
  } else if (type == varOleStr || type == varString) {
    const std::u16string text = value.TextAsWide();
    std::u16string_view stored = text;
    if (!text.empty() && text[0] == u'=') {
      // Formula text; what does not compile stays text, "=" included.
      std::unique_ptr<TXLSCompiledFormula> formula = Worksheet->Workbook().CompileFormula(stored.substr(1));
      if (formula) {
        heap.StoreFormula(cell, std::move(formula));
        return;
      }
    } else if (!text.empty() && text[0] == u'\'') {
      stored.remove_prefix(1);  // the apostrophe only marks text
    }
    heap.StoreText(cell, stored);
  }
  // Booleans and errors are cells only as a file brings them; stored here
  // they, arrays and objects leave the cell as clearing left it.
}

void TXLSRange::SetValue(const Variant& value) {
  const int32_t rows = LastRow - FirstRow + 1;
  const int32_t cols = LastCol - FirstCol + 1;
  const VariantArray* array = value.IsArray() ? value.Array() : nullptr;
  if (value.IsArray() && (array == nullptr || array->dims < 1 || array->dims > 2)) return;

  if (array == nullptr) {
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t j = 0; j < cols; ++j) store_into(FirstRow + i, FirstCol + j, value);
  } else {
    const Variant filler = Variant::Wide(kNotAvailable);
    const bool two_d = array->dims == 2;
    // A one-dimensional array runs along the columns of every row.
    const int32_t n1 = two_d ? array->Rows() : 1;
    const int32_t n2 = two_d ? array->Cols() : array->Rows();
    // An offset past a dimension of length 1 repeats its only element; past
    // a longer one, the cell gets the filler.
    auto element = [&](int32_t i, int32_t j) -> const Variant& {
      if ((i >= n1 && n1 != 1) || (j >= n2 && n2 != 1)) return filler;
      const int32_t ei = i < n1 ? i : 0;
      const int32_t ej = j < n2 ? j : 0;
      return two_d ? array->At(array->low1 + ei, array->low2 + ej) : array->At(array->low1 + ej, array->low2);
    };
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t j = 0; j < cols; ++j) store_into(FirstRow + i, FirstCol + j, element(i, j));
  }
  Worksheet->Workbook().AdvanceChangeStamp();
}

// ---------------------------------------------------------------------------
// Formats

std::u16string TXLSRange::NumberFormat() {
  const int32_t xf = Worksheet->EffectiveXF(FirstRow, FirstCol);
  return Worksheet->Workbook().XFList->NumberFormatText(xf);
}

std::u16string TXLSRange::Text(int32_t width) {
  const TXLSCellRef* cell = Worksheet->CellHeap->FindCell(FirstRow, FirstCol);
  if (cell == nullptr || cell->IsCovered()) return {};
  // The stored value without the date rule: the format itself decides
  // whether a number shows as a date.
  Variant value;
  if (CellValue(*Worksheet, *cell, value) != 1) return {};
  TXLSWorkbook& book = Worksheet->Workbook();
  numfmt::TFormatValue shown;
  std::u16string text;  // keeps a text value alive while it is formatted
  const VarType type = value.Type();
  if (type == varDate) {
    // A Date stored through SetValue counts from 1899 like every Date; a
    // formula's own Dates (NOW, TODAY) already count as the workbook does.
    const double serial = value.AsDouble();
    shown = numfmt::TFormatValue::Number(cell->Kind() == ckDate ? book.SerialOfDate(serial) : serial);
  } else if (is_storable_number(type)) {
    shown = numfmt::TFormatValue::Number(value.AsDouble());
  } else if (type == varOleStr || type == varString) {
    text = value.TextAsWide();
    shown = numfmt::TFormatValue::Text(text);
  } else if (type == varBoolean) {
    shown = numfmt::TFormatValue::Boolean(value.AsBool());
  } else if (type == varError) {
    const std::string_view name = ErrorValueText(value.AsInt64());
    text.assign(name.begin(), name.end());
    shown = numfmt::TFormatValue::Error(text);
  } else {
    return {};  // Null, Empty and kinds no cell shows
  }
  const TXLSXFList& xfs = *book.XFList;
  const numfmt::TNumberFormat& format =
      xfs.CompiledFormat(xfs.NumberFormatOf(Worksheet->EffectiveXF(FirstRow, FirstCol)));
  numfmt::TFormatOptions options;
  options.date1904 = book.DateMode1904 != 0;
  options.width = width > 0 ? width : 0;
  return format.Format(shown, options);
}

int32_t TXLSRange::HorizontalAlignment() {
  const int32_t code =
      Worksheet->Workbook().XFList->HorizontalCode(Worksheet->EffectiveXF(FirstRow, FirstCol));
  return code >= 0 && code < 8 ? kHorizontalConstants[code] : 0;
}

int32_t TXLSRange::VerticalAlignment() {
  const int32_t code = Worksheet->Workbook().XFList->VerticalCode(Worksheet->EffectiveXF(FirstRow, FirstCol));
  return code >= 0 && code < 5 ? kVerticalConstants[code] : 0;
}

void TXLSRange::SetHorizontalAlignment(int32_t alignment) {
  const auto* found = std::find(std::begin(kHorizontalConstants), std::end(kHorizontalConstants), alignment);
  if (found == std::end(kHorizontalConstants)) return;
  apply_horizontal_code(static_cast<int32_t>(found - std::begin(kHorizontalConstants)));
}

namespace {

// Gives cells the horizontal code, one after another. Consecutive cells
// with the same format share one lookup of the changed format.
class AlignmentChange {
 public:
  AlignmentChange(TXLSXFList& xfs, int32_t code) : xfs_(xfs), code_(code) {}

  void Apply(TXLSCellHeap& heap, TXLSCellRef& cell) {
    if (cell.IsCovered()) return;
    bool own = false;
    const int32_t xf = heap.EffectiveXF(cell.Row, cell.Col, &own);
    int32_t changed;
    if (have_last_ && xf == last_xf_) {
      changed = last_result_;
      xfs_.ChangeUse(own ? xf : 0, changed);
    } else {
      changed = xfs_.ChangeHorizontalCode(xf, own, code_);
      have_last_ = true;
      last_xf_ = xf;
      last_result_ = changed;
    }
    cell.XFIndex = changed;
  }

  // The changed format of a row or column format; the caller's setter moves
  // the use from the old format to the result.
  int32_t ChangeLineFormat(int32_t xf) {
    const int32_t changed = xfs_.ChangeHorizontalCode(xf, false, code_);
    xfs_.ChangeUse(changed, 0);  // the setter adds the line's use
    return changed;
  }

 private:
  TXLSXFList& xfs_;
  int32_t code_;
  bool have_last_ = false;
  int32_t last_xf_ = 0;
  int32_t last_result_ = 0;
};

}  // namespace

void TXLSRange::apply_horizontal_code(int32_t code) {
  TXLSCellHeap& heap = *Worksheet->CellHeap;
  AlignmentChange change(*Worksheet->Workbook().XFList, code);
  auto change_cell = [&](TXLSCellRef& cell) { change.Apply(heap, cell); };
  const bool whole_columns = FirstRow == 0 && LastRow == MaxRow;
  const bool whole_rows = FirstCol == 0 && LastCol == MaxCol;

  if (whole_columns) {
    // The columns' formats, then the cells that exist in those columns.
    TXLSColumnInfoList& columns = *Worksheet->ColumnInfo;
    for (int32_t col = FirstCol; col <= LastCol; ++col)
      columns.SetColumnXF(col, change.ChangeLineFormat(columns.ColumnXF(col)));
    if (heap.RowCount() > 0)
      heap.ForEachCell(heap.FirstRow(), heap.LastRow(), FirstCol, LastCol, change_cell);
  } else if (whole_rows) {
    // The rows' formats, then the cells of those rows. A column with a
    // format of its own would hide the row's new format, so its cells get
    // records of their own.
    TXLSRowInfoList& rows = *Worksheet->RowInfo;
    const TXLSColumnInfoList& columns = *Worksheet->ColumnInfo;
    for (int32_t row = FirstRow; row <= LastRow; ++row) {
      rows.SetRowXF(row, change.ChangeLineFormat(rows.RowXF(row)));
      if (heap.ColCount() <= 0) continue;
      for (int32_t col = heap.FirstCol(); col <= heap.LastCol(); ++col) {
        TXLSCellRef* cell = heap.FindCell(row, col);
        if (cell == nullptr && columns.ColumnXF(col) > 0) cell = &heap.GetOrCreateCell(row, col);
        if (cell != nullptr) change.Apply(heap, *cell);
      }
    }
  } else {
    for (int32_t row = FirstRow; row <= LastRow; ++row)
      for (int32_t col = FirstCol; col <= LastCol; ++col) change.Apply(heap, heap.GetOrCreateCell(row, col));
  }
}

// ---------------------------------------------------------------------------
// Merged areas

void TXLSRange::grow_over_merged_areas() {
  Worksheet->CellHeap->GrowOverMergedAreas(FirstRow, LastRow, FirstCol, LastCol);
}

void TXLSRange::Merge(const Variant& across) {
  // Not given (Empty), False, 0 or below: one area. True or above 0: one
  // area per row.
  bool by_rows = false;
  if (across.Type() == varBoolean) {
    by_rows = across.AsBool();
  } else if (across.IsNumericKind() || across.Type() == varDate) {
    const double n = across.AsDouble();
    by_rows = n == -1 || n > 0;  // -1 is True
  }
  grow_over_merged_areas();
  Worksheet->CellHeap->MarkMergedArea(FirstRow, LastRow, FirstCol, LastCol, by_rows);
}

void TXLSRange::UnMerge() {
  TXLSCellHeap& heap = *Worksheet->CellHeap;
  if (heap.RowCount() <= 0 || heap.ColCount() <= 0) return;
  // Clipped to the used range, which covers every merged area.
  const int32_t r1 = std::max(FirstRow, heap.FirstRow());
  const int32_t r2 = std::min(LastRow, heap.LastRow());
  const int32_t c1 = std::max(FirstCol, heap.FirstCol());
  const int32_t c2 = std::min(LastCol, heap.LastCol());
  if (r1 > r2 || c1 > c2) return;
  heap.ClearMergedAreasTouching(r1, r2, c1, c2);
}

bool TXLSRange::MergeCells() {
  const TXLSMergedArea* area = Worksheet->CellHeap->MergedAreaAt(FirstRow, FirstCol);
  return area != nullptr && area->Contains(LastRow, LastCol);
}

void TXLSRange::SetMergeCells(bool merged) {
  if (merged) {
    Merge(Variant::Boolean(false));
  } else {
    UnMerge();
  }
}

XLSRef<IXLSRange> TXLSRange::MergeArea() {
  const TXLSMergedArea* area = Worksheet->CellHeap->MergedAreaAt(FirstRow, FirstCol);
  if (area == nullptr || !area->Contains(LastRow, LastCol)) return XLSRef<IXLSRange>(this);
  return XLSRef<IXLSRange>(
      new TXLSRange(*Worksheet, area->FirstRow, area->FirstCol, area->LastRow, area->LastCol));
}

void TXLSRange::Select() {
  grow_over_merged_areas();
  Worksheet->Selection = XLSRef<IXLSRange>(this);
}

void TXLSRange::AddComment(const std::u16string& text) {
  Worksheet->CellHeap->GetOrCreateComment(FirstRow, FirstCol).Text = text;
}

}  // namespace xls
