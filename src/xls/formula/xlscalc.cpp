#include "xls/formula/xlscalc.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>

#include "xls/base/text.h"
#include "xls/base/xlserror.h"
#include "xls/base/xlslimits.h"
#include "xls/formula/xlsextern.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsnames.h"
#include "xls/formula/xlsvalue.h"

namespace xls {

namespace {

bool is_blank(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
bool is_date(const Variant& v) { return v.Type() == varDate; }
bool is_error(const Variant& v) { return v.Type() == varError; }

// A double result: #NUM! where the operation left the finite numbers (an
// overflow, or a NaN out of ordinary operands).
int32_t number_result(double result, Variant& out) {
  if (!std::isfinite(result)) return csNumber;
  out = Variant::Double(result);
  return csOk;
}

// The guarded division: a zero divisor is #DIV/0!, an overflow #NUM!.
// Always a double.
int32_t divide(Variant& left, const Variant& right) {
  const double a = left.AsDouble();
  const double b = right.AsDouble();
  if (b == 0) return csDivision;
  return number_result(a / b, left);
}

// 0 to a negative power is a division by zero, as in spreadsheets; a
// result that is no real number (a negative base to a fraction) #NUM!.
int32_t power(Variant& left, const Variant& right) {
  const double a = left.AsDouble();
  const double b = right.AsDouble();
  if (a == 0 && b < 0) return csDivision;
  return number_result(std::pow(a, b), left);
}

void negate(Variant& v) {
  if (v.IsIntegerKind()) {
    const int64_t x = v.AsInt64();
    v = x == std::numeric_limits<int64_t>::min() ? Variant::Double(-static_cast<double>(x))
                                                 : IntegerValue(-x);
  } else if (v.Type() == varCurrency && v.AsInt64() != std::numeric_limits<int64_t>::min()) {
    v = Variant::Currency(-v.AsInt64());
  } else if (is_date(v)) {
    v = Variant::Date(-v.AsDouble());
  } else {
    v = Variant::Double(-v.AsDouble());
  }
}

// left := left & right for two texts. The engine's texts are wide, as the
// cells hold them, so nothing is lost on the way.
int32_t concatenate(Variant& left, const Variant& right) {
  std::u16string left_buffer, right_buffer;
  const std::u16string_view l = TextOf(left, left_buffer);
  const std::u16string_view r = TextOf(right, right_buffer);
  if (l.empty() && r.empty()) {
    left = Variant::Wide(std::u16string_view());
    return csOk;
  }
  const SharedText* joined = SharedText::Make(l, r);
  left = Variant::WideShared(joined);
  joined->Release();  // the Variant holds its own reference
  return csOk;
}

// The comparison of `left` with `right` for one of the comparison kinds;
// status 15 for a value of no class.
int32_t compare(int32_t kind, Variant& left, const Variant& right) {
  const int order = CompareValues(left, right);
  if (order == -2) return csConversion;
  bool result = false;
  switch (kind) {
    case nkEqual:
      result = order == 0;
      break;
    case nkNotEqual:
      result = order != 0;
      break;
    case nkGreater:
      result = order > 0;
      break;
    case nkLess:
      result = order < 0;
      break;
    case nkGreaterEqual:
      result = order >= 0;
      break;
    default:  // nkLessEqual
      result = order <= 0;
      break;
  }
  left = Variant::Boolean(result);
  return csOk;
}

// Unary minus negates; percent divides by the integer 100 (a double);
// unary plus only converted its operand to a number.
[[gnu::noinline]] void apply_unary(int32_t kind, Variant& v) {
  if (kind == nkMinus) {
    negate(v);
  } else if (kind == nkPercent) {
    v = Variant::Double(v.AsDouble() / 100);
  }
}

// left := left op right for the two-operand kinds.
[[gnu::noinline]] int32_t apply_binary(int32_t kind, Variant& left, const Variant& right) {
  switch (kind) {
    case nkAdd:
      return Arithmetic(ArithOp::Add, left, right) ? csOk : csNumber;
    case nkSubtract:
      return Arithmetic(ArithOp::Subtract, left, right) ? csOk : csNumber;
    case nkMultiply:
      return Arithmetic(ArithOp::Multiply, left, right) ? csOk : csNumber;
    case nkDivide:
      return divide(left, right);
    case nkPower:
      return power(left, right);
    case nkConcat:
      return concatenate(left, right);
    default:  // the comparisons
      return compare(kind, left, right);
  }
}

// The error value a status stands for; -1 for a status that is a failure
// of the engine (a cycle, the depth limit, a bad node) and stays one.
int32_t error_of_status(int32_t status) {
  switch (status) {
    case csDivision:
      return ecDiv0;
    case csConversion:
      return ecValue;
    case csNoReference:
      return ecRef;
    case csNumber:
      return ecNum;
    case csNotImplemented:
      return ecName;
    default:
      return -1;
  }
}

// A status that is a spreadsheet error becomes that error value in `out`
// and success; any other failure stays.
[[gnu::noinline]] int32_t status_to_value(int32_t status, Variant& out) {
  const int32_t code = error_of_status(status);
  if (code < 0) return status;
  out = Variant::Error(code);
  return csOk;
}

}  // namespace

// ---- Keeping the recursion light ----
//
// A formula that refers to a formula cell re-enters Evaluate through the
// workbook's cell read, so a chain of formula cells is a chain of native
// frames: per link Evaluate, the nodes down to the reference, and the
// workbook's own frames. So that chains of thousands of cells fit the stack,
// also in unoptimised, instrumented builds, the frames on that way are kept
// small: eval_node evaluates operands and reads single cells itself instead
// of through helpers, no frame on the way holds a Variant (values that must
// survive a nested evaluation, such as an operator's right operand or an
// aggregate's running value, live in the calculator's operand store), and
// the work that needs temporaries is done in leaf functions after the
// nested evaluation has returned.

namespace {

// The depth limits are chosen so that their chains fit an 8 MB stack, but
// the frames of the cell callback belong to the workbook and the frame sizes
// to the build, so Evaluate and every kStackCheckInterval-th node also look
// at the stack itself and give up while kStackReserve bytes are left: no
// chain or tree of any shape can run the thread out of stack.
constexpr uintptr_t kStackReserve = 256 * 1024;
constexpr int32_t kStackCheckInterval = 32;

// This thread's stack as the system describes it; empty when it cannot say.
struct StackBounds {
  uintptr_t low = 0;
  uintptr_t high = 0;
};

const StackBounds& thread_stack() {
  thread_local const StackBounds bounds = [] {
    StackBounds b;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        b.low = reinterpret_cast<uintptr_t>(addr);
        b.high = b.low + size;
      }
      pthread_attr_destroy(&attr);
    }
    return b;
  }();
  return bounds;
}

// The stack grows downwards on every platform this runs on. A frame outside
// the described stack (a stack of the program's own making) is not judged.
[[gnu::noinline]] bool stack_nearly_exhausted() {
  const StackBounds& stack = thread_stack();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here >= stack.low && here < stack.high && here - stack.low < kStackReserve;
}

// The type the left operand of a two-operand kind is evaluated as.
int32_t left_operand_type(int32_t kind) {
  if (kind == nkConcat) return rtText;
  if (kind >= nkEqual && kind <= nkLessEqual) return rtAsIs;  // both sides as they come
  return rtNumber;
}

// Keeps the result of a formula in its cache. A formula's value is never
// blank: one that comes to a blank cell (=A1 with A1 empty, =IF(1;A1;2))
// is 0, as spreadsheets show it.
[[gnu::noinline]] void store_result(TXLSCompiledFormula& formula, int32_t change_stamp, int32_t status,
                                    Variant& out) {
  if (status == csOk) {
    if (is_blank(out)) out = Variant::Double(0);
    formula.CachedValue = out;
    formula.CacheStamp = change_stamp;
  } else {
    formula.CacheStamp = 0;
    formula.CachedValue = Variant::Null();
  }
}

}  // namespace

