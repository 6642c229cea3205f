// What the record handlers hand to the workbook model.
//
// The handlers decode records into plain values and pass them here; the
// model side (xlsread_model.cpp) turns each call into the model's own
// operations (a one-cell range's SetValue and the sheet's SetCellFormat for
// a value, Merge for a merged area, the format tables for FONT and XF...).
// Keeping the decoding on one side of this interface lets every record
// layout be tested on bytes alone, with a recording target.
//
// Sheets are addressed by their 1-based position in the collection, rows
// and columns 0-based as in the records unless a name says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xls/read/biff/xlsread_stream.h"

namespace xls {

// The result a FORMULA record stores with its cell, as the saving program
// computed it.
struct TXLSStoredResult {
  enum Kind : uint8_t { kNone, kNumber, kText, kBoolean, kError };
  Kind kind = kNone;
  double number = 0;         // kNumber
  uint8_t code = 0;          // kBoolean: 0 or 1; kError: the error code (0x07 #DIV/0!...)
  std::u16string_view text;  // kText (may be empty)
};

enum class TPrintFlag { kHeadings, kGridlines, kHCenter, kVCenter };
enum class TMargin { kLeft, kRight, kTop, kBottom };

struct TXLSSetupValues {
  uint16_t paper_size = 0;
  int32_t scale = 0;  // zoom in percent
  int32_t fit_wide = 0;
  int32_t fit_tall = 0;
  int32_t orientation = 0;  // 1 portrait, 2 landscape
  double header_margin = 0;
  double footer_margin = 0;
  // The zoom is finally set to this boolean: false means the page is
  // fitted to fit_wide x fit_tall pages.
  bool zoom_flag = true;
};

class IXLSReadTarget {
 public:
  virtual ~IXLSReadTarget() = default;

  // --- workbook globals ---
  // Appends a worksheet and gives it `name` (a refused name keeps the
  // generated one).
  virtual void AddWorksheet(const std::u16string& name) = 0;
  virtual int SheetCount() = 0;
  // Stores a font key at `position` of the font list; nullptr stores the
  // list's default key (a malformed FONT record).
  virtual void SetFont(int position, const std::u16string* key) = 0;
  virtual void SetXF(int position, const std::u16string& key) = 0;
  virtual void SetNumberFormat(uint16_t index, const std::u16string& text) = 0;
  virtual void AddBuiltInStyle(uint8_t number, uint16_t xf) = 0;
  virtual void AddNamedStyle(const std::u16string& name, uint16_t xf) = 0;
  // index 1..56 (colour index 8..63); colour = R + G*256 + B*65536.
  virtual void SetPaletteColor(int index, uint32_t colour) = 0;
  // sheet 0 means the workbook's protection.
  virtual void Protect(int sheet) = 0;
  virtual void SetPasswordVerifier(int sheet, uint16_t verifier) = 0;
  virtual void RegisterExternSheet(int number, int first, int last) = 0;
  // Defined names (NAME): its name (a built-in name's usual name), the
  // sheet it belongs to (0: the whole workbook, else 1-based) and its
  // formula's tokens, `tokens_length` bytes at `tokens_offset` of `body`.
  virtual void AddDefinedName(const std::u16string& name, int sheet, bool builtin, const TXLSRecordBody& body,
                              size_t tokens_offset, size_t tokens_length, uint16_t biff_version) {
    (void)name, (void)sheet, (void)builtin, (void)body, (void)tokens_offset, (void)tokens_length;
    (void)biff_version;
  }
  // A defined name whose formula is text in the engine's syntax (an .xlsx
  // or .ods name; see SetFormulaText); the sheets it names must be added
  // already. A text the parser refuses makes a name that gives #NAME?.
  virtual void AddDefinedNameText(const std::u16string& name, int sheet, bool builtin,
                                  std::u16string_view text) {
    (void)name, (void)sheet, (void)builtin, (void)text;
  }
  // External names: a SUPBOOK (BIFF5/BIFF7: an EXTERNSHEET record) starts
  // a book, whose EXTERNNAMEs follow it; EXTERNSHEET entry `entry`
  // (0-based) refers to book `book` (0-based, in record order).
  // The workbook globals have ended (their EOF, or the end of the stream
  // inside them): every sheet, name and external reference is known.
  virtual void EndGlobals() {}
  virtual void AddExternBook() {}
  virtual void AddExternName(const std::u16string& name) { (void)name; }
  virtual void SetExternSheetBook(int entry, int book) { (void)entry, (void)book; }
  virtual void SetFirstVisibleTab(uint16_t tab) = 0;
  virtual void ActivateSheet(int sheet) = 0;
  // DATEMODE: the file counts its date serials from 1904 (on) or 1900.
  virtual void SetDateMode1904(bool on) { (void)on; }
  // CODEPAGE: the code page the file names for its 8-bit texts, and what
  // the reader decodes them with from now on (null: Windows-1252; it lives
  // until the read ends), for texts the target decodes itself (formula
  // strings).
  virtual void SetCodePage(uint16_t code_page, const TXLSCodePage* decoder) {
    (void)code_page, (void)decoder;
  }

