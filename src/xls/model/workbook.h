// The workbook model: the workbook object, its sheet collection, the sheets
// and the ranges through which cells are read and written.
//
// Ownership, from the top:
//   TXLSWorkbook (reference counted: created by the caller, destroyed with
//   its last XLSRef) owns its format tables (XFList), string store
//   (StringTable), 3-D sheet-span table (ExternSheets), calculator, the
//   copy of the VBA storage and the sheet collection (Sheets);
//   TXLSWorkSheets owns every IXLSWorksheet; a sheet owns its cell store,
//   its row and column properties and its whole-sheet range (CellsRange).
// The collection, the sheets and CellsRange are not reference counted: any
// pointer to them is a back reference that must not outlive the workbook.
// Ranges made by Item, Range, Offset and the others are counted views that
// look the cells up whenever they are used; they refer to their sheet
// without keeping it alive, so they must be dropped before the sheet goes.
//
// Coordinates are 1-based at the interface (Item, Range, Row, Column) and
// 0-based everywhere inside (rows 0..MaxRow, columns 0..MaxCol).
//
// The interfaces keep the order of their operations fixed; the saving and
// HTML-export operations of the full interface are not part of this
// library, so their places are simply absent. The numbers that open the
// comments of an interface's operations ("// 4: ...") are those slot
// numbers: an operation's place in that fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xls/base/variant.h"
#include "xls/base/xlslimits.h"
#include "xls/base/xlsobject.h"

namespace xls {

class TXLSXFList;
class TXLSStringTable;
class TXLSExternSheet;
class TXLSCalculator;
class TXLSCompiledFormula;
class TXLSCellHeap;
class TXLSCellRef;
class TXLSRowInfoList;
class TXLSColumnInfoList;
class TXLSFileStorage;

class TXLSWorkbook;
class TXLSWorkSheets;
class IXLSWorksheet;
class IXLSRange;
class TXLSRange;

// ---------------------------------------------------------------------------
// Interfaces

class IXLSRange : public IXLSUnknown {
 public:
  // 4: the cell at (row, column) counted from the range's top-left cell,
  // 1-based; it need not lie inside the range. No range when it falls
  // outside the sheet.
  virtual XLSRef<IXLSRange> Item(int32_t row, int32_t column) = 0;
  // 5: stores a value (scalar, or a 1-D or 2-D array) into every cell.
  virtual void SetValue(const Variant& value) = 0;
  // 6: the value: Null for a cell without one (never Empty); a block gives
  // a two-dimensional array with bounds 0..rows-1, 0..columns-1.
  virtual Variant Value() = 0;
  // 7: like Value, but a formula cell gives its formula text ("=..." as an
  // 8-bit string) and no date rule is applied.
  virtual Variant Formula() = 0;
  // 8, 9: the whole rows / whole columns of the range.
  virtual XLSRef<IXLSRange> EntireRow() = 0;
  virtual XLSRef<IXLSRange> EntireColumn() = 0;
  // 12: the range's one offset range, moved to this range shifted by the
  // offsets (so an earlier result moves too). No range when the moved
  // rectangle would leave the sheet.
  virtual XLSRef<IXLSRange> Offset(int32_t row_offset, int32_t column_offset) = 0;
  // 14, 15: the 1-based first row and column; 16: rows x columns.
  virtual int32_t Row() = 0;
  virtual int32_t Column() = 0;
  virtual int32_t Count() = 0;
  // 28: the number-format text of the top-left cell's format.
  virtual std::u16string NumberFormat() = 0;
  // The top-left cell's value as its number format shows it: the format of
  // its effective XF (the workbook's FORMAT records over the built-in
  // formats), in the workbook's date system. `width` is the column's width
  // in characters: General then fits its number to it, and a number or
  // date that cannot fit shows as '#' repeated; 0 is the standard column,
  // where nothing becomes '#'. Empty for a cell without a value. A boolean
  // shows as TRUE or FALSE, an error value as its text.
  virtual std::u16string Text(int32_t width = 0) = 0;
  // 30, 31, 32: alignment constants (1 general, -4131 left, -4108 center,
  // -4152 right, 5 fill, -4130 justify, 7 center across selection, -4117
  // distributed; vertical -4160 top, -4108 center, -4107 bottom, -4130
  // justify, -4117 distributed) of the top-left cell.
  virtual int32_t HorizontalAlignment() = 0;
  virtual void SetHorizontalAlignment(int32_t alignment) = 0;
  virtual int32_t VerticalAlignment() = 0;
  // 37: merges the range, grown until no merged area crosses its border;
  // across (True or > 0) merges each row on its own. Empty = not given.
  virtual void Merge(const Variant& across) = 0;
  // 57..60
  virtual void UnMerge() = 0;
  virtual bool MergeCells() = 0;
  virtual void SetMergeCells(bool merged) = 0;
  virtual XLSRef<IXLSRange> MergeArea() = 0;

