/*
 * Carries the out-of-line work of a tagged value whose type_ decides which union member is alive:
 * a counted wide text, an 8-bit string or an owned array. Copies are built by CopyFrom and moves
 * by take_payload, while drop_payload ends an old payload, so tag and union must agree whenever
 * one of these begins. Wide texts are shared by count; strings and arrays are duplicated. The
 * factories start from an Empty value and set the tag themselves, and equality, Describe and the
 * name tables switch on that tag.
 */
#include "xls/base/variant.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "xls/base/text.h"

namespace xls {

// Row-major offset: with bounds 1..2 by 1..3, element (2, 3) is item 1 * 3 + 2 = 5. The indices
// must lie within the bounds, as nothing here tests them.
Variant& VariantArray::At(int32_t i, int32_t j) {
  return items[static_cast<size_t>(i - low1) * static_cast<size_t>(Cols()) + static_cast<size_t>(j - low2)];
}
const Variant& VariantArray::At(int32_t i, int32_t j) const {
  return items[static_cast<size_t>(i - low1) * static_cast<size_t>(Cols()) + static_cast<size_t>(j - low2)];
}

const SharedText* SharedText::Make(std::u16string_view text) { return Make(text, std::u16string_view()); }

const SharedText* SharedText::Make(std::u16string_view first, std::u16string_view second) {
  const size_t size = first.size() + second.size();
  // The length is kept in 32 bits, and a sum smaller than its first part means size_t wrapped
  // around.
  if (size > std::numeric_limits<uint32_t>::max() || size < first.size())
    throw std::length_error("text too long");
  void* memory = ::operator new(sizeof(SharedText) + size * sizeof(char16_t));
  auto* made = new (memory) SharedText(static_cast<uint32_t>(size));
  char* chars = static_cast<char*>(memory) + sizeof(SharedText);
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!first.empty()) std::memcpy(chars, first.data(), first.size() * sizeof(char16_t));
  if (!second.empty()) {
    std::memcpy(chars + first.size() * sizeof(char16_t), second.data(), second.size() * sizeof(char16_t));
  }
  return made;
}

// Mirrors Make: the block came from raw operator new, so the destructor and the release of memory
// are two separate steps.
void SharedText::destroy(const SharedText* text) noexcept {
  text->~SharedText();
  ::operator delete(const_cast<SharedText*>(text));
}

Variant::Variant(const Variant& o) : array_(nullptr) { CopyFrom(o); }

