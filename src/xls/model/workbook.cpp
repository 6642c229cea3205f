// The workbook object, its sheet collection and the sheets.
#include "xls/model/workbook.h"

#include <algorithm>
#include <string>
#include <utility>

#include "xls/base/text.h"
#include "xls/formula/xlscalc.h"
#include "xls/formula/xlsextern.h"
#include "xls/formula/xlsnames.h"
#include "xls/model/cellheap.h"
#include "xls/model/xlsread.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsxf.h"
#include "xls/read/biff/ole.h"

namespace xls {

// ---------------------------------------------------------------------------
// Protection

uint16_t TXLSProtect::PasswordVerifier(std::string_view password) {
  // The verifier folds the bytes from the last to the first, with the
  // length in front as one more byte, each step a 15-bit rotation left.
  // Passwords longer than 15 bytes are cut to 15 before folding.
  const std::string_view used = password.substr(0, 15);
  uint16_t verifier = 0;
  auto fold = [&verifier](uint8_t byte) {
    // Bit 14 is read before the shift, because the mask 0x7FFF drops it. Putting it back as bit 0
    // makes the step a rotation within 15 bits, so the running value stays below 0x8000.
    const uint16_t carry = (verifier & 0x4000) ? 1 : 0;
    const uint16_t shifted = static_cast<uint16_t>((verifier << 1) & 0x7FFF);
    verifier = static_cast<uint16_t>((shifted | carry) ^ byte);
  };
  for (size_t i = used.size(); i > 0; --i) fold(static_cast<uint8_t>(used[i - 1]));
  fold(static_cast<uint8_t>(used.size()));
  // The constant has its top bit set and the folded value does not, so the result is never 0. For
  // "a" the fold gives 0x61, then the length 1 gives 0xC2 ^ 1 = 0xC3, and the result is 0xCE88.
  return static_cast<uint16_t>(verifier ^ 0xCE4B);
}

// Zero can stand for "no password" here because PasswordVerifier never yields it. The hash is
// taken as given, since the password itself cannot be recovered from it.
void TXLSProtect::SetFromVerifier(uint16_t verifier) {
  PasswordHash = verifier;
  Protected = verifier != 0;
  HasPassword = verifier != 0;
}

bool TXLSProtect::matches(std::string_view password) const {
  return PasswordVerifier(password) == PasswordHash;
}

// Protection under a password is left as it is, silently, unless the stored hash is that of the
// empty password. Otherwise this call could be used to drop the password.
void TXLSProtect::Protect() {
  if (HasPassword && !matches({})) return;
  Protected = true;
  HasPassword = false;
  PasswordHash = 0;
}

// A password already set can only be confirmed, not replaced: a call whose password gives another
// hash changes nothing. To change it, call Unprotect with the old one first.
void TXLSProtect::Protect(std::string_view password) {
  if (HasPassword && !matches(password)) return;
  Protected = true;
  HasPassword = true;
  PasswordHash = PasswordVerifier(password);
}

// Returns false, with nothing changed, only when protection is on and the password does not match.
// On an unprotected object any password gives true.
bool TXLSProtect::Unprotect(std::string_view password) {
  if (Protected && HasPassword && !matches(password)) return false;
  Protected = false;
  HasPassword = false;
  PasswordHash = 0;
  return true;
}

// ---------------------------------------------------------------------------
// Sheets

IXLSWorksheet::IXLSWorksheet(TXLSWorkbook& book, int32_t sheet_id)
    : TXLSObject(false), book_(&book), sheet_id_(sheet_id) {
  // The row and column lists must exist before the cell store is built, because the store is given
  // references to both.
  RowInfo = std::make_unique<TXLSRowInfoList>(*book.XFList);
  ColumnInfo = std::make_unique<TXLSColumnInfoList>(*book.XFList);
  // The store asks for the string table each time: the workbook drops its
  // table before its sheets when it is destroyed, so that the cells do not
  // hand every text back one by one to a table that is going anyway.
  CellHeap = std::make_unique<TXLSCellHeap>(*book.XFList, *RowInfo, *ColumnInfo, &book.StringTable);
  // Ranges are built from zero-based, inclusive bounds, so MaxRow and MaxCol are the last valid
  // indexes and not counts.
  cells_range_ = std::make_unique<TXLSRange>(*this, 0, 0, MaxRow, MaxCol);
  cells_range_->MakeOwned();
  Selection = XLSRef<IXLSRange>(new TXLSRange(*this, 0, 0, 0, 0));
}

IXLSWorksheet::~IXLSWorksheet() {
  // Ranges first: they refer to the sheet. Then the cells, which refer to
  // the row and column properties.
  Selection.reset();
  cells_range_.reset();
  CellHeap.reset();
  ColumnInfo.reset();
  RowInfo.reset();
}

// The sheet keeps ownership of this range and the pointer ends with the sheet, unlike Range and
// UsedRange, which return a new counted object on each call.
IXLSRange* IXLSWorksheet::Cells() { return cells_range_.get(); }

// Takes 1-based corners in either order and turns them into the zero-based, ordered bounds of
// TXLSRange. Values off the sheet are clamped, not refused: Range(5, 3, 2, 0) gives rows 4 and 1,
// columns 2 and 0, and after the swaps covers rows 1 to 4 and columns 0 to 2, which is A2:C5.
XLSRef<IXLSRange> IXLSWorksheet::Range(int32_t first_row, int32_t first_col, int32_t last_row,
                                       int32_t last_col) {
  int32_t r1 = std::clamp(first_row, 1, MaxRow + 1) - 1;
  int32_t r2 = std::clamp(last_row, 1, MaxRow + 1) - 1;
  int32_t c1 = std::clamp(first_col, 1, MaxCol + 1) - 1;
  int32_t c2 = std::clamp(last_col, 1, MaxCol + 1) - 1;
  if (r2 < r1) std::swap(r1, r2);
  if (c2 < c1) std::swap(c1, c2);
  return XLSRef<IXLSRange>(new TXLSRange(*this, r1, c1, r2, c2));
}

XLSRef<IXLSRange> IXLSWorksheet::Range(std::u16string_view first, std::u16string_view last) {
  return TXLSRange::FromA1(*this, first, last);
}

XLSRef<IXLSRange> IXLSWorksheet::UsedRange() {
  const TXLSCellHeap& heap = *CellHeap;
  // A sheet with no cells yields A1, so callers get a range object in either case.
  if (heap.RowCount() <= 0 || heap.ColCount() <= 0)
    return XLSRef<IXLSRange>(new TXLSRange(*this, 0, 0, 0, 0));
  return XLSRef<IXLSRange>(
      new TXLSRange(*this, heap.FirstRow(), heap.FirstCol(), heap.LastRow(), heap.LastCol()));
}

int32_t IXLSWorksheet::EffectiveXF(int32_t row, int32_t col, bool* own) const {
  return CellHeap->EffectiveXF(row, col, own);
}

void IXLSWorksheet::SetCellFormat(int32_t row, int32_t col, int32_t xf) {
  CellHeap->SetCellFormat(row, col, xf);
}

void IXLSWorksheet::SetCellFormula(int32_t row, int32_t col, std::unique_ptr<TXLSCompiledFormula> formula) {
  CellHeap->SetCellFormula(row, col, std::move(formula));
}

// The sheet's own position is passed so that its present name does not count as a duplicate. A
// refused name leaves the old one in place without a report.
void IXLSWorksheet::SetSheetName(std::u16string_view name) {
  if (book_->Worksheets->IsValidName(name, sheet_index_)) sheet_name_ = std::u16string(name);
}

void IXLSWorksheet::Activate() {
  TXLSWorkSheets& sheets = *book_->Worksheets;
  // When the sheet is already part of a selected group, the group is kept and only the active
  // sheet changes. Activating a sheet outside the group dissolves it.
  if (!Selected) {
    for (auto& sheet : sheets.sheets_) sheet->Selected = false;
    Selected = true;
  }
  sheets.active_ = this;
}

// Without clear_others the sheet joins the selection and the active sheet stays the same. With it,
// this sheet becomes both the only selected one and the active one.
void IXLSWorksheet::Select(bool clear_others) {
  if (!clear_others) {
    Selected = true;
    return;
  }
  TXLSWorkSheets& sheets = *book_->Worksheets;
  for (auto& sheet : sheets.sheets_) sheet->Selected = false;
  sheets.active_ = this;
  Selected = true;
}

// Values outside 10 to 400 are ignored and the previous zoom stays.
void IXLSWorksheet::SetZoom(int32_t percent) {
  if (percent >= 10 && percent <= 400) zoom_ = percent;
}

// ---------------------------------------------------------------------------
// The sheet collection

TXLSWorkSheets::TXLSWorkSheets(TXLSWorkbook& book) : TXLSObject(false), book_(book) {}

TXLSWorkSheets::~TXLSWorkSheets() {
  // The active pointer does not own its sheet, so it is cleared before the sheets it could point
  // to are destroyed.
  active_ = nullptr;
  sheets_.clear();
}

// A successful request adds a reference that the caller has to release. Any other interface gives
// null and leaves the count alone.
IXLSUnknown* TXLSWorkSheets::QueryInterface(XLSInterface which) {
  if (which != XLSInterface::Unknown && which != XLSInterface::WorkSheets) return nullptr;
  AddRef();
  return static_cast<IXLSWorkSheets*>(this);
}

// Positions are 1-based throughout the collection, and one out of range gives null, which callers
// such as GetCellValue test for.
IXLSWorksheet* TXLSWorkSheets::Item(int32_t index) {
  if (index < 1 || index > Count()) return nullptr;
  return sheets_[static_cast<size_t>(index - 1)].get();
}

int32_t TXLSWorkSheets::IndexOfName(std::u16string_view name) {
  for (size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i]->SheetName() == name) return static_cast<int32_t>(i + 1);
  return -1;
}

