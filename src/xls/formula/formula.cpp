// Expression trees, the token decoder, the shifted copy and the text form.
#include "xls/formula/formula.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "xls/base/text.h"
#include "xls/base/xlslimits.h"
#include "xls/formula/xlsextern.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsnames.h"

namespace xls {

// ---------------------------------------------------------------------------
// Tree nodes

TXLSSyntaxItem::~TXLSSyntaxItem() {
  if (shared_text_ != nullptr) shared_text_->Release();
  // Take the subtree apart one node at a time: each node handed to `pending`
  // gives up its children first, so its own destructor finds none and the
  // native stack never grows with the depth of the tree.
  if (Items.empty()) return;
  std::vector<std::unique_ptr<TXLSSyntaxItem>> pending = std::move(Items);
  Items.clear();
  while (!pending.empty()) {
    std::unique_ptr<TXLSSyntaxItem> node = std::move(pending.back());
    pending.pop_back();
    if (!node) continue;
    for (auto& child : node->Items) pending.push_back(std::move(child));
    node->Items.clear();
  }
}

const SharedText* TXLSSyntaxItem::SharedTextOf() const {
  if (shared_text_ == nullptr && !Text.empty()) shared_text_ = SharedText::Make(Text);
  return shared_text_;
}

TXLSSyntaxItem* TXLSSyntaxItem::Item(int32_t i) const {
  if (i < 1 || i > Count()) return nullptr;
  return Items[static_cast<size_t>(i - 1)].get();
}

TXLSSyntaxItem* TXLSSyntaxItem::AddItem(std::unique_ptr<TXLSSyntaxItem> child) {
  if (child) child->Parent = this;
  Items.push_back(std::move(child));
  return Items.back().get();
}

void TXLSSyntaxStack::Push(std::unique_ptr<TXLSSyntaxItem> item, int32_t depth) {
  entries_.push_back(Entry{std::move(item), depth});
}

std::unique_ptr<TXLSSyntaxItem> TXLSSyntaxStack::Pop(int32_t* depth) {
  if (entries_.empty()) {
    if (depth) *depth = 0;
    return nullptr;
  }
  Entry top = std::move(entries_.back());
  entries_.pop_back();
  if (depth) *depth = top.depth;
  return std::move(top.item);
}

int32_t TreeDepth(const TXLSSyntaxItem* root) {
  if (!root) return 0;
  int32_t deepest = 0;
  std::vector<std::pair<const TXLSSyntaxItem*, int32_t>> pending{{root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const auto& child : node->Items)
      if (child) pending.emplace_back(child.get(), depth + 1);
  }
  return deepest;
}

// ---------------------------------------------------------------------------
// Shifted copy

namespace {

// Coordinates are not bounded, so an offset may push one past the 32-bit
// range; it saturates instead of wrapping (it is off the sheet either way).
int32_t shifted(int32_t value, bool absolute, int32_t offset) {
  if (absolute) return value;
  const int64_t moved = int64_t{value} + offset;
  return static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
}

// Puts a pair of corner coordinates in order; each absolute flag stays with
// its coordinate.
void order_corners(int32_t& a, bool& a_absolute, int32_t& b, bool& b_absolute) {
  if (b >= a) return;
  std::swap(a, b);
  std::swap(a_absolute, b_absolute);
}

TXLSRangeItem shifted_range(const TXLSRangeItem& src, int32_t row_offset, int32_t col_offset) {
  TXLSRangeItem r = src;
  r.Row1 = shifted(src.Row1, src.Row1Absolute, row_offset);
  r.Row2 = shifted(src.Row2, src.Row2Absolute, row_offset);
  r.Col1 = shifted(src.Col1, src.Col1Absolute, col_offset);
  r.Col2 = shifted(src.Col2, src.Col2Absolute, col_offset);
  if (r.RefKind == rkCell || r.RefKind == rkCell3d) {
    r.Row2 = r.Row1;
    r.Row2Absolute = r.Row1Absolute;
    r.Col2 = r.Col1;
    r.Col2Absolute = r.Col1Absolute;
  }
  order_corners(r.Row1, r.Row1Absolute, r.Row2, r.Row2Absolute);
  order_corners(r.Col1, r.Col1Absolute, r.Col2, r.Col2Absolute);
  return r;
}

std::unique_ptr<TXLSSyntaxItem> copy_node(const TXLSSyntaxItem& src, int32_t row_offset, int32_t col_offset) {
  auto node = std::make_unique<TXLSSyntaxItem>(src.Kind);
  node->Text = src.Text;
  node->Number = src.Number;
  node->Code = src.Code;
  if (src.Range)
    node->Range = std::make_unique<TXLSRangeItem>(shifted_range(*src.Range, row_offset, col_offset));
  return node;
}

}  // namespace

std::unique_ptr<TXLSSyntaxItem> CopyTreeShifted(const TXLSSyntaxItem* root, int32_t row_offset,
                                                int32_t col_offset) {
  if (!root) return nullptr;
  auto copy = copy_node(*root, row_offset, col_offset);
  std::vector<std::pair<const TXLSSyntaxItem*, TXLSSyntaxItem*>> pending{{root, copy.get()}};
  while (!pending.empty()) {
    auto [src, dst] = pending.back();
    pending.pop_back();
    dst->Items.reserve(src->Items.size());
    for (const auto& child : src->Items) {
      if (!child) {
        dst->Items.emplace_back();
        continue;
      }
      TXLSSyntaxItem* child_copy = dst->AddItem(copy_node(*child, row_offset, col_offset));
      pending.emplace_back(child.get(), child_copy);
    }
  }
  return copy;
}

std::unique_ptr<TXLSCompiledFormula> TXLSCompiledFormula::CopyShifted(int32_t row_offset,
                                                                      int32_t col_offset) const {
  return std::make_unique<TXLSCompiledFormula>(CopyTreeShifted(Root.get(), row_offset, col_offset));
}

// ---------------------------------------------------------------------------
// Token table

namespace {

// How a token is read and what it builds.
enum TokenFamily : uint8_t {
  tfReject,   // not supported: the whole array is rejected
  tfBinary,   // two operands -> one node
  tfUnary,    // one operand -> one node
  tfStr,      // string constant
  tfAttr,     // attribute: builds nothing, but the sum bit makes SUM of the operand on top
  tfErr,      // error constant
  tfMissArg,  // omitted argument
  tfRefErr,   // reference to deleted cells: #REF!, its bytes skipped (the size by version)
  tfName,     // defined name
  tfNameX,    // external name: an add-in function's, or another workbook's name
  tfMem,      // the head of a reference subexpression, whose tokens follow: read through
  tfInt,      // unsigned 16-bit constant
  tfNum,      // double constant
  tfBool,     // TRUE or FALSE constant, read as the function TRUE() or FALSE()
  tfFunc,     // function with the table's fixed argument count
  tfFuncVar,  // function with the count in the token
  tfRef,      // cell (also the ...N form, read alike)
  tfArea,     // area (also the ...N form)
  tfRef3d,    // cell on a sheet span
  tfArea3d,   // area on a sheet span
};

struct TokenDef {
  const char* name;
  TokenFamily family;
  int32_t kind;  // node kind for operators
};

// Tokens 0x00..0x1F, which have no class bits.
// clang-format off
constexpr TokenDef kBaseTokens[32] = {
    /* 0x00 */ {nullptr,       tfReject, 0},
    /* 0x01 */ {"ptgExp",      tfReject, 0},              // part of a shared or array formula
    /* 0x02 */ {"ptgTbl",      tfReject, 0},              // part of a data table
    /* 0x03 */ {"ptgAdd",      tfBinary, nkAdd},
    /* 0x04 */ {"ptgSub",      tfBinary, nkSubtract},
    /* 0x05 */ {"ptgMul",      tfBinary, nkMultiply},
    /* 0x06 */ {"ptgDiv",      tfBinary, nkDivide},
    /* 0x07 */ {"ptgPower",    tfBinary, nkPower},
    /* 0x08 */ {"ptgConcat",   tfBinary, nkConcat},
    /* 0x09 */ {"ptgLT",       tfBinary, nkLess},
    /* 0x0A */ {"ptgLE",       tfBinary, nkLessEqual},
    /* 0x0B */ {"ptgEQ",       tfBinary, nkEqual},
    /* 0x0C */ {"ptgGE",       tfBinary, nkGreaterEqual},
    /* 0x0D */ {"ptgGT",       tfBinary, nkGreater},
    /* 0x0E */ {"ptgNE",       tfBinary, nkNotEqual},
    /* 0x0F */ {"ptgIsect",    tfReject, 0},              // intersection operator
    /* 0x10 */ {"ptgUnion",    tfReject, 0},              // union operator
    /* 0x11 */ {"ptgRange",    tfBinary, nkRange},        // range operator
    /* 0x12 */ {"ptgUplus",    tfUnary,  nkPlus},
    /* 0x13 */ {"ptgUminus",   tfUnary,  nkMinus},
    /* 0x14 */ {"ptgPercent",  tfUnary,  nkPercent},
    /* 0x15 */ {"ptgParen",    tfUnary,  nkParen},
    /* 0x16 */ {"ptgMissArg",  tfMissArg, nkMissing},     // omitted argument
    /* 0x17 */ {"ptgStr",      tfStr,    nkString},
    /* 0x18 */ {"ptgExtend",   tfReject, 0},
    /* 0x19 */ {"ptgAttr",     tfAttr,   0},              // sum, if, choose, skip, spaces
    /* 0x1A */ {"ptgSheet",    tfReject, 0},
    /* 0x1B */ {"ptgEndSheet", tfReject, 0},
    /* 0x1C */ {"ptgErr",      tfErr,    nkError},        // error constant
    /* 0x1D */ {"ptgBool",     tfBool,   0},              // TRUE / FALSE constant
    /* 0x1E */ {"ptgInt",      tfInt,    nkNumber},
    /* 0x1F */ {"ptgNum",      tfNum,    nkNumber},
};

// Classed tokens 0x20..0x7F by their low five bits; the class bits (0x20
// reference, 0x40 value, 0x60 array) do not change how a token is read.
constexpr TokenDef kClassTokens[32] = {
    /* 0x00 */ {"ptgArray",     tfReject,  0},            // array constant
    /* 0x01 */ {"ptgFunc",      tfFunc,    nkFunction},
    /* 0x02 */ {"ptgFuncVar",   tfFuncVar, nkFunction},
    /* 0x03 */ {"ptgName",      tfName,    nkName},       // defined name
    /* 0x04 */ {"ptgRef",       tfRef,     nkReference},
    /* 0x05 */ {"ptgArea",      tfArea,    nkReference},
    /* 0x06 */ {"ptgMemArea",   tfMem,     6},
    /* 0x07 */ {"ptgMemErr",    tfMem,     6},
    /* 0x08 */ {"ptgMemNoMem",  tfMem,     6},
    /* 0x09 */ {"ptgMemFunc",   tfMem,     2},
    /* 0x0A */ {"ptgRefErr",    tfRefErr,  0},            // reference to a deleted cell
    /* 0x0B */ {"ptgAreaErr",   tfRefErr,  1},
    /* 0x0C */ {"ptgRefN",      tfRef,     nkReference},
    /* 0x0D */ {"ptgAreaN",     tfArea,    nkReference},
    /* 0x0E */ {"ptgMemAreaN",  tfMem,     2},
    /* 0x0F */ {"ptgMemNoMemN", tfMem,     2},
    /* 0x10 */ {nullptr,        tfReject,  0},
    /* 0x11 */ {nullptr,        tfReject,  0},
    /* 0x12 */ {nullptr,        tfReject,  0},
    /* 0x13 */ {nullptr,        tfReject,  0},
    /* 0x14 */ {nullptr,        tfReject,  0},
    /* 0x15 */ {nullptr,        tfReject,  0},
    /* 0x16 */ {nullptr,        tfReject,  0},
    /* 0x17 */ {nullptr,        tfReject,  0},
    /* 0x18 */ {nullptr,        tfReject,  0},
    /* 0x19 */ {"ptgNameX",     tfNameX,   nkName},       // external or add-in name
    /* 0x1A */ {"ptgRef3d",     tfRef3d,   nkReference},
    /* 0x1B */ {"ptgArea3d",    tfArea3d,  nkReference},
    /* 0x1C */ {"ptgRefErr3d",  tfRefErr,  2},
    /* 0x1D */ {"ptgAreaErr3d", tfRefErr,  3},
    /* 0x1E */ {nullptr,        tfReject,  0},
    /* 0x1F */ {nullptr,        tfReject,  0},
};
// clang-format on

const TokenDef& token_def(uint8_t token) {
  static constexpr TokenDef kUnknown{nullptr, tfReject, 0};
  if (token < 0x20) return kBaseTokens[token];
  if (token < 0x80) return kClassTokens[token & 0x1F];
  return kUnknown;
}

// Reference-class references at the root stand for SUM over them: the file
// writes SUM of a single area as the area followed by an attribute token.
bool is_reference_class_ref(int32_t code) {
  switch (code) {
    case 0x24:
    case 0x25:
    case 0x2C:
    case 0x2D:
    case 0x3A:
    case 0x3B:
      return true;
    default:
      return false;
  }
}

constexpr uint8_t kAttrChoose = 0x04;
constexpr uint8_t kAttrSum = 0x10;
constexpr int32_t kSumNumber = 4;
constexpr int32_t kTrueNumber = 34;
constexpr int32_t kFalseNumber = 35;

}  // namespace

bool DecodeStringToken(const TXLSBlob& body, size_t& at, bool biff8, const TXLSCodePage* code_page,
                       std::u16string& text) {
  // BIFF8 marks 16-bit characters in an option byte; BIFF5/BIFF7 strings
  // are 8-bit, read through the workbook's code page.
  return body.ReadShortString(at, false, biff8, text, code_page);
}

namespace {

// Decodes one token array. Failure at any point leaves the partial nodes on
// the stack, which destroys them.
class TokenDecoder {
 public:
  TokenDecoder(const TXLSBlob& body, uint16_t version, const THashFunc& functions,
               TXLSExternSheet* extern_sheets, const TXLSNames* names, const TXLSCodePage* code_page,
               const TXLSCellPosition* base)
      : body_(body),
        reader_(body.Reader()),
        biff8_(version >= 0x0600),
        functions_(functions),
        extern_sheets_(extern_sheets),
        names_(names),
        code_page_(code_page),
        base_(base) {}