// Values pushed in a scope are dropped when it ends, however it ends. The
// store is a deque, so a reference to a pushed value stays valid while more
// values are pushed above it.
class TXLSCalculator::OperandScope {
 public:
  explicit OperandScope(TXLSCalculator& calc) : operands_(calc.operands_), base_(calc.operands_.size()) {}
  ~OperandScope() {
    while (operands_.size() > base_) operands_.pop_back();
  }
  OperandScope(const OperandScope&) = delete;
  OperandScope& operator=(const OperandScope&) = delete;

  Variant& Push() { return operands_.emplace_back(); }  // Empty

 private:
  std::deque<Variant>& operands_;
  size_t base_;
};

// Marks a formula as being evaluated and counts the nesting. When it ends,
// also through an XLSError, the formula's Busy mark is cleared and the node
// depth is back where it was when the formula was entered. A volatile
// function met inside makes the formulas that wait on this one volatile
// too.
class TXLSCalculator::EvaluationMark {
 public:
  EvaluationMark(TXLSCalculator& calc, TXLSCompiledFormula& formula, int32_t row, int32_t col)
      : calc_(calc),
        formula_(formula),
        node_depth_(calc.node_depth_),
        origin_row_(calc.origin_row_),
        origin_col_(calc.origin_col_),
        volatile_(calc.volatile_) {
    formula_.Busy = true;
    ++calc_.evaluate_depth_;
    calc_.origin_row_ = row;
    calc_.origin_col_ = col;
    calc_.volatile_ = false;
  }
  ~EvaluationMark() {
    formula_.Busy = false;
    --calc_.evaluate_depth_;
    calc_.node_depth_ = node_depth_;
    calc_.origin_row_ = origin_row_;
    calc_.origin_col_ = origin_col_;
    calc_.volatile_ = calc_.volatile_ || volatile_;
  }
  EvaluationMark(const EvaluationMark&) = delete;
  EvaluationMark& operator=(const EvaluationMark&) = delete;