int32_t TXLSWorkSheets::IdOfName(std::u16string_view name) {
  const int32_t index = IndexOfName(name);
  if (index < 1) return -1;
  const int32_t id = sheets_[static_cast<size_t>(index - 1)]->SheetId();
  return id > 0 ? id : -1;
}

// The id is given when a sheet is made and renumber leaves it alone, while the index follows the
// sheet's place. After the first of three sheets is deleted, the sheet with id 3 has index 2.
int32_t TXLSWorkSheets::IndexOfId(int32_t sheet_id) {
  for (size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i]->SheetId() == sheet_id) return static_cast<int32_t>(i + 1);
  return -1;
}

std::u16string TXLSWorkSheets::NameOfId(int32_t sheet_id) {
  const int32_t index = IndexOfId(sheet_id);
  return index < 1 ? std::u16string() : sheets_[static_cast<size_t>(index - 1)]->SheetName();
}

int32_t TXLSWorkSheets::position_of(const IXLSWorksheet* sheet) const {
  if (sheet == nullptr) return -1;
  for (size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i].get() == sheet) return static_cast<int32_t>(i + 1);
  return -1;
}

// Each sheet caches its own 1-based position, which SetSheetName and Calculate rely on. This must
// run after every insertion into or removal from sheets_.
void TXLSWorkSheets::renumber() {
  for (size_t i = 0; i < sheets_.size(); ++i) sheets_[i]->sheet_index_ = static_cast<int32_t>(i + 1);
}