  // --- cells (0-based row and column; a column past the sheet is the
  // model's to drop) ---
  virtual void SetNumber(int sheet, uint16_t row, uint16_t col, uint16_t xf, double value) = 0;
  virtual void SetText(int sheet, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text) = 0;
  // A string of the shared string table as it is decoded, with its 0-based
  // number. A target that keeps what it needs of it (and so can store any
  // cell of that number without its text) returns true; once every string
  // of an SST record is kept, the reader drops its own copy of them.
  virtual bool AddSharedString(uint32_t number, std::u16string_view text) {
    (void)number;
    (void)text;
    return false;
  }
  // A text of the shared string table, with its 0-based number there. The
  // text is what SetText would get; it is empty when the target said it
  // keeps the string itself.
  virtual void SetSharedText(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint32_t number,
                             std::u16string_view text) {
    (void)number;
    SetText(sheet, row, col, xf, text);
  }
  virtual void SetBlank(int sheet, uint16_t row, uint16_t col, uint16_t xf) = 0;
  // BOOLERR: a boolean constant, or an error constant by its code (one of
  // the seven of ErrorCode, variant.h). A target without such cells drops
  // them.
  virtual void SetBoolean(int sheet, uint16_t row, uint16_t col, uint16_t xf, bool value) {
    (void)sheet, (void)row, (void)col, (void)xf, (void)value;
  }
  virtual void SetError(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint8_t code) {
    (void)sheet, (void)row, (void)col, (void)xf, (void)code;
  }
  // The FORMULA record's body; the token array starts at `tokens_offset`.
  // `result` is what the record stores (a text one from the STRING record
  // after it).
  virtual void SetFormula(int sheet, uint16_t row, uint16_t col, uint16_t xf, const TXLSRecordBody& body,
                          size_t tokens_offset, uint16_t biff_version, const TXLSStoredResult& result) = 0;
  // A shared formula (SHRFMLA) over rows first_row..last_row and columns
  // first_col..last_col, its token array at `tokens_offset` of `body`. The
  // FORMULA records of its cells refer to its first cell with a ptgExp;
  // they may come before or after it.
  virtual void SetSharedFormula(int sheet, uint16_t first_row, uint16_t last_row, uint8_t first_col,
                                uint8_t last_col, const TXLSRecordBody& body, size_t tokens_offset,
                                uint16_t biff_version) = 0;
  // --- formulas as text (.xlsx, .ods) ---
  // A formula written as text in the engine's own syntax (formula_parse.h:
  // no leading "=", ";" between arguments, "." as the decimal point,
  // 'Sheet name'!A1), which the model compiles with the engine's text
  // parser; a reader of another syntax translates first. `result` is what
  // the file stores with it and counts under the same rule as a FORMULA
  // record's: the engine's value where it computes one, else this. An empty
  // text, or one the parser refuses, keeps only the stored result (array
  // formulas, a function the parser does not know). Sheet names in it must
  // be of sheets already added.
  virtual void SetFormulaText(int sheet, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text,
                              const TXLSStoredResult& result) {
    (void)sheet, (void)row, (void)col, (void)xf, (void)text, (void)result;
  }
  // A cell of a formula written once for the cell at origin_row, origin_col
  // (an .xlsx shared formula; a formula cell of .ods repeated across
  // columns or rows): `text` is as written for the origin, and its relative
  // references move with the cell. The model compiles the text of each
  // origin once, so every call for one origin gives the same text; the
  // origin itself may come as such a cell too.
  virtual void SetSharedFormulaText(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint16_t origin_row,
                                    uint16_t origin_col, std::u16string_view text,
                                    const TXLSStoredResult& result) {
    (void)origin_row, (void)origin_col;
    SetFormulaText(sheet, row, col, xf, text, result);
  }
  // Cells of the file past the model's extent (rows past 65,536, columns
  // past IV), which a reader leaves out: how many in the whole file.
  virtual void SetCellsBeyondExtent(uint64_t count) { (void)count; }

  virtual void Merge(int sheet, uint16_t first_row, uint16_t last_row, uint16_t first_col,
                     uint16_t last_col) = 0;
  virtual void SetRowInfo(int sheet, uint16_t row, uint16_t height, bool hidden, bool has_format, uint16_t xf,
                          bool custom_height) = 0;
  virtual void SetColumnInfo(int sheet, uint16_t col, uint16_t width, uint16_t xf, bool hidden) = 0;
  virtual void SetDefaultRowHeight(int sheet, float points) = 0;
  virtual void SetDefaultColumnWidth(int sheet, float characters) = 0;

  // --- other worksheet settings ---
  virtual void SetHeader(int sheet, const std::u16string& left, const std::u16string& centre,
                         const std::u16string& right) = 0;
  virtual void SetFooter(int sheet, const std::u16string& left, const std::u16string& centre,
                         const std::u16string& right) = 0;
  virtual void SetMargin(int sheet, TMargin which, double inches) = 0;
  virtual void SetPrintFlag(int sheet, TPrintFlag which, bool on) = 0;
  virtual void SetPageSetup(int sheet, const TXLSSetupValues& setup) = 0;
  virtual void SetZoom(int sheet, int32_t percent) = 0;
  // first_row / first_col are -1 when the record's value is past the sheet.
  virtual void SetWindow(int sheet, bool show_gridlines, bool selected, int32_t first_row,
                         int32_t first_col) = 0;
  virtual void FreezePanes(int sheet, uint16_t rows, uint16_t cols, uint16_t top_row, uint16_t left_col) = 0;
  virtual void SplitPanes(int sheet, float x, float y, uint16_t top_row, uint16_t left_col) = 0;
  // 1-based corners as the records give them plus one; the sheet clamps.
  virtual void Select(int sheet, int32_t first_row, int32_t first_col, int32_t last_row,
                      int32_t last_col) = 0;
  // 1-based row / column of the break.
  virtual void AddHorizontalPageBreak(int sheet, int32_t row) = 0;
  virtual void AddVerticalPageBreak(int sheet, int32_t col) = 0;
  virtual void AddComment(int sheet, uint16_t row, uint16_t col, const std::u16string& text) = 0;
  virtual void AddHyperlink(int sheet, const TXLSRecordBody& body) = 0;
  virtual void AddHyperlinkTooltip(int sheet, const TXLSRecordBody& body) = 0;
};

}  // namespace xls