  // Used by the workbook reader for a sheet's saved selection and its cell
  // notes.
  // Widens the range over every merged area it touches and makes it the
  // sheet's selection.
  virtual void Select() = 0;
  // Gives the top-left cell a comment (created when missing) with this text.
  virtual void AddComment(const std::u16string& text) = 0;

 protected:
  ~IXLSRange() = default;
};

class IXLSWorkSheets : public IXLSUnknown {
 public:
  // 3: the sheet at 1-based position index; nullptr outside 1..Count.
  virtual IXLSWorksheet* Item(int32_t index) = 0;
  // 4..7: exact (case-sensitive) lookups; -1 / empty when nothing matches.
  virtual int32_t IndexOfName(std::u16string_view name) = 0;
  virtual int32_t IdOfName(std::u16string_view name) = 0;
  virtual int32_t IndexOfId(int32_t sheet_id) = 0;
  virtual std::u16string NameOfId(int32_t sheet_id) = 0;
  // 8
  virtual int32_t Count() = 0;
  // 9..18: every Add returns the last sheet it created. A sheet goes before
  // `before` when given, else after `after`, else at the end; positions
  // outside 1..Count and names or sheets not found mean the end.
  virtual IXLSWorksheet* Add() = 0;
  virtual IXLSWorksheet* Add(IXLSWorksheet* before, IXLSWorksheet* after) = 0;
  virtual IXLSWorksheet* Add(IXLSWorksheet* before, IXLSWorksheet* after, int32_t count) = 0;
  // The sheet type is accepted and ignored: every sheet is a worksheet.
  virtual IXLSWorksheet* Add(IXLSWorksheet* before, IXLSWorksheet* after, const Variant& type,
                             int32_t count) = 0;
  virtual IXLSWorksheet* AddBefore(int32_t index) = 0;
  virtual IXLSWorksheet* AddBefore(std::u16string_view name) = 0;
  virtual IXLSWorksheet* AddBefore(IXLSWorksheet* sheet) = 0;
  virtual IXLSWorksheet* AddAfter(int32_t index) = 0;
  virtual IXLSWorksheet* AddAfter(std::u16string_view name) = 0;
  virtual IXLSWorksheet* AddAfter(IXLSWorksheet* sheet) = 0;
  // 19: removes and destroys the sheet; nothing outside 1..Count.
  virtual void Delete(int32_t index) = 0;

