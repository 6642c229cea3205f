// Compiled formulas: the expression tree a formula cell holds, the decoder
// that builds it from a BIFF parsed-formula token array, the built-in
// function table, the shifted copy and the text form.
//
// Trees are built only by the token decoder, the text parser and the shifted
// copy, and never change afterwards. Both builders refuse trees nested deeper
// than kMaxFormulaDepth, so the evaluator may walk a tree recursively; the
// walks of this unit (destruction, copy, text form) are iterative anyway, so
// no tree of any shape can exhaust the native stack here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xls/base/blob.h"
#include "xls/base/variant.h"
#include "xls/base/xlshash.h"

namespace xls {

class TXLSExternSheet;  // the workbook's sheet-span table (xlsextern.h)
class TXLSNames;        // the workbook's defined and external names (xlsnames.h)

// Deepest tree (in nodes from the root to a leaf) that the decoder and the
// text parser accept. Real formulas nest a few dozen levels; a token array of
// 65,535 bytes could nest 60,000, which a recursive evaluator cannot survive.
inline constexpr int32_t kMaxFormulaDepth = 1000;

// Node kinds. The numbers are part of the model (the evaluator dispatches on
// them and reports any other value as a missing node), so they are fixed.
enum NodeKind : int32_t {
  nkReference = 1,  // cell or area, `Range` set; no children
  nkNumber = 2,     // `Number`
  nkString = 3,     // `Text`
  nkError = 4,      // an error constant (#N/A, or #REF! for a reference to deleted cells); `Code` = its code
  nkParen = 5,      // ( child )
  nkMissing = 6,    // an omitted argument (=ROUND(A1;)); no children
  nkName = 7,       // a name; `Code` = its index in the names table, 0 for one known by `Text`
                    // only (text formulas), kExternalName for another workbook's or an add-in's
  nkMinus = 1000,   // -child
  nkPlus = 1001,    // +child
  nkMultiply = 1002,      // left * right
  nkDivide = 1003,        // left / right
  nkAdd = 1004,           // left + right
  nkSubtract = 1005,      // left - right
  nkConcat = 1006,        // left & right
  nkEqual = 1007,         // left = right
  nkNotEqual = 1008,      // left <> right
  nkGreater = 1009,       // left > right
  nkLess = 1010,          // left < right
  nkGreaterEqual = 1011,  // left >= right
  nkLessEqual = 1012,     // left <= right
  nkPower = 1013,         // left ^ right
  nkPercent = 1014,       // child %
  nkRange = 1015,         // left : right, the area that spans two references (A1:INDEX(...))
  nkFunction = 2000,      // `Code` = function number, `Text` = name; the arguments
};

// The `Code` of a name node for a name outside the workbook (ptgNameX).
inline constexpr int32_t kExternalName = -1;

// What a reference points at.
enum RefKind : int32_t {
  rkCell = 1,    // one cell on the formula's own sheet
  rkCell3d = 2,  // one cell on a span of sheets
  rkArea = 3,    // an area on the formula's own sheet
  rkArea3d = 4,  // an area on a span of sheets
};

// Argument classes of the function table: how a function's arguments are
// written as tokens.
enum ArgClass : int32_t {
  acReference = 0,
  acValue = 1,
  acArray = 2,
};

// The reference of a kind-1 node; rows and columns are 0-based. A single
// cell carries its corner twice, so every reference can be walked as an area.
// Coordinates are not bounded: a shifted copy may move them off the sheet,
// which the text form shows as "#REF!" and evaluation reports as a failure.
struct TXLSRangeItem {
  int32_t Row1 = 0;
  bool Row1Absolute = false;
  int32_t Row2 = 0;
  bool Row2Absolute = false;
  int32_t Col1 = 0;
  bool Col1Absolute = false;
  int32_t Col2 = 0;
  bool Col2Absolute = false;
  int32_t RefKind = rkCell;
  int32_t ExternIndex = 0;  // rkCell3d / rkArea3d: key in the ExternSheets table
};

// One node of the expression tree. A node owns its `Range` and its children;
// `Parent` is a back pointer to the node that owns this one (null for the
// root). Destruction is iterative, so even a degenerate chain of any length
// is freed without deep recursion.
class TXLSSyntaxItem {
 public:
  TXLSSyntaxItem() = default;
  explicit TXLSSyntaxItem(int32_t kind) : Kind(kind) {}
  TXLSSyntaxItem(const TXLSSyntaxItem&) = delete;
  TXLSSyntaxItem& operator=(const TXLSSyntaxItem&) = delete;
  ~TXLSSyntaxItem();