  // The formula of a defined name stands for what it names: a reference at
  // its root is that reference, not a cell formula's SUM of it.
  bool name_formula = false;

  std::unique_ptr<TXLSSyntaxItem> run(size_t offset) {
    uint16_t length = 0;
    if (!body_.ReadU16(offset, length) || length == 0) return nullptr;
    if (!reader_.Seek(offset + 2)) return nullptr;
    const size_t end = offset + 2 + length;
    while (reader_.Position() < end) {
      uint8_t token = 0;
      if (!reader_.U8(token) || !read_token(token)) return nullptr;
    }
    if (stack_.Count() != 1) return nullptr;
    std::unique_ptr<TXLSSyntaxItem> root = stack_.Pop();
    if (!name_formula && root->Kind == nkReference && is_reference_class_ref(root->Code)) {
      auto sum = std::make_unique<TXLSSyntaxItem>(nkFunction);
      sum->Code = kSumNumber;
      sum->Text = u"SUM";
      sum->AddItem(std::move(root));
      root = std::move(sum);
    }
    return root;
  }

 private:
  bool read_token(uint8_t token) {
    const TokenDef& def = token_def(token);
    switch (def.family) {
      case tfBinary:
        return read_operator(def.kind, 2);
      case tfUnary:
        return read_operator(def.kind, 1);
      case tfStr:
        return read_string();
      case tfAttr:
        return read_attribute();
      case tfErr:
        return read_error();
      case tfMissArg:
        stack_.Push(std::make_unique<TXLSSyntaxItem>(nkMissing));
        return true;
      case tfRefErr:
        return read_reference_error(def.kind);
      case tfName:
        return read_name();
      case tfNameX:
        return read_name_x();
      case tfMem:
        // A cache of what the subexpression after it gives, or its length:
        // the subexpression's own tokens build the node.
        return reader_.Skip(static_cast<size_t>(def.kind));
      case tfInt:
        return read_int();
      case tfNum:
        return read_num();
      case tfBool:
        return read_bool();
      case tfFunc:
        return read_func();
      case tfFuncVar:
        return read_func_var();
      case tfRef:
        return read_reference(token, false, false);
      case tfArea:
        return read_reference(token, true, false);
      case tfRef3d:
        return read_reference(token, false, true);
      case tfArea3d:
        return read_reference(token, true, true);
      case tfReject:
        return false;
    }
    return false;
  }