 protected:
  ~IXLSWorkSheets() = default;
};

class IXLSWorkbook : public IXLSUnknown {
 public:
  // 3: palette colour as R + G*256 + B*65536: index 0 is entry 0, 1..56
  // are entries 8..63, the window-text colour (-4105, -4112, compared on
  // their low 16 bits) is black; anything else is 0.
  virtual int32_t Colors(int32_t index) = 0;
  // 4: for index 1..56 only.
  virtual void SetColor(int32_t index, int32_t color) = 0;
  // 5, 6: the collection (owned by the workbook) and the active sheet.
  virtual IXLSWorkSheets* Sheets() = 0;
  virtual IXLSWorksheet* ActiveSheet() = 0;
  // 7: returns 1; the contents go when the workbook is destroyed.
  virtual int32_t Close() = 0;
  // 8: the default palette again; returns 1.
  virtual int32_t ResetColors() = 0;
  // 9..13: workbook protection. Passwords are 8-bit (Windows-1252) text;
  // the wide form is converted first.
  virtual void Protect() = 0;
  virtual void Protect(std::string_view password) = 0;
  virtual bool Unprotect() = 0;
  virtual void Unprotect(std::string_view password) = 0;
  virtual void Unprotect(std::u16string_view password) = 0;
  // 18: evaluates formula text (without "="; 8-bit, Windows-1252) on the
  // active sheet. Returns
  // the evaluation's status, or 0 when the text does not compile; value is
  // Null unless the result is 1.
  virtual int32_t Calculate(std::string_view formula, Variant& value) = 0;
  // 19: loads a file (UTF-8 path). 1 on success, else the reader's code
  // (ReadResult): -1 malformed, -2 not a compound document, -3 no workbook
  // stream, 100 stream ended inside a substream.
  virtual int32_t Open(const std::string& path) = 0;

 protected:
  ~IXLSWorkbook() = default;
};

// ---------------------------------------------------------------------------
// Protection of the workbook or of one sheet

class TXLSProtect {
 public:
  // The 16-bit verifier of the PASSWORD record: the password's bytes (at
  // most 15 are used) folded by the XOR method of the binary file formats.
  // The empty password gives CE4B.
  static uint16_t PasswordVerifier(std::string_view password);

  // From a stored verifier (the reader): protected with a password when it
  // is not 0, else unprotected.
  void SetFromVerifier(uint16_t verifier);
  // Protection on. With a password already set, the given one (or the
  // empty one) must match it, else nothing changes.
  void Protect();
  void Protect(std::string_view password);
  // Off, unless a password is set and this one does not match. Returns
  // whether protection is off afterwards.
  bool Unprotect(std::string_view password);

  bool Protected = false;
  bool HasPassword = false;
  uint16_t PasswordHash = 0;

 private:
  bool matches(std::string_view password) const;
};

// ---------------------------------------------------------------------------
// Sheet settings that the reader hands over and nothing else interprets

struct TXLSPanes {
  bool Frozen = false;
  // Frozen: rows above and columns left of the split.
  int32_t FrozenRows = 0;
  int32_t FrozenColumns = 0;
  // Split: positions of the split, in rows and characters.
  float SplitRow = 0;
  float SplitColumn = 0;
  // First row of the lower pane and first column of the right pane,
  // 0-based.
  int32_t TopRow = 0;
  int32_t LeftColumn = 0;
};

struct TXLSPageSetup {
  std::u16string LeftHeader, CenterHeader, RightHeader;
  std::u16string LeftFooter, CenterFooter, RightFooter;
  // Inches.
  double LeftMargin = 0.75, RightMargin = 0.75;
  double TopMargin = 1.0, BottomMargin = 1.0;
  double HeaderMargin = 0.5, FooterMargin = 0.5;
  uint16_t PaperSize = 0;  // 0: the printer's default
  // Percent as an integer, or False when the page is fitted to
  // FitToPagesWide x FitToPagesTall pages.
  Variant Zoom = Variant::Integer(100);
  Variant FitToPagesWide = Variant::Integer(1);
  Variant FitToPagesTall = Variant::Integer(1);
  int32_t Orientation = 1;  // 1 portrait, 2 landscape
  bool PrintHeadings = false;
  bool PrintGridlines = false;
  bool CenterHorizontally = false;
  bool CenterVertically = false;
};

// A manual page break before the cell at (Row, Column), 1-based.
struct TXLSPageBreak {
  int32_t Row = 1;
  int32_t Column = 1;
};

// A hyperlink of a cell area, as decoded from the file.
struct TXLSHyperlink {
  int32_t FirstRow = 0, LastRow = 0;  // 0-based
  int32_t FirstColumn = 0, LastColumn = 0;
  std::u16string Address;     // target: URL or file
  std::u16string SubAddress;  // location inside the target ("Sheet1!A1")
  std::u16string Description;
  std::u16string Tooltip;
};

// ---------------------------------------------------------------------------
// Ranges

// The interface is the first base, so a call through IXLSRange reaches
// these methods without a thunk that adjusts the object pointer (reading a
// sheet makes several such calls per cell); final lets calls on a
// TXLSRange skip the virtual dispatch.
class TXLSRange final : public IXLSRange, public TXLSObject {
 public:
  // 0-based corners, already inside the sheet and in order.
  TXLSRange(IXLSWorksheet& sheet, int32_t first_row, int32_t first_col, int32_t last_row, int32_t last_col);
  ~TXLSRange() override;