 private:
  TXLSCalculator& calc_;
  TXLSCompiledFormula& formula_;
  int32_t node_depth_;
  int32_t origin_row_;  // the cell of the formula this one was entered from
  int32_t origin_col_;
  bool volatile_;  // the volatility of the formula this one was entered from
};

TXLSCalculator::TXLSCalculator(TXLSExternSheet* extern_sheets, TXLSCellValueFunc cell_value, void* owner)
    : parser_(std::make_unique<TXLSFormula>()),
      extern_sheets_(extern_sheets),
      cell_value_(cell_value),
      owner_(owner),
      functions_(BuiltinFunctions()) {
  parser_->ExternSheets = extern_sheets;
}

TXLSCalculator::~TXLSCalculator() = default;

void TXLSCalculator::SetExternSheets(TXLSExternSheet* extern_sheets) {
  extern_sheets_ = extern_sheets;
  parser_->ExternSheets = extern_sheets;
}

std::unique_ptr<TXLSCompiledFormula> TXLSCalculator::CompileTokens(const TXLSBlob& body, size_t offset,
                                                                   uint16_t version,
                                                                   const TXLSCellPosition* base) {
  std::unique_ptr<TXLSSyntaxItem> root = parser_->DecodeTokens(body, offset, version, base);
  if (!root) return nullptr;
  return std::make_unique<TXLSCompiledFormula>(std::move(root));
}

std::unique_ptr<TXLSCompiledFormula> TXLSCalculator::CompileText(std::u16string_view text) {
  std::unique_ptr<TXLSSyntaxItem> root = parser_->ParseText(text);
  if (!root) return nullptr;
  return std::make_unique<TXLSCompiledFormula>(std::move(root));
}

std::u16string TXLSCalculator::FormulaText(const TXLSCompiledFormula& formula) const {
  return parser_->FormulaText(formula);
}

int32_t TXLSCalculator::Evaluate(int32_t sheet_index, int32_t row, int32_t col, TXLSCompiledFormula& formula,
                                 int32_t change_stamp, Variant& out) {
  if (formula.Busy) return csCircular;
  if (change_stamp != 0 && formula.CacheStamp == change_stamp) {
    out = formula.CachedValue;
    return csOk;
  }
  if (formula.HasStoredResult) return evaluate_or_stored(sheet_index, row, col, formula, change_stamp, out);
  if (evaluate_depth_ >= kMaxEvaluateDepth || stack_nearly_exhausted()) return csTooDeep;
  const EvaluationMark mark(*this, formula, row, col);
  const int32_t status = eval_node_here(sheet_index, formula.Root.get(), rtAsIs, out);
  store_result(formula, change_stamp, status, out);
  if (volatile_) formula.CacheStamp = 0;  // computed afresh on every read
  return status;
}

namespace {

// Where the engine's error value gives way to the file's stored result:
// the stored result is a value that is no error, and not the empty text
// that programs computing nothing store for every formula.
bool stored_result_wins(const Variant& engine, const Variant& stored) {
  if (!is_error(engine) || is_error(stored) || is_blank(stored)) return false;
  if (stored.IsText() && stored.WideText().empty() && stored.AnsiText().empty()) return false;
  return true;
}

}  // namespace