  // Pops `count` operands (the last popped becomes child 1) into `node` and
  // pushes it; fails when operands are missing or the tree gets too deep.
  bool build(std::unique_ptr<TXLSSyntaxItem> node, int32_t count) {
    if (stack_.Count() < count) return false;
    std::vector<std::unique_ptr<TXLSSyntaxItem>> operands(static_cast<size_t>(count));
    int32_t depth = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
      int32_t child_depth = 0;
      operands[static_cast<size_t>(i)] = stack_.Pop(&child_depth);
      depth = std::max(depth, child_depth);
    }
    for (auto& operand : operands) node->AddItem(std::move(operand));
    if (depth + 1 > kMaxFormulaDepth) return false;
    stack_.Push(std::move(node), depth + 1);
    return true;
  }

  bool read_operator(int32_t kind, int32_t operands) {
    return build(std::make_unique<TXLSSyntaxItem>(kind), operands);
  }

  bool read_string() {
    size_t at = reader_.Position();
    auto node = std::make_unique<TXLSSyntaxItem>(nkString);
    if (!DecodeStringToken(body_, at, biff8_, code_page_, node->Text)) return false;
    stack_.Push(std::move(node));
    return reader_.Seek(at);
  }

  // Attributes steer the spreadsheet's own evaluation (jumps, spaces) and
  // build nothing, except the sum bit: SUM of one argument is written as
  // the argument followed by it, wherever the call stands (=C5/SUM(C5:C12)).
  bool read_attribute() {
    uint8_t bits = 0;
    uint16_t data = 0;
    if (!reader_.U8(bits) || !reader_.U16(data)) return false;
    if (bits & kAttrChoose) return reader_.Skip((size_t{data} + 1) * 2);
    if (bits & kAttrSum) {
      auto sum = std::make_unique<TXLSSyntaxItem>(nkFunction);
      sum->Code = kSumNumber;
      sum->Text = u"SUM";
      return build(std::move(sum), 1);
    }
    return true;
  }