  // A new counted range from two A1 addresses ("B2", "IV65536"): the first
  // gives the top-left corner, the second the bottom-right; an address that
  // is not valid leaves its corner at A1 and the second is only read when
  // the first is valid.
  static XLSRef<IXLSRange> FromA1(IXLSWorksheet& sheet, std::u16string_view first, std::u16string_view last);
  // Parses one A1 address into 0-based row and column; false when invalid.
  static bool ParseA1(std::u16string_view address, int32_t& row, int32_t& col);

  // IXLSUnknown
  IXLSUnknown* QueryInterface(XLSInterface which) override;
  int32_t AddRef() override { return AddReference(); }
  int32_t Release() override { return DropReference(); }

  // IXLSRange
  XLSRef<IXLSRange> Item(int32_t row, int32_t column) override;
  void SetValue(const Variant& value) override;
  Variant Value() override;
  Variant Formula() override;
  XLSRef<IXLSRange> EntireRow() override;
  XLSRef<IXLSRange> EntireColumn() override;
  XLSRef<IXLSRange> Offset(int32_t row_offset, int32_t column_offset) override;
  int32_t Row() override { return FirstRow + 1; }
  int32_t Column() override { return FirstCol + 1; }
  int32_t Count() override { return (LastRow - FirstRow + 1) * (LastCol - FirstCol + 1); }
  std::u16string NumberFormat() override;
  std::u16string Text(int32_t width = 0) override;
  int32_t HorizontalAlignment() override;
  void SetHorizontalAlignment(int32_t alignment) override;
  int32_t VerticalAlignment() override;
  void Merge(const Variant& across) override;
  void UnMerge() override;
  bool MergeCells() override;
  void SetMergeCells(bool merged) override;
  XLSRef<IXLSRange> MergeArea() override;
  void Select() override;
  void AddComment(const std::u16string& text) override;

  // The sheet's own whole-sheet range is owned, not counted.
  void MakeOwned() { SetRefCounted(false); }

  IXLSWorksheet* Worksheet;       // not owned
  int32_t FirstRow, LastRow;      // 0..MaxRow
  int32_t FirstCol, LastCol;      // 0..MaxCol
  XLSRef<TXLSRange> OffsetRange;  // created by the first Offset

 private:
  bool is_single_cell() const { return FirstRow == LastRow && FirstCol == LastCol; }
  // Offset's first call, which makes the offset range.
  XLSRef<IXLSRange> first_offset(int32_t row_offset, int32_t column_offset);
  Variant read_cell(int32_t row, int32_t col, bool formula_text);
  // read_cell of a position outside the run read last.
  Variant read_cell_found(int32_t row, int32_t col, bool formula_text);
  // The value of a record at hand (nullptr: none).
  Variant value_of(const TXLSCellRef* cell, bool formula_text);
  // read_cell of a number whose format is not known to be a date or not.
  Variant read_number(const TXLSCellRef& cell);
  // read_cell of a boolean or an error constant, of a formula record, or of
  // a kind it does not know.
  Variant read_computed(const TXLSCellRef& cell, bool formula_text);
  Variant read_block(bool formula_text);
  void store_into(int32_t row, int32_t col, const Variant& value);
  void grow_over_merged_areas();
  void apply_horizontal_code(int32_t code);
};

// ---------------------------------------------------------------------------
// Sheets

// One worksheet. A class used directly rather than through an interface;
// owned by the collection and not reference counted.
class IXLSWorksheet : public TXLSObject {
 public:
  IXLSWorksheet(TXLSWorkbook& book, int32_t sheet_id);
  ~IXLSWorksheet() override;

