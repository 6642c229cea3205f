// The function-handler table: every built-in function the evaluator computes
// is a handler, a plain function that gets its call's arguments through an
// accessor and returns the result as a Variant.
//
// How to add a function:
//  1. Find its number in the built-in function table (formula_funcs.cpp);
//     a function that files call through an add-in name (IFERROR, EDATE,
//     ...) has a number of kAddInFunctionBase and above there instead.
//  2. Write the handler in the source file of its family under
//     formula/functions/ (fn_text.cpp, fn_math.cpp, ...):
//
//       Variant Round(TXLSCallArgs& args) {
//         const double x = args.Number(0);
//         const double digits = args.Number(1);
//         if (args.Failed()) return args.Error();
//         return Variant::Double(...);
//       }
//
//  3. Add a row {number, handler, fewest arguments, most arguments, flags}
//     to that file's table, which its Register...Functions passes to
//     TXLSFunctionTable::Add. A call with another argument count is #VALUE!
//     before the handler runs.
//
// What a handler may rely on:
//  - Arguments are evaluated when the handler asks for them, as often as it
//    asks (IF evaluates one branch, IFERROR its second argument only on an
//    error). Value(i) gives an argument as it comes, error values included
//    (ISERROR, IFERROR, ERROR.TYPE look at them); Number, Text and Boolean
//    convert it as spreadsheets do and, where it is an error value or does
//    not convert (#VALUE!), latch that error: Failed() turns true, Error()
//    gives the first error, and every later accessor call answers at once
//    with a neutral value. Return Error() when Failed().
//  - An argument that is a reference (a cell, an area, a defined name that
//    stands for one, or a function that returns one, such as INDEX) can be
//    walked cell by cell through Area(i) without materialising it: rows,
//    columns and any cell at random, each read on demand (a sorted lookup
//    bisects). A cell that holds an error gives the error value.
//  - A handler returns a reference with args.Reference(ref); where its
//    consumer wants a value the evaluator takes the reference's value as
//    for a reference written in the formula.
//  - A double result that is not finite (an overflow, SQRT(-1), LN(0)) is
//    #NUM!; the handler need not check.
//  - Numbers allocate nothing: the accessor holds no heap memory, and a
//    Variant of a number or a truth value owns none.
//  - Failures that are not spreadsheet errors (a circular reference, a
//    chain too deep for the stack) travel past the handler by themselves;
//    the handler's result is dropped then.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xls/base/variant.h"
#include "xls/formula/formula.h"

namespace xls {

class TXLSCalculator;
class TXLSSyntaxItem;
class TXLSCallArgs;

// Function numbers of the add-in and newer functions, which files call
// through an external name (the function number 255 with the name as its
// first argument). They sit above every number a token can carry.
inline constexpr int32_t kAddInFunctionBase = 0x10000;
// The function number of a call through a name (an add-in call).
inline constexpr int32_t kNamedCallNumber = 255;
// The functions files call through a name, by the numbers the function
// table (formula_funcs.cpp) gives their names. A call through a name the
// table does not know stays a call of kNamedCallNumber and is #NAME?.
enum AddInFunction : int32_t {
  afIfError = kAddInFunctionBase,  // IFERROR(value;value_if_error)
  afCountIfs,                      // COUNTIFS(range1;criteria1;...)
  afSumIfs,                        // SUMIFS(sum_range;range1;criteria1;...)
  afAverageIf,                     // AVERAGEIF(range;criteria[;average_range])
  afAverageIfs,                    // AVERAGEIFS(average_range;range1;criteria1;...)
  afEDate,                         // EDATE(start;months)
  afEOMonth,                       // EOMONTH(start;months)
  afNetworkDays,                   // NETWORKDAYS(start;end[;holidays])
  afWorkDay,                       // WORKDAY(start;days[;holidays])
  afAddInEnd                       // one past the last
};

// A resolved reference: sheets 1-based, rows and columns 0-based, every
// bound inclusive. A reference whose last row or column lies before its
// first holds no cells.
struct TXLSReference {
  int32_t sheet1 = 0;
  int32_t sheet2 = 0;
  int32_t row1 = 0;
  int32_t col1 = 0;
  int32_t row2 = -1;
  int32_t col2 = -1;