// The position is that of a sheet to leave out of the duplicate test, as when it is being renamed.
// Pass 0 for a new sheet, since no position matches it.
bool TXLSWorkSheets::IsValidName(std::u16string_view name, int32_t position) const {
  // The length is counted in UTF-16 units, so a character outside the basic plane uses two of the
  // 31.
  if (name.size() > 31) return false;
  // Tested on the wide form, as spreadsheet programs test it: a name in any
  // script is good ("Табло"); only the characters that would make a
  // reference to it ambiguous are refused.
  if (name.find_first_of(u"[]:*?/\\") != std::u16string_view::npos) return false;
  for (size_t i = 0; i < sheets_.size(); ++i) {
    if (static_cast<int32_t>(i + 1) == position) continue;
    if (sheets_[i]->SheetName() == name) return false;
  }
  return true;
}

IXLSWorksheet* TXLSWorkSheets::add_one(int32_t position) {
  // The first free name from the number Count + 1 on.
  std::u16string name;
  // Count + 1 may already be taken after deletions or renames. With two sheets, one of them named
  // prefix + "3", the loop refuses 3 and settles on 4.
  for (int64_t n = Count() + 1;; ++n) {
    name = book_.SheetNamePrefix + IntToWide(n);
    if (IsValidName(name, 0)) break;
  }
  // The id counter only goes up, so the id of a deleted sheet is not handed out again by this
  // collection.
  auto sheet = std::make_unique<IXLSWorksheet>(book_, ++next_sheet_id_);
  sheet->sheet_name_ = std::move(name);
  // The plain pointer is taken now because the next statement moves ownership into the vector and
  // leaves `sheet` empty.
  IXLSWorksheet* added = sheet.get();
  sheets_.insert(sheets_.begin() + (position - 1), std::move(sheet));
  renumber();
  // The first sheet becomes active at once, so that a collection with sheets has an active one.
  if (sheets_.size() == 1) added->Activate();
  return added;
}