  bool read_error() {
    uint8_t code = 0;
    if (!reader_.U8(code)) return false;
    if (ErrorValueText(code).empty()) return false;  // no program writes another code
    auto node = std::make_unique<TXLSSyntaxItem>(nkError);
    node->Code = code;
    stack_.Push(std::move(node));
    return true;
  }

  // A reference to deleted cells is the error value #REF!; its coordinates
  // mean nothing any more. `form`: 0 cell, 1 area, 2 cell on sheets, 3
  // area on sheets.
  bool read_reference_error(int32_t form) {
    static constexpr size_t kBiff8[] = {4, 8, 6, 10};
    static constexpr size_t kBiff5[] = {3, 6, 17, 20};
    if (!reader_.Skip(biff8_ ? kBiff8[form] : kBiff5[form])) return false;
    auto node = std::make_unique<TXLSSyntaxItem>(nkError);
    node->Code = ecRef;
    stack_.Push(std::move(node));
    return true;
  }

  // A defined name by its 1-based position among the NAME records; the
  // workbook looks it up when the formula is evaluated or shown.
  bool read_name() {
    uint16_t index = 0;
    if (!reader_.U16(index) || !reader_.Skip(biff8_ ? 2 : 12)) return false;
    auto node = std::make_unique<TXLSSyntaxItem>(nkName);
    node->Code = index;
    stack_.Push(std::move(node));
    return true;
  }

