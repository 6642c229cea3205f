// The formula evaluator: computes a compiled formula's value when somebody
// reads a formula cell.
//
// Evaluation walks the expression tree; every node is asked for its value
// together with the type its consumer wants, and text, numbers and truth
// values are converted at that point. The spreadsheet's error values
// (#DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!, #N/A, #NULL!) are values like any
// other: an operator given one gives it back, a function sees it (ISERROR,
// IFERROR), and a formula's value may be one. Functions are computed by the
// handlers of the function table (xlsfunc.h).
//
// Every step also reports a status (1 = success). A status other than 1 is
// a failure of the engine rather than of the spreadsheet: a circular
// reference, a chain too long for the native stack, a node the evaluator
// does not know. It makes the formula's value Null. References read other
// cells through a callback into the workbook, so a formula that refers to
// formula cells re-enters Evaluate for them; a per-formula Busy mark turns a
// circular reference into such a failure, and depth limits turn a chain too
// long for the native stack into one instead of a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "xls/base/blob.h"
#include "xls/base/variant.h"
#include "xls/formula/formula.h"

namespace xls {

class TXLSExternSheet;
class TXLSCallArgs;
class TXLSArea;
struct TXLSReference;
class TXLSFunctionTable;

// Statuses of the formula engine. The first five never leave a node: the
// node's value becomes the error value that follows each.
enum CalcStatus : int32_t {
  csOk = 1,
  csDivision = 7,           // #DIV/0!: "/" or MOD failed: zero divisor, overflow, operand out of range
  csConversion = 15,        // #VALUE!: a value cannot take the requested type, a numeric argument
                            // was not numeric, or a function got the wrong argument count
  csNoReference = -1,       // #REF!: a sheet, row or column that does not exist, or a 3-D
                            // sheet span that cannot be resolved
  csNumber = 36,            // #NUM!: an overflow, a result out of a function's domain
  csNotImplemented = -100,  // #NAME?: a function the engine does not compute
  csCircular = -101,        // the formula is already being evaluated
  csBadNode = -102,         // a missing node, or a kind the evaluator does not know
  csTooDeep = -103,         // nesting beyond kMaxEvaluateDepth / kMaxNodeDepth
  // Formerly a referenced error value; error values are values now, and
  // only a cell source of its own may still report this.
  csErrorValue = -104,
};

// The type a consumer asks a node for.
enum RequestedType : int32_t {
  rtAsIs = 0,  // no conversion
  rtText = 1,
  rtNumber = 2,
  rtBoolean = 3,
};

// Reads one cell for the evaluator: `owner` is the pointer given to the
// calculator, `sheet_index` 1-based, `row` and `col` 0-based. Returns a
// status; on 1 `value` holds the cell's value (Null for a position without
// a cell). For a formula cell the workbook evaluates that formula, which
// re-enters TXLSCalculator::Evaluate.
using TXLSCellValueFunc = int32_t (*)(void* owner, int32_t sheet_index, int32_t row, Variant& value,
                                      int32_t col);
// The last row and column (0-based) of sheet `sheet_index` (1-based) that
// can hold a cell, -1 for an empty sheet: lookups search no further, so a
// column written as A1:A65536 costs its used rows only.
using TXLSSheetExtentFunc = void (*)(void* owner, int32_t sheet_index, int32_t& last_row, int32_t& last_col);

// Nested Evaluate calls allowed at once: the length of a chain of formula
// cells that refer to each other (=A1+1, =A2+1, ...) that still evaluates.
// Deeper, the innermost read fails with csTooDeep instead of the native
// stack running out: a formula read from a file gives its stored result
// there (SetStoredResultStamp), one made from text fails and so does the
// chain above it.
inline constexpr int32_t kMaxEvaluateDepth = 10000;
// Nested node evaluations allowed at once, over all the formulas being
// evaluated: a chain of formulas each nested a few levels deep is cut here
// before it can exhaust the stack. Twice the chain limit lets a chain of
// =A1+1 cells (two nodes each) reach kMaxEvaluateDepth.
inline constexpr int32_t kMaxNodeDepth = 2 * kMaxEvaluateDepth + kMaxFormulaDepth;
// Besides both counts the evaluator watches the stack itself and fails with
// csTooDeep while a reserve is left, since the frames of the cell callback
// and the frame sizes of the build are not its own: with large frames (an
// unoptimised, instrumented build) a chain fails cleanly before it reaches
// kMaxEvaluateDepth.

class TXLSCalculator {
 public:
  // `extern_sheets` is the workbook's sheet-span table and `owner` the
  // workbook; neither is owned and both must outlive the calculator (or be
  // replaced through SetExternSheets). A null `cell_value` makes every cell
  // read fail with csNoReference.
  TXLSCalculator(TXLSExternSheet* extern_sheets, TXLSCellValueFunc cell_value, void* owner);
  ~TXLSCalculator();
  TXLSCalculator(const TXLSCalculator&) = delete;
  TXLSCalculator& operator=(const TXLSCalculator&) = delete;