Variant& Variant::operator=(const Variant& o) {
  if (this != &o) {
    // The copy is finished before the old payload goes, so a copy that throws leaves this
    // unchanged, and o may be an element of this Variant's own array.
    Variant copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Variant& Variant::move_assign(Variant& o) noexcept {
  if (this != &o) {
    // o may live inside this Variant's own array (an element assigned over
    // its container): take it out before the old payload goes.
    Variant taken(std::move(o));
    Clear();
    type_ = taken.type_;
    int_ = taken.int_;
    dbl_ = taken.dbl_;
    // Tests the tag just copied from taken. Clear has already emptied the payload slot, as
    // take_payload requires.
    if (has_payload()) take_payload(taken);
  }
  return *this;
}

void Variant::take_payload(Variant& o) noexcept {
  switch (o.type_) {
    case varOleStr:
      wide_ = std::exchange(o.wide_, nullptr);
      break;
    case varString:
      // No string lives in this slot yet, so one is constructed in place; assigning to ansi_ would
      // use an object that does not exist.
      new (&ansi_) std::string(std::move(o.ansi_));
      break;
    default:
      array_ = std::exchange(o.array_, nullptr);
      break;
  }
  // Wide and array pointers are null by now, so nothing is released for them, but a moved-from
  // string still needs its destructor. This must run before the tag changes, because drop_payload
  // switches on it.
  o.drop_payload();
  o.type_ = varEmpty;
  o.array_ = nullptr;
}

void Variant::drop_payload() noexcept {
  switch (type_) {
    case varOleStr:
      if (wide_ != nullptr) wide_->Release();
      break;
    case varString:
      ansi_.~basic_string();
      break;
    default:
      delete array_;
      break;
  }
  // Makes the pointer the live union member again, so a later delete or copy finds null.
  array_ = nullptr;
}

void Variant::Clear() noexcept {
  if (has_payload()) drop_payload();
  type_ = varEmpty;
  int_ = 0;
  dbl_ = 0;
}

// Called on a Variant without a payload.
void Variant::CopyFrom(const Variant& o) {
  int_ = o.int_;
  dbl_ = o.dbl_;
  switch (o.type_) {
    case varOleStr:
      wide_ = o.wide_;
      if (wide_ != nullptr) wide_->AddRef();
      break;
    case varString:
      new (&ansi_) std::string(o.ansi_);
      break;
    default:
      // The items vector copies element by element through the Variant copy constructor, so nested
      // arrays are duplicated too while wide texts inside only gain a reference.
      if (o.IsArray() && o.array_ != nullptr) array_ = new VariantArray(*o.array_);
      break;
  }
  type_ = o.type_;  // set last: a copy that throws leaves this Empty
}

// Gives AnsiText something to refer to for other kinds; being static, it outlives the Variant that
// was asked.
const std::string& Variant::EmptyAnsi() noexcept {
  static const std::string empty;
  return empty;
}

// These kinds all live in int_, widened with their sign: LongWord 4294967295 stays positive.
// Currency arrives already scaled, so 12.5 is passed as 125000.
#define XLS_VARIANT_INT(Name, Ctype, Tag) \
  Variant Variant::Name(Ctype v) {        \
    Variant r;                            \
    r.type_ = Tag;                        \
    r.int_ = static_cast<int64_t>(v);     \
    return r;                             \
  }
XLS_VARIANT_INT(Smallint, int16_t, varSmallint)
XLS_VARIANT_INT(Integer, int32_t, varInteger)
XLS_VARIANT_INT(ShortInt, int8_t, varShortInt)
XLS_VARIANT_INT(Byte, uint8_t, varByte)
XLS_VARIANT_INT(Word, uint16_t, varWord)
XLS_VARIANT_INT(LongWord, uint32_t, varLongWord)
XLS_VARIANT_INT(Int64, int64_t, varInt64)
XLS_VARIANT_INT(Currency, int64_t, varCurrency)
XLS_VARIANT_INT(Error, int32_t, varError)
#undef XLS_VARIANT_INT

Variant Variant::Single(float v) {
  Variant r;
  r.type_ = varSingle;
  r.dbl_ = v;
  return r;
}
Variant Variant::Boolean(bool v) {
  Variant r;
  r.type_ = varBoolean;
  // True is stored as -1, which AsDouble passes on; AsBool only tests for nonzero.
  r.int_ = v ? -1 : 0;
  return r;
}
Variant Variant::Wide(std::u16string_view v) {
  Variant r;
  // The empty text needs no allocation. The tag is set after Make, so if that throws, r is still
  // Empty.
  r.wide_ = v.empty() ? nullptr : SharedText::Make(v);
  r.type_ = varOleStr;
  return r;
}
Variant Variant::Ansi(std::string v) {
  Variant r;
  new (&r.ansi_) std::string(std::move(v));
  r.type_ = varString;
  return r;
}
Variant Variant::Array2D(int32_t low1, int32_t high1, int32_t low2, int32_t high2) {
  Variant r;
  r.type_ = varVariantArray;
  r.array_ = new VariantArray;
  r.array_->low1 = low1;
  r.array_->high1 = high1;
  r.array_->low2 = low2;
  r.array_->high2 = high2;
  // Counting in 64 bits keeps high - low + 1 from overflowing, and a high bound below the low one
  // gives no elements. Bounds 1..3 by 0..1 give 3 * 2 = 6 items.
  const int64_t rows = high1 >= low1 ? int64_t{high1} - low1 + 1 : 0;
  const int64_t cols = high2 >= low2 ? int64_t{high2} - low2 + 1 : 0;
  r.array_->items.resize(static_cast<size_t>(rows * cols));
  return r;
}

Variant Variant::Array1D(int32_t low, int32_t high) {
  // The single column 0..0 makes At(i, 0) land on item i - low: with bounds 5..7, element 6 is
  // item 1.
  Variant r = Array2D(low, high, 0, 0);
  r.array_->dims = 1;
  return r;
}

// Floating-point kinds keep their number in dbl_ and read 0 here.
int64_t Variant::AsInt64() const { return int_; }

std::u16string Variant::TextAsWide() const {
  if (type_ == varString) return AnsiToWide(ansi_);
  return std::u16string(WideText());
}

// Strict equality without conversion: Integer 1 differs from Double 1, and a wide "a" from an
// 8-bit "a". A NaN is unequal even to itself.
bool Variant::operator==(const Variant& o) const {
  if (type_ != o.type_) return false;
  switch (type_) {
    case varEmpty:
    case varNull:
      return true;
    case varSingle:
    case varDouble:
    case varDate:
      return dbl_ == o.dbl_;
    case varOleStr:
      return WideText() == o.WideText();
    case varString:
      return ansi_ == o.ansi_;
    default:
      if (IsArray()) {
        // Bounds count as well as contents, so 1..3 and 0..2 with the same elements differ.
        // Comparing the items calls this operator again for each element.
        return array_ && o.array_ && array_->dims == o.array_->dims && array_->low1 == o.array_->low1 &&
               array_->high1 == o.array_->high1 && array_->low2 == o.array_->low2 &&
               array_->high2 == o.array_->high2 && array_->items == o.array_->items;
      }
      return int_ == o.int_;
  }
}

std::string Variant::Describe() const {
  std::string kind = VarTypeName(type_);
  switch (type_) {
    case varEmpty:
    case varNull:
      return kind;
    case varSingle:
    case varDouble:
    case varDate:
      // The fixed '.' keeps descriptions the same under every locale.
      return kind + "(" + FormatGeneral(dbl_, '.') + ")";
    case varOleStr:
      return kind + "(\"" + WideToUtf8(WideText()) + "\")";
    case varString:
      return kind + "(\"" + WideToUtf8(AnsiToWide(ansi_)) + "\")";
    case varBoolean:
      return int_ ? "Boolean(True)" : "Boolean(False)";
    case varError:
      // Code 7 reads "Error(#DIV/0!)", while a code without a text, such as 99, reads "Error(99)".
      if (!ErrorValueText(int_).empty()) return kind + "(" + std::string(ErrorValueText(int_)) + ")";
      return kind + "(" + std::to_string(int_) + ")";
    default:
      if (IsArray()) {
        return "Array(" + std::to_string(array_ ? array_->Rows() : 0) + "x" +
               std::to_string(array_ ? array_->Cols() : 0) + ")";
      }
      // Currency shows its scaled integer: 12.5 reads "Currency(125000)".
      return kind + "(" + std::to_string(int_) + ")";
  }
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view ErrorValueText(int64_t code) noexcept {
  switch (code) {
    case ecNull:
      return "#NULL!";
    case ecDiv0:
      return "#DIV/0!";
    case ecValue:
      return "#VALUE!";
    case ecRef:
      return "#REF!";
    case ecName:
      return "#NAME?";
    case ecNum:
      return "#NUM!";
    case ecNA:
      return "#N/A";
    default:
      return {};
  }
}

const char* VarTypeName(VarType t) {
  // Tested before the switch because the array bit is combined with an element kind: 0x200C
  // matches no case below.
  if (t & varArray) return "Array";
  switch (t) {
    case varEmpty:
      return "Empty";
    case varNull:
      return "Null";
    case varSmallint:
      return "Smallint";
    case varInteger:
      return "Integer";
    case varSingle:
      return "Single";
    case varDouble:
      return "Double";
    case varCurrency:
      return "Currency";
    case varDate:
      return "Date";
    case varOleStr:
      return "OleStr";
    case varError:
      return "Error";
    case varBoolean:
      return "Boolean";
    case varVariant:
      return "Variant";
    case varShortInt:
      return "ShortInt";
    case varByte:
      return "Byte";
    case varWord:
      return "Word";
    case varLongWord:
      return "LongWord";
    case varInt64:
      return "Int64";
    case varString:
      return "String";
    default:
      return "Unknown";
  }
}

}  // namespace xls