  // The whole-sheet range A1:IV65536. It lives with the sheet.
  IXLSRange* Cells();
  // A new counted range over 1-based corners, each clamped to the sheet and
  // put into order.
  XLSRef<IXLSRange> Range(int32_t first_row, int32_t first_col, int32_t last_row, int32_t last_col);
  // The same from two A1 addresses.
  XLSRef<IXLSRange> Range(std::u16string_view first, std::u16string_view last);
  // The rectangle of every cell record ever created; A1 when there is none.
  XLSRef<IXLSRange> UsedRange();

  // The format that applies to a cell (0-based): its own, else its
  // column's, else its row's; 0 when none is set. `own` tells whether the
  // cell has one of its own.
  int32_t EffectiveXF(int32_t row, int32_t col, bool* own = nullptr) const;
  // The reader's cell format and formula writes (0-based).
  void SetCellFormat(int32_t row, int32_t col, int32_t xf);
  void SetCellFormula(int32_t row, int32_t col, std::unique_ptr<TXLSCompiledFormula> formula);

  int32_t SheetIndex() const noexcept { return sheet_index_; }
  int32_t SheetId() const noexcept { return sheet_id_; }
  const std::u16string& SheetName() const noexcept { return sheet_name_; }
  // Applied only when the name is valid for this sheet's position (at most
  // 31 characters, none of []:*?/\, no other sheet of the same name).
  void SetSheetName(std::u16string_view name);

  // Makes this the active sheet, selecting it alone unless it already is
  // selected.
  void Activate();
  // Selects the sheet's tab; with clear_others, only this one and it
  // becomes the active sheet.
  void Select(bool clear_others);

  // Zoom in percent; values outside 10..400 are ignored.
  void SetZoom(int32_t percent);
  int32_t Zoom() const noexcept { return zoom_; }

  TXLSWorkbook& Workbook() const noexcept { return *book_; }

  // --- the sheet's stores (owned) ---
  std::unique_ptr<TXLSCellHeap> CellHeap;
  std::unique_ptr<TXLSRowInfoList> RowInfo;
  std::unique_ptr<TXLSColumnInfoList> ColumnInfo;
  TXLSProtect Protection;

  // --- window settings ---
  bool ShowGridlines = true;
  bool Selected = false;
  int32_t FirstVisibleRow = 0;     // 0-based
  int32_t FirstVisibleColumn = 0;  // 0-based
  int32_t ActivePane = 3;
  bool PanesFrozen = false;
  std::optional<TXLSPanes> Panes;  // none until the file has a PANE
  // The selected range; A1 at creation.
  XLSRef<IXLSRange> Selection;

  // --- printing ---
  TXLSPageSetup PageSetup;
  std::vector<TXLSPageBreak> HPageBreaks;
  std::vector<TXLSPageBreak> VPageBreaks;

  std::vector<TXLSHyperlink> Hyperlinks;

 private:
  friend class TXLSWorkSheets;

  TXLSWorkbook* book_;  // the owner
  std::unique_ptr<TXLSRange> cells_range_;
  int32_t sheet_index_ = 0;  // 1-based position, kept by the collection
  int32_t sheet_id_;
  std::u16string sheet_name_;
  int32_t zoom_ = 100;
};

class TXLSWorkSheets : public TXLSObject, public IXLSWorkSheets {
 public:
  explicit TXLSWorkSheets(TXLSWorkbook& book);
  ~TXLSWorkSheets() override;

  // IXLSUnknown
  IXLSUnknown* QueryInterface(XLSInterface which) override;
  int32_t AddRef() override { return AddReference(); }
  int32_t Release() override { return DropReference(); }