  // An external name: the name of an add-in function, which the function
  // call after its arguments takes as its own (read_func_var), or a name of
  // another workbook, which this engine cannot reach (#NAME? when
  // evaluated). The node carries the name's text and Code -1.
  bool read_name_x() {
    std::u16string_view name;
    if (biff8_) {
      uint16_t entry = 0, index = 0;
      if (!reader_.U16(entry) || !reader_.U16(index) || !reader_.Skip(2)) return false;
      if (names_ != nullptr) name = names_->ExternName(entry, index);
    } else {
      int16_t position = 0;
      uint16_t index = 0;
      if (!reader_.I16(position) || !reader_.Skip(8) || !reader_.U16(index) || !reader_.Skip(12))
        return false;
      // A negative position counts the EXTERNSHEET records from 1.
      const int32_t book = position < 0 ? -position - 1 : position - 1;
      if (names_ != nullptr) name = names_->ExternNameOfBook(book, index);
    }
    auto node = std::make_unique<TXLSSyntaxItem>(nkName);
    node->Code = kExternalName;
    node->Text = name;
    stack_.Push(std::move(node));
    return true;
  }

  bool push_number(double value) {
    auto node = std::make_unique<TXLSSyntaxItem>(nkNumber);
    node->Number = value;
    stack_.Push(std::move(node));
    return true;
  }
  // Spreadsheets write the constants TRUE and FALSE (and often the
  // functions TRUE() and FALSE()) as ptgBool: the same value as the
  // function without arguments, which is also how the text form shows it.
  bool read_bool() {
    uint8_t value = 0;
    if (!reader_.U8(value)) return false;
    stack_.Push(function_node(value != 0 ? kTrueNumber : kFalseNumber));
    return true;
  }
  bool read_int() {
    uint16_t value = 0;
    return reader_.U16(value) && push_number(value);
  }
  bool read_num() {
    double value = 0;
    return reader_.F64(value) && push_number(value);
  }

  std::unique_ptr<TXLSSyntaxItem> function_node(int32_t number) {
    auto node = std::make_unique<TXLSSyntaxItem>(nkFunction);
    node->Code = number;
    node->Text = AnsiToWide(functions_.FunctionName(number));
    return node;
  }

  // The function number is 16 bits in every version: BIFF5/BIFF7 files
  // store it in the same width as BIFF8.
  bool read_func() {
    uint16_t number = 0;
    if (!reader_.U16(number)) return false;
    const int32_t count = functions_.ArgCountOf(number);
    if (count < 0) return false;  // unknown, or a variable count without one in the token
    return build(function_node(number), count);
  }

  bool read_func_var() {
    uint8_t count = 0;
    uint16_t number = 0;
    if (!reader_.U8(count) || !reader_.U16(number)) return false;
    if (number == kNamedCallNumber && count >= 1) return read_named_call(count);
    return build(function_node(number), count);
  }

  // The name a call goes through: an external name's text, or a defined
  // name's, where newer functions are written with the prefix "_xlfn."
  // before their own name (and a formula of #NAME?, for programs that do
  // not know them).
  std::u16string call_name(const TXLSSyntaxItem& name, bool& prefixed) const {
    prefixed = false;
    std::u16string text = name.Text;
    if (text.empty() && names_ != nullptr) {
      if (const TXLSDefinedName* defined = names_->At(name.Code)) text = defined->name;
    }
    constexpr std::u16string_view kNewer = u"_XLFN.";
    if (text.size() > kNewer.size() &&
        AsciiUpper(std::u16string_view(text).substr(0, kNewer.size())) == kNewer) {
      text.erase(0, kNewer.size());
      prefixed = true;
    }
    return text;
  }