// A formula read with its stored result, evaluated for the first time. In
// the workbook as it was read the stored result stands in wherever the
// engine has no value, or only an error where the file has a value; after
// a change it no longer counts and goes.
[[gnu::noinline]] int32_t TXLSCalculator::evaluate_or_stored(int32_t sheet_index, int32_t row, int32_t col,
                                                             TXLSCompiledFormula& formula,
                                                             int32_t change_stamp, Variant& out) {
  if (stored_stamp_ == 0 || change_stamp != stored_stamp_) {
    formula.HasStoredResult = false;
    formula.CachedValue = Variant::Null();
    return Evaluate(sheet_index, row, col, formula, change_stamp, out);
  }
  int32_t status = csTooDeep;
  bool was_volatile = false;
  // Too deep for the stack: the link gives its stored result, and the
  // formulas waiting on it compute from that.
  if (evaluate_depth_ < kMaxEvaluateDepth && !stack_nearly_exhausted()) {
    try {
      const EvaluationMark mark(*this, formula, row, col);
      status = eval_node(sheet_index, formula.Root.get(), rtAsIs, out);
      was_volatile = volatile_;
    } catch (const XLSError&) {
      status = csBadNode;  // a failure that would abandon the read
    }
  }
  if (status != csOk || out.IsNull() || out.IsEmpty() || stored_result_wins(out, formula.CachedValue)) {
    out = formula.CachedValue;
  }
  formula.HasStoredResult = false;
  formula.CachedValue = out;
  formula.CacheStamp = was_volatile ? 0 : change_stamp;
  return csOk;
}

int32_t TXLSCalculator::EvaluateNode(int32_t sheet_index, const TXLSSyntaxItem* node, int32_t requested,
                                     Variant& out) {
  // eval_node counts its depth without a guard of its own (to keep its frame
  // small); an XLSError passing through here puts the count back.
  struct Restore {
    int32_t& depth;
    int32_t saved;
    ~Restore() { depth = saved; }
  } restore{node_depth_, node_depth_};
  return eval_node(sheet_index, node, requested, out);
}

[[gnu::always_inline]] inline int32_t TXLSCalculator::eval_node_here(int32_t sheet_index,
                                                                     const TXLSSyntaxItem* node,
                                                                     int32_t requested, Variant& out) {
  if (node == nullptr) return csBadNode;
  if (node_depth_ >= kMaxNodeDepth) return csTooDeep;
  if (node_depth_ % kStackCheckInterval == 0 && stack_nearly_exhausted()) return csTooDeep;
  ++node_depth_;
  int32_t status = csBadNode;
  switch (node->Kind) {
    case nkReference: {
      const TXLSRangeItem* range = node->Range.get();
      if (range != nullptr && range->RefKind == rkCell && range->Row1 == range->Row2 &&
          range->Col1 == range->Col2) {
        status = cell_value_ != nullptr ? cell_value_(owner_, sheet_index, range->Row1, out, range->Col1)
                                        : csNoReference;
      } else {
        status = eval_reference(sheet_index, *node, out);
      }
      break;
    }
    case nkNumber:
    case nkString:
    case nkError:
    case nkMissing:
      status = eval_constant(*node, out);
      break;
    case nkParen:
      status = eval_node(sheet_index, node->Item(1), requested, out);
      break;
    case nkMinus:
    case nkPlus:
    case nkPercent:
      status = eval_node(sheet_index, node->Item(1), rtNumber, out);
      if (status == csOk && !is_error(out)) apply_unary(node->Kind, out);
      break;
    case nkMultiply:
    case nkDivide:
    case nkAdd:
    case nkSubtract:
    case nkPower:
    case nkConcat:
    case nkEqual:
    case nkNotEqual:
    case nkGreater:
    case nkLess:
    case nkGreaterEqual:
    case nkLessEqual:
      // The left operand goes straight into `out`; the right one is
      // evaluated only once the left one has given a value that is no
      // error (an error is the result then).
      status = eval_node(sheet_index, node->Item(1), left_operand_type(node->Kind), out);
      if (status == csOk && !is_error(out)) status = eval_right(sheet_index, *node, out);
      break;
    case nkFunction:
      status = eval_function(sheet_index, *node, out);
      break;
    case nkRange:
      status = eval_range_value(sheet_index, *node, out);
      break;
    case nkName: {
      const TXLSSyntaxItem* tree = name_tree(sheet_index, *node);
      status = tree != nullptr ? eval_node(sheet_index, tree, rtAsIs, out) : csNotImplemented;
      break;
    }
    default:
      break;
  }
  --node_depth_;
  if (status != csOk) return status_to_value(status, out);
  status = Coerce(out, requested);
  if (status != csOk) return status_to_value(status, out);
  return csOk;
}

int32_t TXLSCalculator::eval_node(int32_t sheet_index, const TXLSSyntaxItem* node, int32_t requested,
                                  Variant& out) {
  return eval_node_here(sheet_index, node, requested, out);
}