  int32_t Kind = 0;
  std::u16string Text;                   // nkString: the constant; nkFunction: the name (may be empty)
  double Number = 0;                     // nkNumber
  int32_t Code = 0;                      // nkFunction: function number; nkReference: the token byte
  std::unique_ptr<TXLSRangeItem> Range;  // nkReference only
  std::vector<std::unique_ptr<TXLSSyntaxItem>> Items;  // children, first operand first
  TXLSSyntaxItem* Parent = nullptr;                    // not owned

  // Number of children.
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // Child i counted from 1; null outside 1..Count().
  TXLSSyntaxItem* Item(int32_t i) const;
  // Appends a child and points its Parent here; returns the child.
  TXLSSyntaxItem* AddItem(std::unique_ptr<TXLSSyntaxItem> child);
  // `Text` as a shared text, made on first use and kept with the node, so
  // that a string constant evaluates without copying its characters; null
  // for the empty text. Text must not change once this has been asked for.
  const SharedText* SharedTextOf() const;

 private:
  mutable const SharedText* shared_text_ = nullptr;  // one reference held
};

// Nodes waiting for their operator while a token array is decoded. Each entry
// carries the depth of its subtree, so the decoder can refuse a tree that is
// too deep as it is built. Destroying the stack destroys what is left on it.
class TXLSSyntaxStack {
 public:
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  void Push(std::unique_ptr<TXLSSyntaxItem> item, int32_t depth = 1);
  // The top item, or null when the stack is empty; `depth` gets its depth.
  std::unique_ptr<TXLSSyntaxItem> Pop(int32_t* depth = nullptr);

 private:
  struct Entry {
    std::unique_ptr<TXLSSyntaxItem> item;
    int32_t depth;
  };
  std::vector<Entry> entries_;
};

// The content of a formula cell: the tree plus the evaluator's cache.
// Owned by exactly one cell.
class TXLSCompiledFormula {
 public:
  explicit TXLSCompiledFormula(std::unique_ptr<TXLSSyntaxItem> root) : Root(std::move(root)) {}

  // The result the file stored with the formula, kept in CachedValue until
  // the formula is first evaluated (CacheStamp is 0 meanwhile). A formula
  // read from a file gives it where the engine finds no value of its own,
  // as long as the workbook is as it was read (TXLSCalculator::
  // SetStoredResultStamp); formulas made from text have none.
  void SetStoredResult(Variant value) {
    CachedValue = std::move(value);
    CacheStamp = 0;
    HasStoredResult = true;
  }

  std::unique_ptr<TXLSSyntaxItem> Root;   // null for a formula known by its stored result only
  bool Busy = false;                      // being evaluated: a circular reference guard
  bool HasStoredResult = false;           // CachedValue holds the stored result
  Variant CachedValue = Variant::Null();  // last successful result, or the stored one
  int32_t CacheStamp = 0;                 // ChangeStamp of CachedValue; 0 = no cache

  // A deep copy (fresh cache, not busy) with every relative row moved by
  // `row_offset` and every relative column by `col_offset`.
  std::unique_ptr<TXLSCompiledFormula> CopyShifted(int32_t row_offset, int32_t col_offset) const;
};

// Deep copy of a tree with relative coordinates shifted (see CopyShifted);
// null for a null tree. Iterative.
std::unique_ptr<TXLSSyntaxItem> CopyTreeShifted(const TXLSSyntaxItem* root, int32_t row_offset,
                                                int32_t col_offset);

// Depth of a tree in nodes (a leaf is 1, null is 0). Iterative.
int32_t TreeDepth(const TXLSSyntaxItem* root);

// One entry of the built-in function table; the key is the name in upper
// case.
class THashFuncEntry : public THashEntry {
 public:
  int32_t Number = 0;    // BIFF function number
  int32_t ArgCount = 0;  // fixed argument count, -1 = variable
  int32_t ArgClass = acValue;
};

// The built-in function table: lookups by upper-case name and by number.
// Filled with the full table at construction.
class THashFunc : public THashOf<THashFuncEntry> {
 public:
  THashFunc();