  // A call through a name: the name comes first among the operands. A name
  // the function table knows (IFERROR, EDATE, ...) becomes that function's
  // node with the other operands as its arguments; any other stays a call
  // of the name, which evaluates to #NAME?.
  bool read_named_call(uint8_t count) {
    auto call = std::make_unique<TXLSSyntaxItem>(nkFunction);
    call->Code = kNamedCallNumber;
    if (!build(std::move(call), count)) return false;
    int32_t depth = 0;
    std::unique_ptr<TXLSSyntaxItem> node = stack_.Pop(&depth);
    std::unique_ptr<TXLSSyntaxItem> name = std::move(node->Items.front());
    node->Items.erase(node->Items.begin());
    bool prefixed = false;
    if (name->Kind == nkName) node->Text = call_name(*name, prefixed);
    const THashFuncEntry* entry = node->Text.empty() ? nullptr : functions_.Find(AsciiUpper(node->Text));
    // With the prefix a built-in function may come this way too: LibreOffice
    // writes ERROR.TYPE as "_xlfn.ERROR.TYPE".
    if (entry != nullptr && (entry->Number >= kAddInFunctionBase || prefixed)) {
      node->Code = entry->Number;
      node->Text = AsciiUpper(node->Text);
    }
    stack_.Push(std::move(node), depth);
    return true;
  }

  // One corner's coordinates with their absolute flags.
  struct Corner {
    int32_t row = 0, col = 0;
    bool row_absolute = false, col_absolute = false;
  };
  static constexpr uint16_t kColRelative = 0x4000;
  static constexpr uint16_t kRowRelative = 0x8000;

  // BIFF8 keeps the flags in the column word, BIFF5/BIFF7 in the row word.
  // With `base`, a relative row or column is an offset from the base cell:
  // a signed 16-bit (BIFF5/BIFF7: 14-bit) row and a signed 8-bit column,
  // wrapping round the sheet as the file's own arithmetic does.
  static Corner make_corner(uint16_t row_field, uint16_t col_field, bool biff8,
                            const TXLSCellPosition* base) {
    const uint16_t flags = biff8 ? col_field : row_field;
    Corner c;
    c.row = biff8 ? row_field : (row_field & 0x3FFF);
    c.col = col_field & 0xFF;
    c.row_absolute = (flags & kRowRelative) == 0;
    c.col_absolute = (flags & kColRelative) == 0;
    if (base != nullptr) {
      const int32_t row_mask = biff8 ? 0xFFFF : 0x3FFF;
      if (!c.row_absolute) c.row = (base->row + c.row) & row_mask;
      if (!c.col_absolute) c.col = (base->col + c.col) & 0xFF;
    }
    return c;
  }

  bool read_column_field(uint16_t& out) {
    if (biff8_) return reader_.U16(out);
    uint8_t col = 0;
    if (!reader_.U8(col)) return false;
    out = col;
    return true;
  }

  bool read_cell_address(Corner& c, const TXLSCellPosition* base) {
    uint16_t row = 0, col = 0;
    if (!reader_.U16(row) || !read_column_field(col)) return false;
    c = make_corner(row, col, biff8_, base);
    return true;
  }

  bool read_area_address(Corner& first, Corner& last, const TXLSCellPosition* base) {
    uint16_t row1 = 0, row2 = 0, col1 = 0, col2 = 0;
    if (!reader_.U16(row1) || !reader_.U16(row2) || !read_column_field(col1) || !read_column_field(col2))
      return false;
    first = make_corner(row1, col1, biff8_, base);
    last = make_corner(row2, col2, biff8_, base);
    return true;
  }

  // The sheet span of a 3-D token, as a key of the extern-sheet table.
  bool read_sheet_span(int32_t& key) {
    if (biff8_) {
      uint16_t index = 0;
      if (!reader_.U16(index)) return false;
      key = int32_t{index} + 1;
      int32_t first = 0, last = 0;
      return extern_sheets_ && extern_sheets_->Resolve(key, first, last) == 1;
    }
    int16_t book = 0;
    uint16_t first = 0, last = 0;
    if (!reader_.I16(book) || !reader_.Skip(8) || !reader_.U16(first) || !reader_.U16(last)) return false;
    if (book > 0 || first == 0xFFFF || last == 0xFFFF) return false;  // another workbook
    // A span that cannot be registered still decodes; it fails when evaluated.
    key = extern_sheets_ ? extern_sheets_->RegisterSpan(int32_t{first} + 1, int32_t{last} + 1) : -1;
    if (key <= 0) key = -1;
    return true;
  }