[[gnu::noinline]] int32_t TXLSCalculator::Coerce(Variant& value, int32_t requested) {
  if (requested != rtText && requested != rtNumber && requested != rtBoolean) return csOk;
  if (is_blank(value)) {
    switch (requested) {
      case rtText:
        value = Variant::Wide(std::u16string_view());
        break;
      case rtNumber:
        value = Variant::Integer(0);
        break;
      default:
        value = Variant::Boolean(false);
        break;
    }
    return csOk;
  }
  if (value.IsNumericKind() || is_date(value)) {
    switch (requested) {
      case rtText:
        value = Variant::Wide(AnsiToWide(FormatGeneral(value.AsDouble())));
        break;
      case rtNumber:
        break;
      default:
        value = Variant::Boolean(value.AsDouble() != 0);
        break;
    }
    return csOk;
  }
  if (value.IsText()) {
    switch (requested) {
      case rtText:
        break;
      case rtNumber: {
        double number = 0;
        if (!TextToNumber(value, number)) return csConversion;
        value = Variant::Double(number);
        break;
      }
      default: {
        // Only the words TRUE and FALSE are truth values; IF("x";...) and
        // NOT("x") fail as they do in spreadsheets.
        std::u16string buffer;
        const std::u16string word = TextUpper(TextOf(value, buffer));
        if (word != u"TRUE" && word != u"FALSE") return csConversion;
        value = Variant::Boolean(word == u"TRUE");
        break;
      }
    }
    return csOk;
  }
  if (value.Type() == varBoolean) {
    const bool b = value.AsBool();
    switch (requested) {
      case rtText:
        value = Variant::Wide(b ? u"TRUE" : u"FALSE");
        break;
      case rtNumber:
        value = Variant::Integer(b ? 1 : 0);
        break;
      default:
        break;
    }
    return csOk;
  }
  if (is_error(value)) return csOk;  // an error value stays itself, whatever is asked
  return csConversion;               // arrays and other kinds
}

// ---- References ----

TXLSCalculator::SheetSpan TXLSCalculator::sheet_span(int32_t sheet_index, const TXLSRangeItem& range) const {
  SheetSpan span{csOk, sheet_index, sheet_index};
  switch (range.RefKind) {
    case rkCell:
    case rkArea:
      break;
    case rkCell3d:
    case rkArea3d:
      if (extern_sheets_ == nullptr ||
          extern_sheets_->Resolve(range.ExternIndex, span.first, span.last) != 1) {
        span.status = csNoReference;
      }
      break;
    default:
      span.status = csBadNode;
      break;
  }
  return span;
}

int32_t TXLSCalculator::read_cell(int32_t sheet_index, int32_t row, int32_t col, Variant& out) {
  if (cell_value_ == nullptr) return csNoReference;
  return cell_value_(owner_, sheet_index, row, out, col);
}

// A reference in a single-value position (other than a single cell on the
// formula's own sheet, which eval_node reads itself) stands for one cell, as
// in spreadsheets: a cell, or the cell of a one-column area in the formula's
// row, of a one-row area in its column, of a larger area in both. An area
// that the formula's cell does not meet, and a span of several sheets, are
// #VALUE!.
int32_t TXLSCalculator::eval_reference(int32_t sheet_index, const TXLSSyntaxItem& node, Variant& out) {
  if (node.Range == nullptr) return csBadNode;
  const TXLSRangeItem& range = *node.Range;
  const SheetSpan span = sheet_span(sheet_index, range);
  if (span.status != csOk) return span.status;
  TXLSReference ref;
  ref.sheet1 = span.first;
  ref.sheet2 = span.last;
  ref.row1 = range.Row1;
  ref.row2 = range.Row2;
  ref.col1 = range.Col1;
  ref.col2 = range.Col2;
  return value_of_reference(ref, out);
}

int32_t TXLSCalculator::value_of_reference(const TXLSReference& ref, Variant& out) {
  if (ref.sheet1 != ref.sheet2) return csConversion;
  int32_t row = ref.row1;
  int32_t col = ref.col1;
  if (ref.row1 != ref.row2) {
    if (origin_row_ < ref.row1 || origin_row_ > ref.row2) return csConversion;
    row = origin_row_;
  }
  if (ref.col1 != ref.col2) {
    if (origin_col_ < ref.col1 || origin_col_ > ref.col2) return csConversion;
    col = origin_col_;
  }
  return read_cell(ref.sheet1, row, col, out);
}

const TXLSSyntaxItem* TXLSCalculator::name_tree(int32_t sheet_index, const TXLSSyntaxItem& node) const {
  const TXLSNames& names = parser_->Names();
  int32_t index = node.Code;
  if (index == kExternalName) return nullptr;  // another workbook's: out of reach
  if (index == 0) index = names.Find(node.Text, sheet_index);
  const TXLSDefinedName* name = names.At(index);
  return name != nullptr ? name->tree.get() : nullptr;
}