  // IXLSWorkSheets
  IXLSWorksheet* Item(int32_t index) override;
  int32_t IndexOfName(std::u16string_view name) override;
  int32_t IdOfName(std::u16string_view name) override;
  int32_t IndexOfId(int32_t sheet_id) override;
  std::u16string NameOfId(int32_t sheet_id) override;
  int32_t Count() override { return static_cast<int32_t>(sheets_.size()); }
  IXLSWorksheet* Add() override;
  IXLSWorksheet* Add(IXLSWorksheet* before, IXLSWorksheet* after) override;
  IXLSWorksheet* Add(IXLSWorksheet* before, IXLSWorksheet* after, int32_t count) override;
  IXLSWorksheet* Add(IXLSWorksheet* before, IXLSWorksheet* after, const Variant& type,
                     int32_t count) override;
  IXLSWorksheet* AddBefore(int32_t index) override;
  IXLSWorksheet* AddBefore(std::u16string_view name) override;
  IXLSWorksheet* AddBefore(IXLSWorksheet* sheet) override;
  IXLSWorksheet* AddAfter(int32_t index) override;
  IXLSWorksheet* AddAfter(std::u16string_view name) override;
  IXLSWorksheet* AddAfter(IXLSWorksheet* sheet) override;
  void Delete(int32_t index) override;

  IXLSWorksheet* ActiveSheet() const noexcept { return active_; }
  // Whether `name` may be the name of the sheet at `position` (0: a sheet
  // not yet in the collection).
  bool IsValidName(std::u16string_view name, int32_t position) const;
  // The id the next sheet will get minus one (0 before the first sheet).
  int32_t NextSheetId() const noexcept { return next_sheet_id_; }

 private:
  friend class IXLSWorksheet;

  IXLSWorksheet* add_at(int32_t position, int32_t count);
  IXLSWorksheet* add_one(int32_t position);
  int32_t position_of(const IXLSWorksheet* sheet) const;
  void renumber();

  TXLSWorkbook& book_;                                  // the owner
  std::vector<std::unique_ptr<IXLSWorksheet>> sheets_;  // position i+1 at i
  IXLSWorksheet* active_ = nullptr;
  int32_t next_sheet_id_ = 0;
};

// ---------------------------------------------------------------------------
// The workbook

struct TXLSPaletteEntry {
  uint8_t R = 0, G = 0, B = 0, Reserved = 0;
  bool operator==(const TXLSPaletteEntry&) const = default;
};
using TXLSPalette = std::array<TXLSPaletteEntry, 64>;

class TXLSWorkbook : public TXLSObject, public IXLSWorkbook {
 public:
  TXLSWorkbook();
  ~TXLSWorkbook() override;

  // The palette a new workbook starts with: the eight fixed colours, then
  // the 56 colours of the default BIFF8 palette.
  static const TXLSPalette& DefaultPalette();

  // IXLSUnknown
  IXLSUnknown* QueryInterface(XLSInterface which) override;
  int32_t AddRef() override { return AddReference(); }
  int32_t Release() override { return DropReference(); }

  // IXLSWorkbook
  int32_t Colors(int32_t index) override;
  void SetColor(int32_t index, int32_t color) override;
  IXLSWorkSheets* Sheets() override { return Worksheets.get(); }
  IXLSWorksheet* ActiveSheet() override { return Worksheets->ActiveSheet(); }
  int32_t Close() override { return 1; }
  int32_t ResetColors() override;
  void Protect() override { Protection.Protect(); }
  void Protect(std::string_view password) override { Protection.Protect(password); }
  bool Unprotect() override { return Protection.Unprotect({}); }
  void Unprotect(std::string_view password) override { Protection.Unprotect(password); }
  void Unprotect(std::u16string_view password) override;
  int32_t Calculate(std::string_view formula, Variant& value) override;
  int32_t Open(const std::string& path) override;

  int32_t SetCodePage(uint16_t code_page) {
    CodePage = code_page;
    return 1;
  }