  bool read_reference(uint8_t token, bool area, bool three_d) {
    int32_t key = 0;
    if (three_d && !read_sheet_span(key)) return false;
    // In a shared formula the ...N forms and the 3-D references are
    // relative to the cell; ptgRef and ptgArea name cells as they stand.
    const uint8_t family = token & 0x1F;
    const bool relative = family == 0x0C || family == 0x0D || three_d;
    const TXLSCellPosition* base = relative ? base_ : nullptr;
    Corner first, last;
    if (area ? !read_area_address(first, last, base) : !read_cell_address(first, base)) return false;
    if (!area) last = first;
    auto range = std::make_unique<TXLSRangeItem>();
    range->Row1 = first.row;
    range->Row1Absolute = first.row_absolute;
    range->Row2 = last.row;
    range->Row2Absolute = last.row_absolute;
    range->Col1 = first.col;
    range->Col1Absolute = first.col_absolute;
    range->Col2 = last.col;
    range->Col2Absolute = last.col_absolute;
    range->RefKind = three_d ? (area ? rkArea3d : rkCell3d) : (area ? rkArea : rkCell);
    range->ExternIndex = three_d ? key : 0;
    auto node = std::make_unique<TXLSSyntaxItem>(nkReference);
    node->Code = token;
    node->Range = std::move(range);
    stack_.Push(std::move(node));
    return true;
  }

  const TXLSBlob& body_;
  ByteReader reader_;
  const bool biff8_;
  const THashFunc& functions_;
  TXLSExternSheet* extern_sheets_;
  const TXLSNames* names_;         // the workbook's defined and external names; may be null
  const TXLSCodePage* code_page_;  // 8-bit strings of BIFF5/BIFF7 tokens; null: Windows-1252
  const TXLSCellPosition* base_;   // the cell a shared formula is decoded for, or null
  TXLSSyntaxStack stack_;
};

}  // namespace

std::string TokenName(uint8_t token) {
  const TokenDef& def = token_def(token);
  if (!def.name) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "ptg?%02X", token);
    return buf;
  }
  std::string name = def.name;
  if (token >= 0x20) {
    static constexpr const char* kClass[] = {"", "", "V", "A"};  // reference class unmarked
    name += kClass[(token >> 5) & 3];
  }
  return name;
}

// ---------------------------------------------------------------------------
// The formula object

TXLSFormula::TXLSFormula()
    : functions_(std::make_unique<THashFunc>()), names_(std::make_unique<TXLSNames>()) {}
TXLSFormula::~TXLSFormula() = default;

std::unique_ptr<TXLSSyntaxItem> TXLSFormula::DecodeTokens(const TXLSBlob& body, size_t offset,
                                                          uint16_t version, const TXLSCellPosition* base) {
  return TokenDecoder(body, version, *functions_, ExternSheets, names_.get(), TextCodePage, base).run(offset);
}

std::unique_ptr<TXLSSyntaxItem> TXLSFormula::DecodeNameTokens(const TXLSBlob& body, size_t offset,
                                                              uint16_t version) {
  TokenDecoder decoder(body, version, *functions_, ExternSheets, names_.get(), TextCodePage, nullptr);
  decoder.name_formula = true;
  return decoder.run(offset);
}

// ---------------------------------------------------------------------------
// Text form

std::string ColumnLetters(int32_t col) {
  if (col < 0 || col > MaxCol) return {};
  std::string letters;
  if (col >= 26) letters += static_cast<char>('A' + col / 26 - 1);
  letters += static_cast<char>('A' + col % 26);
  return letters;
}