const TXLSSyntaxItem* TXLSCalculator::look_through(int32_t sheet_index, const TXLSSyntaxItem* node) const {
  // A name may stand for another name: a few steps, then the chain counts
  // as going nowhere (a name that stands for itself).
  for (int32_t hops = 0; node != nullptr && hops < kMaxNameHops; ++hops) {
    if (node->Kind == nkParen) {
      node = node->Item(1);
    } else if (node->Kind == nkName) {
      const TXLSSyntaxItem* tree = name_tree(sheet_index, *node);
      if (tree == nullptr) return node;
      node = tree;
    } else {
      return node;
    }
  }
  return node;
}

int32_t TXLSCalculator::eval_as_reference(int32_t sheet_index, const TXLSSyntaxItem* node, TXLSReference& ref,
                                          Variant& error) {
  node = look_through(sheet_index, node);
  if (node == nullptr) return csBadNode;
  if (node->Kind == nkReference) {
    if (node->Range == nullptr) return csBadNode;
    const TXLSRangeItem& range = *node->Range;
    const SheetSpan span = sheet_span(sheet_index, range);
    if (span.status != csOk) return span.status;
    ref.sheet1 = span.first;
    ref.sheet2 = span.last;
    ref.row1 = range.Row1;
    ref.row2 = range.Row2;
    ref.col1 = range.Col1;
    ref.col2 = range.Col2;
    // A reference moved off the sheet (a shifted copy) names no cells.
    if (ref.row1 < 0 || ref.col1 < 0 || ref.row2 > MaxRow || ref.col2 > MaxCol) return csNoReference;
    return csOk;
  }
  if (node->Kind == nkRange) {
    // The area from the top-left corner of both to the bottom-right one, on
    // the one sheet they share.
    TXLSReference second;
    int32_t status = eval_as_reference(sheet_index, node->Item(1), ref, error);
    if (status != csOk || is_error(error)) return status;
    status = eval_as_reference(sheet_index, node->Item(2), second, error);
    if (status != csOk || is_error(error)) return status;
    if (ref.sheet1 != second.sheet1 || ref.sheet2 != second.sheet2) return csConversion;
    const TXLSReference first = ref;
    ref.row1 = std::min({first.row1, first.row2, second.row1, second.row2});
    ref.row2 = std::max({first.row1, first.row2, second.row1, second.row2});
    ref.col1 = std::min({first.col1, first.col2, second.col1, second.col2});
    ref.col2 = std::max({first.col1, first.col2, second.col1, second.col2});
    return csOk;
  }
  if (node->Kind == nkFunction) {
    if (node_depth_ >= kMaxNodeDepth) return csTooDeep;
    ++node_depth_;
    bool is_ref = false;
    const int32_t status = call_function(sheet_index, *node, error, &ref, is_ref);
    --node_depth_;
    if (status != csOk) return status;
    if (is_ref) return csOk;
    return is_error(error) ? csOk : csConversion;  // a value where a reference belongs
  }
  // Anything else is a value; an error value among them is that error.
  const int32_t status = eval_node(sheet_index, node, rtAsIs, error);
  if (status != csOk) return status;
  return is_error(error) ? csOk : csConversion;
}

// A range in a single-value position: its value as a reference written in
// the formula would give it.
[[gnu::noinline]] int32_t TXLSCalculator::eval_range_value(int32_t sheet_index, const TXLSSyntaxItem& node,
                                                           Variant& out) {
  TXLSReference ref;
  Variant error;
  const int32_t status = eval_as_reference(sheet_index, &node, ref, error);
  if (status != csOk) return status;
  if (is_error(error)) {
    out = std::move(error);
    return csOk;
  }
  return value_of_reference(ref, out);
}

// ---- Operators ----

// Out of line: the temporaries of the constants stay off eval_node's frame.
[[gnu::noinline]] int32_t TXLSCalculator::eval_constant(const TXLSSyntaxItem& node, Variant& out) {
  switch (node.Kind) {
    case nkNumber:
      out = Variant::Double(node.Number);
      break;
    case nkError:
      out = Variant::Error(node.Code);
      break;
    case nkMissing:
      out = Variant();
      break;
    default:
      out = Variant::WideShared(node.SharedTextOf());
      break;
  }
  return csOk;
}

// The right operand of a two-operand node whose left operand is in `out`,
// then the operation; an error on the right is the result.
[[gnu::noinline]] int32_t TXLSCalculator::eval_right(int32_t sheet_index, const TXLSSyntaxItem& node,
                                                     Variant& out) {
  // A comparison takes both sides as they come (left_operand_type).
  const int32_t requested = left_operand_type(node.Kind);
  OperandScope scope(*this);
  Variant& right = scope.Push();
  const int32_t status = eval_node(sheet_index, node.Item(2), requested, right);
  if (status != csOk) return status;
  if (is_error(right)) {
    out = std::move(right);
    return csOk;
  }
  return apply_binary(node.Kind, out, right);
}