// A position outside 1 to Count + 1 means append. Each new sheet goes one place after the previous
// one, so three added at position 2 take places 2, 3 and 4 in the order made. The last one is
// returned, or null when count is zero or less.
IXLSWorksheet* TXLSWorkSheets::add_at(int32_t position, int32_t count) {
  if (position < 1 || position > Count() + 1) position = Count() + 1;
  IXLSWorksheet* last = nullptr;
  for (int32_t i = 0; i < count; ++i) last = add_one(position + i);
  return last;
}

IXLSWorksheet* TXLSWorkSheets::Add() { return add_at(Count() + 1, 1); }

IXLSWorksheet* TXLSWorkSheets::Add(IXLSWorksheet* before, IXLSWorksheet* after) {
  return Add(before, after, 1);
}

// `before` wins when both sheets are given. A null sheet, or one from another workbook, is not
// found, and with neither found the new sheets go to the end. With `after` at place 2, the first
// new sheet takes place 3.
IXLSWorksheet* TXLSWorkSheets::Add(IXLSWorksheet* before, IXLSWorksheet* after, int32_t count) {
  int32_t position = position_of(before);
  if (position < 1) {
    position = position_of(after);
    position = position < 1 ? Count() + 1 : position + 1;
  }
  return add_at(position, count);
}

// The type argument is ignored, and a worksheet is added whatever it holds.
IXLSWorksheet* TXLSWorkSheets::Add(IXLSWorksheet* before, IXLSWorksheet* after, const Variant& /*type*/,
                                   int32_t count) {
  return Add(before, after, count);
}

// An index that is out of range appends. The overloads by name and by sheet depend on this,
// because their failed lookups arrive here as -1.
IXLSWorksheet* TXLSWorkSheets::AddBefore(int32_t index) {
  return add_at(index >= 1 && index <= Count() ? index : Count() + 1, 1);
}

IXLSWorksheet* TXLSWorkSheets::AddBefore(std::u16string_view name) { return AddBefore(IndexOfName(name)); }

IXLSWorksheet* TXLSWorkSheets::AddBefore(IXLSWorksheet* sheet) { return AddBefore(position_of(sheet)); }

IXLSWorksheet* TXLSWorkSheets::AddAfter(int32_t index) {
  return add_at(index >= 1 && index <= Count() ? index + 1 : Count() + 1, 1);
}

IXLSWorksheet* TXLSWorkSheets::AddAfter(std::u16string_view name) { return AddAfter(IndexOfName(name)); }

IXLSWorksheet* TXLSWorkSheets::AddAfter(IXLSWorksheet* sheet) { return AddAfter(position_of(sheet)); }

void TXLSWorkSheets::Delete(int32_t index) {
  if (index < 1 || index > Count()) return;
  // Ownership is taken out of the vector first, so the sheet outlives the erase and its address
  // can still be compared with active_ below.
  std::unique_ptr<IXLSWorksheet> removed = std::move(sheets_[static_cast<size_t>(index - 1)]);
  sheets_.erase(sheets_.begin() + (index - 1));
  renumber();
  if (active_ == removed.get()) {
    active_ = nullptr;
    // The sheet now in front takes over as active. When the last sheet is deleted, active_ stays
    // null and Calculate has to do without a sheet.
    if (!sheets_.empty()) sheets_.front()->Activate();
  }
  // `removed` is destroyed here, after the collection no longer lists it.
}

// ---------------------------------------------------------------------------
// The workbook

const TXLSPalette& TXLSWorkbook::DefaultPalette() {
  static const TXLSPalette palette = [] {
    // clang-format off
    static constexpr uint32_t kRgb[64] = {
        // the eight fixed colours
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        // the 56 colours of the default palette
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
    };
    // clang-format on
    TXLSPalette p{};
    // Each constant is written as 0xRRGGBB, so 0xFF9900 becomes R 255, G 153, B 0. The table is
    // built once, on the first call, and then shared.
    for (size_t i = 0; i < p.size(); ++i) {
      p[i].R = static_cast<uint8_t>(kRgb[i] >> 16);
      p[i].G = static_cast<uint8_t>(kRgb[i] >> 8);
      p[i].B = static_cast<uint8_t>(kRgb[i]);
    }
    return p;
  }();
  return palette;
}