  // Empties the model before a file is read into it: new protection, the
  // format tables cleared, new string store, 3-D reference table and sheet
  // collection, no VBA storage. The calculator, which refers to the old
  // 3-D reference table, is dropped and made again on next use.
  void Reset();

  // The calculator, created on first use.
  TXLSCalculator& EnsureCalculator();
  // Compiles formula text (without "="); nullptr when it does not compile.
  std::unique_ptr<TXLSCompiledFormula> CompileFormula(std::u16string_view text);
  // Evaluates a formula of the sheet at `sheet_index` against the current
  // ChangeStamp; `row` and `col` (0-based) are the formula's cell, -1 for a
  // formula of no cell. On a status other than 1 the value is Null.
  int32_t EvaluateFormula(int32_t sheet_index, int32_t row, int32_t col, TXLSCompiledFormula& formula,
                          Variant& value);
  // The formula's text, "=" first; empty when it cannot be rendered.
  std::u16string FormulaText(const TXLSCompiledFormula& formula);
  // The calculator's source of cell values (0-based row and column): -1
  // outside the sheets or the sheet; Null and 1 without a cell; otherwise
  // the stored value (no date rule) and its status, an error value
  // included.
  int32_t GetCellValue(int32_t sheet_index, int32_t row, int32_t col, Variant& value);
  // A date serial of the workbook (as its cells and formulas count days) as
  // the number of a Date Variant, which counts from 30 December 1899, and
  // back. In a workbook of the 1904 system that is 1,462 days later, except
  // for a time of day alone (0 <= serial < 1), which shows as that time
  // whatever the system.
  double DateOfSerial(double serial) const noexcept {
    return DateMode1904 == 0 || (serial >= 0 && serial < 1) ? serial : serial + kDate1904Offset;
  }
  double SerialOfDate(double date) const noexcept {
    return DateMode1904 == 0 || (date >= 0 && date < 1) ? date : date - kDate1904Offset;
  }
  // Every cell write through a range moves the stamp on; it is never 0.
  void AdvanceChangeStamp() noexcept { ChangeStamp = ChangeStamp == -1 ? 1 : ChangeStamp + 1; }

  std::u16string SheetNamePrefix = u"Sheet";
  TXLSPalette Palette;
  uint16_t CodePage = 1252;
  std::unique_ptr<TXLSXFList> XFList;
  TXLSProtect Protection;
  // 1 when the workbook counts its date serials from 1904 (as read from
  // the file): a number turned into a Date by the date rule then gains
  // kDate1904Offset days (DateOfSerial).
  uint8_t DateMode1904 = 0;
  std::string FileName;  // 8-bit; set by a successful Open
  uint16_t FirstVisibleTab = 0;
  std::unique_ptr<TXLSWorkSheets> Worksheets;  // the collection `Sheets`
  std::unique_ptr<TXLSCalculator> Calculator;  // created on first use
  std::unique_ptr<TXLSStringTable> StringTable;
  int32_t SaveFormat = 2;
  int32_t FileFormat = 0;  // 1 BIFF5, 2 BIFF8; set by a successful Open
  std::unique_ptr<TXLSExternSheet> ExternSheets;
  int32_t ChangeStamp = 1;
  int32_t OpenedFormat = 0;
  std::unique_ptr<TXLSFileStorage> VBAStorage;
  // Cells of the file past A1:IV65536, which the reader left out (an
  // .xlsx or .ods sheet may be larger than the model).
  uint64_t CellsBeyondExtent = 0;
  // Why the last Open failed, where the reader can say more than its
  // result code ("'xl/worksheets/sheet2.xml', line 3, column 7: mismatched
  // tag"); empty after a successful one.
  std::string OpenError;

 private:
  std::unique_ptr<TXLSExternSheet> make_extern_sheets();
};

// Converts a stored cell to its value (no date rule). Status 1, or -1 for a
// record whose kind is unknown; a formula gives its evaluation's status and
// Null on failure.
int32_t CellValue(IXLSWorksheet& sheet, const TXLSCellRef& cell, Variant& value);

}  // namespace xls