  int32_t Rows() const { return row2 >= row1 ? row2 - row1 + 1 : 0; }
  int32_t Cols() const { return col2 >= col1 ? col2 - col1 + 1 : 0; }
  int32_t Sheets() const { return sheet2 >= sheet1 ? sheet2 - sheet1 + 1 : 0; }
  bool IsCell() const { return row1 == row2 && col1 == col2 && sheet1 == sheet2; }
};

// A reference argument, read cell by cell on demand. Positions count from 0
// within the area (row r is the area's row1 + r). A read that fails for a
// reason that is no spreadsheet error latches that failure in the call's
// arguments and gives Empty.
class TXLSArea {
 public:
  TXLSArea() = default;
  TXLSArea(TXLSCallArgs* args, const TXLSReference& ref) : args_(args), ref_(ref) {}

  const TXLSReference& Ref() const { return ref_; }
  int32_t Rows() const { return ref_.Rows(); }
  int32_t Cols() const { return ref_.Cols(); }
  int32_t Sheets() const { return ref_.Sheets(); }
  // The value of the cell at (r, c) of the area's sheet `s` (0-based within
  // its span): Null for an empty cell, an error value as it is.
  Variant Cell(int32_t r, int32_t c, int32_t s = 0) const;
  // The same into `out`, for loops that keep one Variant for every cell.
  void Read(int32_t r, int32_t c, int32_t s, Variant& out) const;
  // Calls f(value) for every cell, sheets first to last, then rows, then
  // columns; stops early when f returns false. False when a read failed.
  template <class F>
  bool Each(F&& f) const;

 private:
  TXLSCallArgs* args_ = nullptr;
  TXLSReference ref_;
};

// The arguments of one call, evaluated on demand (see the comment at the
// top). Made by the evaluator on the native stack for each call; it holds
// no heap memory.
class TXLSCallArgs {
 public:
  TXLSCallArgs(TXLSCalculator& calc, int32_t sheet, const TXLSSyntaxItem& node)
      : calc_(calc), sheet_(sheet), node_(node) {}
  TXLSCallArgs(const TXLSCallArgs&) = delete;
  TXLSCallArgs& operator=(const TXLSCallArgs&) = delete;

  // Number of arguments written, omitted ones included.
  int32_t Count() const { return node_.Count(); }
  // No argument i, or an omitted one (=ROUND(A1;)).
  bool Missing(int32_t i) const {
    const TXLSSyntaxItem* arg = Node(i);
    return arg == nullptr || arg->Kind == nkMissing;
  }

  // Argument i as it comes: an area in a single-value position gives the
  // cell in the calling cell's row or column (#VALUE! where it meets none),
  // an empty cell Null, an error value itself. Empty for a missing one.
  Variant Value(int32_t i);
  // Argument i as a number: a blank or a missing argument is 0, a truth
  // value 1 or 0, a text that reads as a number that number; else #VALUE!.
  double Number(int32_t i);
  // As a number cut to a whole one (toward zero), for counts and positions.
  int32_t Integer(int32_t i);
  // As text: a number in the General form, a truth value TRUE or FALSE.
  std::u16string Text(int32_t i);
  // The same without a copy of the characters: the view stays good while
  // `holder`, which keeps the text, lives and is not assigned to.
  std::u16string_view TextView(int32_t i, Variant& holder);
  // As a truth value: a number is TRUE unless 0; the texts TRUE and FALSE.
  bool Boolean(int32_t i);
  // Argument i is a reference (a cell, area, defined name for one, or a
  // function that returns one), without evaluating cells.
  bool IsReference(int32_t i);
  // Argument i as a reference; #VALUE! latched when it is none (an error
  // value it evaluates to is latched as itself).
  TXLSArea Area(int32_t i);
  // Argument i evaluated once, as whichever it is: true with `area` set for
  // a reference, false with `value` set (an error value included) for any
  // other argument. The aggregates walk references and take other
  // arguments as one value each.
  bool AreaOrValue(int32_t i, TXLSArea& area, Variant& value);

  // The calling formula's sheet (1-based) and cell (0-based; -1 for a
  // formula of no cell).
  int32_t Sheet() const { return sheet_; }
  int32_t Row() const;
  int32_t Col() const;
  // The workbook counts its date serials from 1904.
  bool Date1904() const;
  // The function's result changes without any cell changing (NOW, RAND,
  // OFFSET, INDIRECT): the formula's value is not kept for later reads.
  void SetVolatile();
  // The calculator, for the text of a reference (INDIRECT) and other
  // workbook-wide questions.
  TXLSCalculator& Calculator() { return calc_; }

  // An error was met (latched); Error() is it as a Variant.
  bool Failed() const { return error_ != 0 || status_ != 1; }
  Variant Error() const { return Variant::Error(error_ != 0 ? error_ - 1 : ecValue); }
  // Latches `code` (an ErrorCode) unless an error is latched already.
  void Fail(int32_t code) {
    if (error_ == 0) error_ = code + 1;
  }
  // Returns `ref` as the function's result; the Variant returned is a
  // placeholder the evaluator replaces.
  Variant Reference(const TXLSReference& ref) {
    result_ref_ = ref;
    has_result_ref_ = true;
    return Variant();
  }