TXLSWorkbook::TXLSWorkbook()
    : TXLSObject(true),
      Palette(DefaultPalette()),
      XFList(std::make_unique<TXLSXFList>()),
      Worksheets(std::make_unique<TXLSWorkSheets>(*this)),
      StringTable(std::make_unique<TXLSStringTable>()),
      ExternSheets(make_extern_sheets()) {}

TXLSWorkbook::~TXLSWorkbook() {
  Close();
  // The string store goes first, so the cells leave their texts alone; the
  // sheets go before the format tables, whose use counts their cells, rows
  // and columns refer to.
  StringTable.reset();
  Worksheets.reset();
  // The calculator holds a plain pointer to the extern sheet table, so it goes before that table.
  Calculator.reset();
  ExternSheets.reset();
  XFList.reset();
  VBAStorage.reset();
}

std::unique_ptr<TXLSExternSheet> TXLSWorkbook::make_extern_sheets() {
  // The callbacks look at whatever collection the workbook holds when they
  // run, so they stay right across Reset.
  return std::make_unique<TXLSExternSheet>(
      [this](std::u16string_view name) { return Worksheets->IdOfName(name); },
      [this](int32_t id) { return Worksheets->IndexOfId(id); },
      [this](int32_t position) {
        IXLSWorksheet* sheet = Worksheets->Item(position);
        return sheet ? sheet->SheetName() : std::u16string();
      });
}

IXLSUnknown* TXLSWorkbook::QueryInterface(XLSInterface which) {
  if (which != XLSInterface::Unknown && which != XLSInterface::Workbook) return nullptr;
  AddRef();
  return static_cast<IXLSWorkbook*>(this);
}

int32_t TXLSWorkbook::Colors(int32_t index) {
  // The automatic colour constants; the system's window-text colour is
  // black on this platform.
  const uint16_t low = static_cast<uint16_t>(index);
  // Only the low 16 bits are compared, so a constant that was widened without its sign is also
  // recognised: 61431 matches -4105.
  if (low == static_cast<uint16_t>(-4105) || low == static_cast<uint16_t>(-4112)) return 0;
  size_t entry;
  if (index == 0) {
    entry = 0;
  } else if (index >= 1 && index <= 56) {
    // Indexes 1 to 56 skip the eight fixed colours and land on entries 8 to 63.
    entry = static_cast<size_t>(index) + 7;
  } else {
    return 0;
  }
  const TXLSPaletteEntry& c = Palette[entry];
  // Red is in the low byte, the reverse of the table's constants. In the default palette index 3
  // reads entry 10, pure red, and gives 255, while index 5 reads entry 12, pure blue, and gives
  // 16711680.
  return c.R + c.G * 256 + c.B * 65536;
}

// The inverse of Colors, with red taken from the low byte. Indexes outside 1 to 56 are ignored, so
// the eight fixed entries cannot be changed here.
void TXLSWorkbook::SetColor(int32_t index, int32_t color) {
  if (index < 1 || index > 56) return;
  TXLSPaletteEntry& c = Palette[static_cast<size_t>(index) + 7];
  c.R = static_cast<uint8_t>(color);
  c.G = static_cast<uint8_t>(color >> 8);
  c.B = static_cast<uint8_t>(color >> 16);
  c.Reserved = 0;
}

int32_t TXLSWorkbook::ResetColors() {
  Palette = DefaultPalette();
  return 1;
}

// The verifier works on bytes, so the wide password is converted first. The outcome is not
// returned; a wrong password shows only in that Protection is unchanged.
void TXLSWorkbook::Unprotect(std::u16string_view password) { Protection.Unprotect(WideToAnsi(password)); }

void TXLSWorkbook::Reset() {
  Protection = TXLSProtect();
  // The old table and sheets go before anything new is made; the format
  // tables are emptied once no sheet refers to them.
  StringTable.reset();
  Worksheets = std::make_unique<TXLSWorkSheets>(*this);
  XFList->Reset();
  StringTable = std::make_unique<TXLSStringTable>();
  ExternSheets = make_extern_sheets();
  if (Calculator) {
    // The calculator survives a reset, but it still points at the table just replaced, so it must
    // get the new one before it is used again. Its defined names belonged to the old contents and
    // are cleared too.
    Calculator->SetExternSheets(ExternSheets.get());
    Calculator->Parser().Names().Clear();
  }
  VBAStorage.reset();
  // The date system is the file's: 1900 unless its DATEMODE says 1904.
  DateMode1904 = 0;
  CellsBeyondExtent = 0;
}