// ---- Functions ----

namespace {

// The handler of a call, or null with `status` set: an unknown function, or
// an argument count the function does not take (#VALUE!).
const TXLSFunctionDef* callable(const TXLSFunctionTable& functions, const TXLSSyntaxItem& node,
                                int32_t& status) {
  const TXLSFunctionDef* def = functions.Find(node.Code);
  if (def == nullptr) {
    status = csNotImplemented;
    return nullptr;
  }
  if (node.Count() < def->min_args || node.Count() > def->max_args) {
    status = csConversion;
    return nullptr;
  }
  return def;
}

// A double result that is no finite number is #NUM!.
bool not_finite(const Variant& out) {
  return (out.Type() == varDouble || out.Type() == varDate) && !std::isfinite(out.AsDouble());
}

}  // namespace

// A call in a single-value position. It keeps no reference of its own: one
// that the handler returns is read from the call's arguments, so that the
// frames on the way into a handler (which lie under every cell it reads) are
// as small as they can be.
[[gnu::noinline]] int32_t TXLSCalculator::eval_function(int32_t sheet_index, const TXLSSyntaxItem& node,
                                                        Variant& out) {
  int32_t status = csOk;
  const TXLSFunctionDef* def = callable(functions_, node, status);
  if (def == nullptr) return status;
  if (def->flags & ffVolatile) volatile_ = true;
  TXLSCallArgs args(*this, sheet_index, node);
  out = def->handler(args);
  if (args.Status() != csOk) return args.Status();
  // A function that returns a reference, where a value belongs.
  if (args.HasResultReference()) return value_of_reference(args.ResultReference(), out);
  return not_finite(out) ? csNumber : csOk;
}

[[gnu::noinline]] int32_t TXLSCalculator::call_function(int32_t sheet_index, const TXLSSyntaxItem& node,
                                                        Variant& out, TXLSReference* ref, bool& is_ref) {
  is_ref = false;
  int32_t status = csOk;
  const TXLSFunctionDef* def = callable(functions_, node, status);
  if (def == nullptr) return status;
  if (def->flags & ffVolatile) volatile_ = true;
  TXLSCallArgs args(*this, sheet_index, node);
  out = def->handler(args);
  if (args.Status() != csOk) return args.Status();
  if (args.HasResultReference()) {
    if (ref == nullptr) return csConversion;
    *ref = args.ResultReference();
    is_ref = true;
    return csOk;
  }
  return not_finite(out) ? csNumber : csOk;
}

bool TXLSCalculator::ReferenceOfText(std::u16string_view text, int32_t sheet_index, TXLSReference& out) {
  std::unique_ptr<TXLSSyntaxItem> root = parser_->ParseText(text);
  if (!root || root->Kind != nkReference) return false;
  Variant error;
  return eval_as_reference(sheet_index, root.get(), out, error) == csOk && !is_error(error);
}

// ---- The arguments of a call ----

int32_t TXLSCallArgs::Row() const { return calc_.origin_row_; }
int32_t TXLSCallArgs::Col() const { return calc_.origin_col_; }
bool TXLSCallArgs::Date1904() const { return calc_.date_1904_; }
void TXLSCallArgs::SetVolatile() { calc_.volatile_ = true; }

Variant TXLSCallArgs::Value(int32_t i) {
  Variant v;
  if (status_ != csOk || Missing(i)) return v;
  const int32_t status = calc_.eval_node(sheet_, Node(i), rtAsIs, v);
  if (status != csOk) {
    SetStatus(status);
    return Variant();
  }
  return v;
}

bool TXLSCallArgs::Converted(int32_t i, int32_t required, Variant& v) {
  if (Failed() || Missing(i)) return false;
  const int32_t status = calc_.eval_node(sheet_, Node(i), required, v);
  if (status != csOk) {
    SetStatus(status);
    return false;
  }
  if (is_error(v)) {
    Fail(static_cast<int32_t>(v.AsInt64()));
    return false;
  }
  return true;
}

double TXLSCallArgs::Number(int32_t i) {
  Variant v;
  return Converted(i, rtNumber, v) ? v.AsDouble() : 0;
}

int32_t TXLSCallArgs::Integer(int32_t i) {
  const double x = Number(i);
  if (Failed()) return 0;
  if (!(x > -2147483648.0 && x < 2147483648.0)) {
    Fail(ecNum);
    return 0;
  }
  return static_cast<int32_t>(x);
}