  // The formula object: function table, token decoder and text parser.
  TXLSFormula& Parser() { return *parser_; }
  const TXLSFormula& Parser() const { return *parser_; }

  TXLSExternSheet* ExternSheets() const { return extern_sheets_; }
  // Re-binds the calculator (and its parser) to a new sheet-span table, as
  // the workbook needs when it replaces its table before a load.
  void SetExternSheets(TXLSExternSheet* extern_sheets);

  TXLSCellValueFunc CellValue() const { return cell_value_; }
  void SetSheetExtent(TXLSSheetExtentFunc extent) { sheet_extent_ = extent; }
  // False without a sheet-extent callback: the caller takes areas whole.
  bool SheetExtent(int32_t sheet_index, int32_t& last_row, int32_t& last_col) const {
    if (sheet_extent_ == nullptr) return false;
    sheet_extent_(owner_, sheet_index, last_row, last_col);
    return true;
  }

  // The workbook counts its date serials from 1904: NOW and TODAY give
  // serials of that count, as the workbook's date cells hold them.
  void SetDate1904(bool on) { date_1904_ = on; }
  bool Date1904() const { return date_1904_; }
  void* Owner() const { return owner_; }

  // The value of `formula`, which sits on sheet `sheet_index` (1-based) in
  // the cell at `row`, `col` (0-based; -1 for a formula of no cell), given
  // the workbook's current `change_stamp`. The cell decides which cell of an
  // area in a single-value position is meant (=A1:A10*2 in row 5 takes A5).
  // A result computed at the same stamp is returned from the formula's
  // cache. Returns a status; on 1 `out` holds the value. csCircular leaves
  // `out` untouched.
  int32_t Evaluate(int32_t sheet_index, int32_t row, int32_t col, TXLSCompiledFormula& formula,
                   int32_t change_stamp, Variant& out);
  // A formula of no cell, as the workbook's Calculate evaluates one.
  int32_t Evaluate(int32_t sheet_index, TXLSCompiledFormula& formula, int32_t change_stamp, Variant& out) {
    return Evaluate(sheet_index, -1, -1, formula, change_stamp, out);
  }
  // The value of one node converted to `requested` (a RequestedType).
  int32_t EvaluateNode(int32_t sheet_index, const TXLSSyntaxItem* node, int32_t requested, Variant& out);
  // Converts `value` in place to `requested`; 1, or 15 when it cannot. An
  // error value stays as it is (1): it is the result whatever was asked.
  static int32_t Coerce(Variant& value, int32_t requested);

  // The token array at `offset` of `body` (see TXLSFormula::DecodeTokens)
  // as a new compiled formula; null when decoding fails.
  // With `base`, the tokens of a shared formula decoded for the cell at
  // `base` (TXLSFormula::DecodeTokens).
  std::unique_ptr<TXLSCompiledFormula> CompileTokens(const TXLSBlob& body, size_t offset, uint16_t version,
                                                     const TXLSCellPosition* base = nullptr);

  // Stored results (TXLSCompiledFormula::SetStoredResult) count while
  // Evaluate is given this stamp: the workbook's ChangeStamp when its file
  // was read. Then a formula with a stored result gives that result where
  // the engine gives none: a failing status (a cycle, the depth limit...),
  // a failure that would raise, or Null; and where the engine gives an
  // error value but the file stores a value that is none, since the engine
  // most likely lacks something there (a function, a defined name). A
  // stored empty text does not stand in for an error: programs that compute
  // nothing store it for every formula. The result is kept as the
  // formula's, so formulas referring to it compute from it. 0 (the
  // default): none counts.
  void SetStoredResultStamp(int32_t stamp) { stored_stamp_ = stamp; }
  // Formula text (without the leading "=") as a new compiled formula; null
  // when it does not parse.
  std::unique_ptr<TXLSCompiledFormula> CompileText(std::u16string_view text);
  // "=" and the text form of the formula; empty when it cannot be rendered.
  std::u16string FormulaText(const TXLSCompiledFormula& formula) const;