// The calculator is made on first use. All formula work should come through here, because the file
// format and date system are copied into it on each call and may have changed since the last one.
TXLSCalculator& TXLSWorkbook::EnsureCalculator() {
  if (!Calculator) {
    Calculator = std::make_unique<TXLSCalculator>(
        ExternSheets.get(),
        [](void* owner, int32_t sheet_index, int32_t row, Variant& value, int32_t col) {
          // The engine passes the value before the column, while GetCellValue takes it last, so
          // the arguments change places here.
          return static_cast<TXLSWorkbook*>(owner)->GetCellValue(sheet_index, row, col, value);
        },
        this);
    Calculator->SetSheetExtent([](void* owner, int32_t sheet_index, int32_t& last_row, int32_t& last_col) {
      IXLSWorksheet* sheet = static_cast<TXLSWorkbook*>(owner)->Worksheets->Item(sheet_index);
      const bool empty = sheet == nullptr || sheet->CellHeap->RowCount() == 0;
      // Row and column 0 are real positions, so a missing or empty sheet is reported as -1.
      last_row = empty ? -1 : sheet->CellHeap->LastRow();
      last_col = empty ? -1 : sheet->CellHeap->LastCol();
    });
  }
  Calculator->Parser().FileFormat = FileFormat;
  Calculator->SetDate1904(DateMode1904 != 0);
  return *Calculator;
}

std::unique_ptr<TXLSCompiledFormula> TXLSWorkbook::CompileFormula(std::u16string_view text) {
  return EnsureCalculator().CompileText(text);
}

int32_t TXLSWorkbook::EvaluateFormula(int32_t sheet_index, int32_t row, int32_t col,
                                      TXLSCompiledFormula& formula, Variant& value) {
  const int32_t status = EnsureCalculator().Evaluate(sheet_index, row, col, formula, ChangeStamp, value);
  // Only status 1 leaves a result in place. For any other status the value is set to Null, so that
  // callers do not see a partial or earlier one.
  if (status != 1) value = Variant::Null();
  return status;
}

std::u16string TXLSWorkbook::FormulaText(const TXLSCompiledFormula& formula) {
  return EnsureCalculator().FormulaText(formula);
}

// The sheet index is 1-based, the row and column zero-based. A position off the sheet, or an
// unknown sheet, returns -1 and leaves `value` untouched; a cell that does not exist is a success
// with Null.
int32_t TXLSWorkbook::GetCellValue(int32_t sheet_index, int32_t row, int32_t col, Variant& value) {
  IXLSWorksheet* sheet = Worksheets->Item(sheet_index);
  if (sheet == nullptr || row < 0 || row > MaxRow || col < 0 || col > MaxCol) return -1;
  const TXLSCellRef* cell = sheet->CellHeap->FindCell(row, col);
  if (cell == nullptr) {
    value = Variant::Null();
    return 1;
  }
  const int32_t status = CellValue(*sheet, *cell, value);
  // The engine counts days as the workbook's numbers do; a stored Date
  // counts from 1899 whatever the workbook.
  if (DateMode1904 != 0 && cell->Kind() == ckDate) value = Variant::Date(SerialOfDate(cell->Number()));
  // An error value (a cell's, or a formula's result) is a value like any
  // other here: the formula that refers to it decides what it makes of it.
  return status;
}

// Returns 0 with a Null value when the text does not compile, otherwise the status of
// EvaluateFormula.
int32_t TXLSWorkbook::Calculate(std::string_view formula, Variant& value) {
  value = Variant::Null();
  std::unique_ptr<TXLSCompiledFormula> compiled = CompileFormula(AnsiToWide(formula));
  if (!compiled) return 0;
  IXLSWorksheet* active = ActiveSheet();
  // The formula sits in no cell, so row and column are -1. The active sheet gives it its sheet, or
  // -1 when the workbook has none.
  return EvaluateFormula(active ? active->SheetIndex() : -1, -1, -1, *compiled, value);
}

int32_t TXLSWorkbook::Open(const std::string& path) {
  int32_t format = 0;
  OpenError.clear();
  const int32_t result = ReadWorkbookFile(*this, path, &format, &OpenError);
  // The formats and the file name change only after a successful read, so a failed one leaves
  // those of the previous file. The error text is cleared before each attempt and does not carry
  // over.
  if (result == rrOk) {
    FileFormat = format;
    OpenedFormat = format;
    FileName = Utf8ToAnsi(path);
  }
  return result;
}

}  // namespace xls