std::u16string TXLSCallArgs::Text(int32_t i) {
  Variant v;
  if (!Converted(i, rtText, v)) return {};
  return v.TextAsWide();
}

std::u16string_view TXLSCallArgs::TextView(int32_t i, Variant& holder) {
  holder = Variant();
  if (!Converted(i, rtText, holder)) return {};
  // The engine's texts are wide; an 8-bit one is made wide first.
  if (holder.Type() == varString) holder = Variant::Wide(holder.TextAsWide());
  return holder.WideText();
}

bool TXLSCallArgs::Boolean(int32_t i) {
  Variant v;
  return Converted(i, rtBoolean, v) && v.AsBool();
}

bool TXLSCallArgs::IsReference(int32_t i) {
  const TXLSSyntaxItem* arg = calc_.look_through(sheet_, Node(i));
  if (arg == nullptr) return false;
  if (arg->Kind == nkReference) return true;
  // A function is called only while no failure is latched.
  const bool may_be_reference = arg->Kind == nkRange || (arg->Kind == nkFunction && status_ == csOk);
  if (!may_be_reference) return false;
  TXLSReference ref;
  Variant error;
  return calc_.eval_as_reference(sheet_, arg, ref, error) == csOk && !is_error(error);
}

TXLSArea TXLSCallArgs::Area(int32_t i) {
  TXLSReference ref;
  if (Failed()) return TXLSArea(this, ref);
  if (Missing(i)) {
    Fail(ecValue);
    return TXLSArea(this, ref);
  }
  Variant error;
  int32_t status = calc_.eval_as_reference(sheet_, Node(i), ref, error);
  if (status == csOk && is_error(error)) {
    Fail(static_cast<int32_t>(error.AsInt64()));
    return TXLSArea(this, TXLSReference());
  }
  if (status != csOk) {
    const int32_t code = error_of_status(status);
    if (code >= 0) {
      Fail(code);
    } else {
      SetStatus(status);
    }
    return TXLSArea(this, TXLSReference());
  }
  return TXLSArea(this, ref);
}

bool TXLSCallArgs::AreaOrValue(int32_t i, TXLSArea& area, Variant& value) {
  value = Variant();
  area = TXLSArea(this, TXLSReference());
  if (status_ != csOk || Missing(i)) return false;
  const TXLSSyntaxItem* arg = calc_.look_through(sheet_, Node(i));
  if (arg != nullptr && (arg->Kind == nkReference || arg->Kind == nkRange)) {
    area = Area(i);
    if (error_ == 0 || status_ != csOk) return true;
    value = Error();  // the reference names no sheet or cell (#REF!)
    error_ = 0;
    return false;
  }
  if (arg != nullptr && arg->Kind == nkFunction) {
    TXLSReference ref;
    bool is_ref = false;
    int32_t status = calc_.call_function(sheet_, *arg, value, &ref, is_ref);
    if (status == csOk && is_ref) {
      area = TXLSArea(this, ref);
      return true;
    }
    if (status != csOk) status = status_to_value(status, value);
    if (status != csOk) SetStatus(status);
    return false;
  }
  value = Value(i);
  return false;
}

Variant TXLSArea::Cell(int32_t r, int32_t c, int32_t s) const {
  Variant v;
  Read(r, c, s, v);
  return v;
}

// The cell source sets `out` whenever it succeeds, as for the cells that
// eval_node reads itself; only a failure needs it reset here.
void TXLSArea::Read(int32_t r, int32_t c, int32_t s, Variant& out) const {
  if (args_ == nullptr) {
    out = Variant();
    return;
  }
  const int32_t status = args_->Calculator().read_cell(ref_.sheet1 + s, ref_.row1 + r, ref_.col1 + c, out);
  if (status == csOk) return;
  const int32_t code = error_of_status(status);
  if (code >= 0) {
    out = Variant::Error(code);
    return;
  }
  args_->SetStatus(status);
  out = Variant();
}

// ---- The table ----

void TXLSFunctionTable::Add(const TXLSFunctionDef* defs, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t slot = slot_of(defs[i].number);
    if (slot < kSlots) defs_[slot] = defs[i];
  }
}

const TXLSFunctionTable& BuiltinFunctions() {
  static const TXLSFunctionTable table = [] {
    TXLSFunctionTable t;
    RegisterCoreFunctions(t);
    RegisterTextFunctions(t);
    RegisterMathFunctions(t);
    RegisterStatFunctions(t);
    RegisterLookupFunctions(t);
    RegisterInfoFunctions(t);
    RegisterDateFunctions(t);
    RegisterAddInFunctions(t);
    return t;
  }();
  return table;
}

}  // namespace xls