  // The reference that formula text such as "B2", "Sheet2!A1:C3" or
  // "'My sheet'!$A$1" names, for a formula on sheet `sheet_index` (INDIRECT);
  // false when the text names none.
  bool ReferenceOfText(std::u16string_view text, int32_t sheet_index, TXLSReference& out);
  // The value of the cell at `row`, `col` (0-based) of sheet `sheet_index`
  // (1-based), as a reference reads it; a status.
  int32_t ReadCell(int32_t sheet_index, int32_t row, int32_t col, Variant& out) {
    return read_cell(sheet_index, row, col, out);
  }

 private:
  friend class TXLSCallArgs;
  friend class TXLSArea;
  class OperandScope;
  class EvaluationMark;
  // The sheets a reference walks, 1-based, with the status of resolving them.
  struct SheetSpan {
    int32_t status;
    int32_t first;
    int32_t last;
  };

  int32_t evaluate_or_stored(int32_t sheet_index, int32_t row, int32_t col, TXLSCompiledFormula& formula,
                             int32_t change_stamp, Variant& out);
  int32_t eval_node(int32_t sheet_index, const TXLSSyntaxItem* node, int32_t requested, Variant& out);
  // eval_node's body, inline into eval_node and into Evaluate: a formula's
  // own root costs no call of its own.
  int32_t eval_node_here(int32_t sheet_index, const TXLSSyntaxItem* node, int32_t requested, Variant& out);
  SheetSpan sheet_span(int32_t sheet_index, const TXLSRangeItem& range) const;
  int32_t read_cell(int32_t sheet_index, int32_t row, int32_t col, Variant& out);
  int32_t eval_reference(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out);
  int32_t eval_constant(const TXLSSyntaxItem& node, Variant& out);
  int32_t eval_right(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out);
  int32_t eval_function(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out);
  // A function node's handler; with `ref`, a reference the handler returns
  // goes there (and `out` is Empty), else its value goes to `out`.
  int32_t call_function(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out, TXLSReference* ref,
                        bool& is_ref);
  // A node that stands for a reference, as one: a reference node, a
  // function that returns one. csConversion when it stands for none; an
  // error value it evaluates to goes to `error`.
  int32_t eval_as_reference(int32_t sheet_index, const TXLSSyntaxItem* node, TXLSReference& ref,
                            Variant& error);
  // The formula a name node stands for on sheet `sheet_index`; null for a
  // name the workbook does not have (#NAME?).
  const TXLSSyntaxItem* name_tree(int32_t sheet_index, const TXLSSyntaxItem& node) const;
  // `node` with parentheses and names looked through: what it stands for.
  const TXLSSyntaxItem* look_through(int32_t sheet_index, const TXLSSyntaxItem* node) const;
  static constexpr int32_t kMaxNameHops = 64;
  int32_t eval_range_value(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out);
  // The single value of a resolved reference in the formula's cell.
  int32_t value_of_reference(const TXLSReference& ref, Variant& out);

  std::unique_ptr<TXLSFormula> parser_;
  TXLSExternSheet* extern_sheets_;  // not owned
  TXLSCellValueFunc cell_value_;
  TXLSSheetExtentFunc sheet_extent_ = nullptr;
  void* owner_;  // not owned; passed back to cell_value_
  bool date_1904_ = false;
  int32_t evaluate_depth_ = 0;  // Evaluate calls on the stack
  int32_t node_depth_ = 0;      // node evaluations on the stack
  int32_t stored_stamp_ = 0;    // the stamp at which stored results count; 0: never
  bool volatile_ = false;       // the formula being evaluated called NOW, RAND... (not kept)
  const TXLSFunctionTable& functions_;
  // The cell of the formula being evaluated (-1: none), for the implicit
  // intersection of areas in single-value positions.
  int32_t origin_row_ = -1;
  int32_t origin_col_ = -1;
  // Values that outlive a nested evaluation (right operands, running values
  // of aggregates), kept off the native stack.
  std::deque<Variant> operands_;
};

}  // namespace xls