  // Entry by name; callers upper-case the name first (ASCII letters only).
  using THashOf<THashFuncEntry>::Find;
  const THashFuncEntry* Find(std::string_view upper_name) const;
  // Entry by function number (number to name, then name to entry); null
  // when the number is not in the table.
  const THashFuncEntry* FindByNumber(int32_t number) const;
  // Name of a function number (8-bit); empty when not in the table.
  std::string FunctionName(int32_t number) const;
  // Fixed argument count of a number, -1 variable, -2 not in the table.
  int32_t ArgCountOf(int32_t number) const;
  // Decimal text of a function number -> its name.
  const THashString& NamesByNumber() const { return names_by_number_; }

 private:
  THashString names_by_number_;
};

// The formula object: function table, token decoder, text parser entry and
// text form. The calculator owns one.
// A cell's 0-based position.
struct TXLSCellPosition {
  int32_t row = 0;
  int32_t col = 0;
};

class TXLSFormula {
 public:
  TXLSFormula();
  ~TXLSFormula();

  THashFunc& Functions() { return *functions_; }
  const THashFunc& Functions() const { return *functions_; }
  // The workbook's names, which the reader fills before it decodes any
  // cell formula and which the workbook empties before a load.
  TXLSNames& Names() { return *names_; }
  const TXLSNames& Names() const { return *names_; }

  // The workbook's sheet-span table; not owned, must outlive this object.
  // Null: every 3-D reference of a BIFF8 array fails, BIFF5/BIFF7 spans get
  // key -1.
  TXLSExternSheet* ExternSheets = nullptr;
  // What 8-bit strings of BIFF5/BIFF7 tokens are decoded with (the file's
  // code page); not owned. Null: Windows-1252.
  const TXLSCodePage* TextCodePage = nullptr;
  // 1 = BIFF5/BIFF7 token sizes when writing; decoding ignores it.
  int32_t FileFormat = 0;

  // Decodes the token array whose 16-bit length field stands at `offset` in
  // `body` (the tokens follow it). `version` is the BOF version word; 0x0600
  // and above read BIFF8 layouts. Returns the tree, or null when the array is
  // rejected (an unsupported token, a malformed or truncated token, a stack
  // that does not end with exactly one node, or a tree deeper than
  // kMaxFormulaDepth). Never reads outside `body`. BIFF5/BIFF7 3-D
  // references register their sheet span in ExternSheets.
  //
  // With `base` (the tokens of a shared formula, decoded for one of its
  // cells), the relative parts of ptgRefN, ptgAreaN, ptgRef3d and ptgArea3d
  // are offsets from that cell (BIFF8: 16-bit rows, 8-bit signed columns;
  // BIFF5/BIFF7: 14-bit rows), taken modulo the sheet's size; without it
  // every coordinate is read as it stands.
  std::unique_ptr<TXLSSyntaxItem> DecodeTokens(const TXLSBlob& body, size_t offset, uint16_t version,
                                               const TXLSCellPosition* base = nullptr);

  // The same for the formula of a defined name (NAME), whose references
  // stand for themselves: a reference-class reference at the root is not
  // taken as SUM of it.
  std::unique_ptr<TXLSSyntaxItem> DecodeNameTokens(const TXLSBlob& body, size_t offset, uint16_t version);

  // Parses formula text (without the leading "="); null on any failure.
  // Strings and quoted sheet names may hold any characters. Defined with
  // the lexer and syntax builder in formula_parse.cpp.
  std::unique_ptr<TXLSSyntaxItem> ParseText(std::u16string_view text);

  // "=" and the text form of the tree; empty when any node cannot be
  // rendered. Strings and sheet names keep every character.
  std::u16string FormulaText(const TXLSCompiledFormula& formula) const;
  // The text form of a tree without the "="; empty when any node cannot be
  // rendered (including a null tree).
  std::u16string TreeText(const TXLSSyntaxItem* root) const;

 private:
  std::unique_ptr<THashFunc> functions_;
  std::unique_ptr<TXLSNames> names_;
};

// The characters of a ptgStr token whose count byte stands at `at` in
// `body`, as wide text; on success `at` moves past them. Every string
// constant of a token array is decoded here: BIFF8 characters as they are,
// the 8-bit strings of BIFF5/BIFF7 through `code_page` (null: Windows-1252).
bool DecodeStringToken(const TXLSBlob& body, size_t& at, bool biff8, const TXLSCodePage* code_page,
                       std::u16string& text);

// A1 text of a column (0 = "A", 255 = "IV"); empty outside 0..255.
std::string ColumnLetters(int32_t col);
// The name of a token byte for dumps ("ptgAdd", "ptgRefV", ...); "ptg?" and
// the byte in hexadecimal for a byte that names no token.
std::string TokenName(uint8_t token);

}  // namespace xls