namespace {

constexpr const char* kRefError = "#REF!";

bool on_sheet(int32_t row, int32_t col) { return row >= 0 && row <= MaxRow && col >= 0 && col <= MaxCol; }

std::string cell_text(int32_t row, bool row_absolute, int32_t col, bool col_absolute) {
  std::string text;
  if (col_absolute) text += '$';
  text += ColumnLetters(col);
  if (row_absolute) text += '$';
  text += std::to_string(row + 1);
  return text;
}

// False for a reference kind the text form does not know.
// Appends ASCII text (the operators, letters and digits of the text form).
void append_ascii(std::u16string& out, std::string_view ascii) {
  for (char c : ascii) out += static_cast<char16_t>(static_cast<unsigned char>(c));
}

bool reference_text(const TXLSRangeItem& r, const TXLSExternSheet* extern_sheets, std::u16string& out) {
  const bool area = r.RefKind == rkArea || r.RefKind == rkArea3d;
  const bool three_d = r.RefKind == rkCell3d || r.RefKind == rkArea3d;
  if (!area && !three_d && r.RefKind != rkCell) return false;
  out.clear();
  if (!on_sheet(r.Row1, r.Col1) || (area && !on_sheet(r.Row2, r.Col2))) {
    append_ascii(out, kRefError);
    return true;
  }
  if (three_d) {
    // The sheet names as the workbook holds them, every character kept.
    if (!extern_sheets || extern_sheets->SpanText(r.ExternIndex, out) != 1) {
      out.clear();
      append_ascii(out, kRefError);
      return true;
    }
    out += u'!';
  }
  append_ascii(out, cell_text(r.Row1, r.Row1Absolute, r.Col1, r.Col1Absolute));
  if (area) append_ascii(out, ":" + cell_text(r.Row2, r.Row2Absolute, r.Col2, r.Col2Absolute));
  return true;
}

std::u16string quoted(const std::u16string& text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    out += c;
    if (c == u'"') out += u'"';
  }
  out += u'"';
  return out;
}

const char* operator_text(int32_t kind) {
  switch (kind) {
    case nkMultiply:
      return "*";
    case nkDivide:
      return "/";
    case nkAdd:
      return "+";
    case nkSubtract:
      return "-";
    case nkConcat:
      return "&";
    case nkEqual:
      return "=";
    case nkNotEqual:
      return "<>";
    case nkGreater:
      return ">";
    case nkLess:
      return "<";
    case nkGreaterEqual:
      return ">=";
    case nkLessEqual:
      return "<=";
    case nkPower:
      return "^";
    case nkRange:
      return ":";
    default:
      return nullptr;
  }
}

// How one node is written: `open`, then its children separated by
// `separator`, then `close`. Leaves are all `open`.
struct NodeText {
  std::u16string open;
  const char* separator = "";
  const char* close = "";
};

bool node_text(const TXLSSyntaxItem& node, const THashFunc& functions, const TXLSExternSheet* extern_sheets,
               const TXLSNames& names, NodeText& out) {
  auto children = [&](int32_t n) { return node.Count() == n; };
  switch (node.Kind) {
    case nkReference:
      return children(0) && node.Range && reference_text(*node.Range, extern_sheets, out.open);
    case nkNumber:
      append_ascii(out.open, FormatGeneral(node.Number));
      return children(0);
    case nkString:
      out.open = quoted(node.Text);
      return children(0);
    case nkError:
      append_ascii(out.open, ErrorValueText(node.Code));
      return children(0) && !out.open.empty();
    case nkMissing:
      return children(0);  // nothing between the separators
    case nkName:
      if (!node.Text.empty()) {
        out.open = node.Text;
      } else if (const TXLSDefinedName* name = names.At(node.Code)) {
        out.open = name->name;
      }
      return children(0) && !out.open.empty();
    case nkParen:
      out.open = u"(";
      out.close = ")";
      return children(1);
    case nkMinus:
      out.open = u"-";
      return children(1);
    case nkPlus:
      out.open = u"+";
      return children(1);
    case nkPercent:
      out.close = "%";
      return children(1);
    case nkFunction:
      append_ascii(out.open, functions.FunctionName(node.Code));
      // A call through a name the table does not know shows the name.
      if (out.open.empty() && node.Code == kNamedCallNumber) out.open = node.Text;
      if (out.open.empty()) return false;
      out.open += u"(";
      out.separator = ";";
      out.close = ")";
      return true;
    default:
      out.separator = operator_text(node.Kind);
      return out.separator != nullptr && children(2);
  }
}

}  // namespace

std::u16string TXLSFormula::TreeText(const TXLSSyntaxItem* root) const {
  if (!root) return {};
  // Iterative walk: each frame is a node with the index of its next child.
  struct Frame {
    const TXLSSyntaxItem* node;
    NodeText text;
    int32_t next;
  };
  std::u16string out;
  std::vector<Frame> frames;
  auto enter = [&](const TXLSSyntaxItem* node) {
    NodeText text;
    if (!node || !node_text(*node, *functions_, ExternSheets, *names_, text)) return false;
    out += text.open;
    frames.push_back(Frame{node, std::move(text), 0});
    return true;
  };
  if (!enter(root)) return {};
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next < top.node->Count()) {
      if (top.next > 0) append_ascii(out, top.text.separator);
      ++top.next;
      if (!enter(top.node->Item(top.next))) return {};  // `top` may dangle now
    } else {
      append_ascii(out, top.text.close);
      frames.pop_back();
    }
  }
  return out;
}

std::u16string TXLSFormula::FormulaText(const TXLSCompiledFormula& formula) const {
  std::u16string text = TreeText(formula.Root.get());
  return text.empty() ? text : u"=" + text;
}

}  // namespace xls