  // For the evaluator.
  int32_t Status() const { return status_; }
  void SetStatus(int32_t status) {
    if (status_ == 1) status_ = status;
  }
  bool HasResultReference() const { return has_result_ref_; }
  const TXLSReference& ResultReference() const { return result_ref_; }
  const TXLSSyntaxItem* Node(int32_t i) const {
    return i >= 0 && i < node_.Count() ? node_.Items[static_cast<size_t>(i)].get() : nullptr;
  }

 private:
  // Argument i evaluated for `required` (a ResultType) into `v`; false,
  // with the failure or the error value latched, when there is nothing to
  // convert (a missing argument too).
  bool Converted(int32_t i, int32_t required, Variant& v);

  TXLSCalculator& calc_;
  int32_t sheet_;
  const TXLSSyntaxItem& node_;
  int32_t status_ = 1;  // a failure that is no spreadsheet error (CalcStatus)
  int32_t error_ = 0;   // the latched error's code + 1; 0: none
  bool has_result_ref_ = false;
  TXLSReference result_ref_;
};

template <class F>
bool TXLSArea::Each(F&& f) const {
  for (int32_t s = 0; s < Sheets(); ++s) {
    for (int32_t r = 0; r < Rows(); ++r) {
      for (int32_t c = 0; c < Cols(); ++c) {
        const Variant v = Cell(r, c, s);
        if (args_ != nullptr && args_->Status() != 1) return false;
        if (!f(v)) return true;
      }
    }
  }
  return true;
}

// A handler computes one function's result from its arguments.
using TXLSFunctionHandler = Variant (*)(TXLSCallArgs& args);

enum FunctionFlags : uint8_t {
  ffNone = 0,
  ffVolatile = 1,  // the result follows the clock or chance (NOW, RAND): never kept
};

struct TXLSFunctionDef {
  int32_t number = -1;  // the built-in function number; kAddInFunctionBase + k for named calls
  TXLSFunctionHandler handler = nullptr;
  int32_t min_args = 0;
  int32_t max_args = 0;  // 255 for "any number"
  uint8_t flags = ffNone;
};

// Handlers by function number. One table serves every calculator; it is
// filled once, by the Register...Functions of each family, and read only
// afterwards.
class TXLSFunctionTable {
 public:
  // The handler of a function number; null when the engine does not compute it.
  const TXLSFunctionDef* Find(int32_t number) const {
    const uint32_t slot = slot_of(number);
    if (slot >= kSlots) return nullptr;
    return defs_[slot].handler != nullptr ? &defs_[slot] : nullptr;
  }
  // Adds the handlers of one family; a number given twice keeps the last.
  void Add(const TXLSFunctionDef* defs, size_t count);

 private:
  // Built-in numbers 0..kBuiltinSlots-1, then the named calls.
  static constexpr uint32_t kBuiltinSlots = 512;
  static constexpr uint32_t kSlots = kBuiltinSlots + 64;
  static uint32_t slot_of(int32_t number) {
    if (number >= 0 && number < static_cast<int32_t>(kBuiltinSlots)) return static_cast<uint32_t>(number);
    if (number >= kAddInFunctionBase)
      return kBuiltinSlots + static_cast<uint32_t>(number - kAddInFunctionBase);
    return kSlots;
  }
  TXLSFunctionDef defs_[kSlots];
};

// The table with every family's handlers.
const TXLSFunctionTable& BuiltinFunctions();

// Each family's registration, in formula/functions/.
void RegisterCoreFunctions(TXLSFunctionTable& table);    // fn_core.cpp: the folds, IF, logic, math basics
void RegisterTextFunctions(TXLSFunctionTable& table);    // fn_text.cpp
void RegisterMathFunctions(TXLSFunctionTable& table);    // fn_math.cpp
void RegisterStatFunctions(TXLSFunctionTable& table);    // fn_stat.cpp
void RegisterLookupFunctions(TXLSFunctionTable& table);  // fn_lookup.cpp
void RegisterInfoFunctions(TXLSFunctionTable& table);    // fn_info.cpp
void RegisterDateFunctions(TXLSFunctionTable& table);    // fn_date.cpp
void RegisterAddInFunctions(TXLSFunctionTable& table);   // fn_addin.cpp: IFERROR, COUNTIFS, ...

}  // namespace xls
