// Variant: the tagged value that crosses the model's interface and the
// formula engine. Type numbers follow the automation convention so that the
// numbers tools and tests print mean the same as everywhere else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

enum VarType : uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,  // 16-bit integer
  varInteger = 3,   // 32-bit integer
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,  // 64-bit integer scaled by 10000
  varDate = 7,      // days since 1899-12-30, fraction = time of day
  varOleStr = 8,    // wide (UTF-16) string
  varError = 10,
  varBoolean = 11,
  varVariant = 12,
  varShortInt = 16,  // 8-bit signed
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varString = 0x100,  // 8-bit string holding Windows-1252 bytes
  varArray = 0x2000,
  varVariantArray = varArray | varVariant,  // 0x200C
};

class Variant;

// An immutable UTF-16 text shared by counting: the workbook's string store
// holds each of its texts as one, and a Variant read from a cell holds the
// same one, so reading a text costs a count and no copy. Count, length and
// characters are one allocation.
//
// The count is a plain integer, like the model's own counts: Variants that
// share a text must not be copied or destroyed on two threads at once (the
// model and its Variants live on one thread).
class SharedText {
 public:
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  // A new text holding one reference, which the caller takes over.
  static const SharedText* Make(std::u16string_view text);
  // The same for two texts one after the other, in one allocation.
  static const SharedText* Make(std::u16string_view first, std::u16string_view second);

  std::u16string_view View() const noexcept { return {chars(), size_}; }
  void AddRef() const noexcept { ++refs_; }
  // The text is freed with its last reference.
  void Release() const noexcept {
    if (--refs_ == 0) destroy(this);
  }
  uint32_t RefCount() const noexcept { return refs_; }

 private:
  explicit SharedText(uint32_t size) noexcept : size_(size) {}
  ~SharedText() = default;
  // The characters follow the header in the same allocation.
  const char16_t* chars() const noexcept { return reinterpret_cast<const char16_t*>(this + 1); }
  static void destroy(const SharedText* text) noexcept;

  mutable uint32_t refs_ = 1;
  uint32_t size_;
};

// Array of Variants with inclusive bounds per dimension, stored row-major:
// element (i, j) with i in the first dimension. A one-dimensional array
// (dims 1) uses the first dimension only and has low2 = high2 = 0, so its
// element i is At(i, 0).
struct VariantArray {
  int32_t dims = 2;
  int32_t low1 = 0, high1 = -1;
  int32_t low2 = 0, high2 = -1;
  std::vector<Variant> items;

  int32_t Rows() const { return high1 - low1 + 1; }
  int32_t Cols() const { return high2 - low2 + 1; }
  Variant& At(int32_t i, int32_t j);
  const Variant& At(int32_t i, int32_t j) const;
};

class Variant {
 public:
  Variant() noexcept : array_(nullptr) {}  // Empty
  Variant(const Variant&);
  Variant(Variant&& o) noexcept : type_(o.type_), int_(o.int_), dbl_(o.dbl_), array_(nullptr) {
    if (has_payload()) {
      take_payload(o);
    } else {
      o.type_ = varEmpty;
    }
  }
  Variant& operator=(const Variant&);
  Variant& operator=(Variant&& o) noexcept {
    if (has_payload() || o.has_payload()) return move_assign(o);
    if (this == &o) return *this;
    type_ = o.type_;
    int_ = o.int_;
    dbl_ = o.dbl_;
    o.type_ = varEmpty;
    return *this;
  }
  ~Variant() {
    // A text, the most common payload, is let go here without a call.
    if (type_ == varOleStr) {
      if (wide_ != nullptr) wide_->Release();
    } else if (has_payload()) {
      drop_payload();
    }
  }

  static Variant Null() noexcept { return Variant(varNull, 0); }
  static Variant Smallint(int16_t v);
  static Variant Integer(int32_t v);
  static Variant ShortInt(int8_t v);
  static Variant Byte(uint8_t v);
  static Variant Word(uint16_t v);
  static Variant LongWord(uint32_t v);
  static Variant Int64(int64_t v);
  static Variant Single(float v);
  static Variant Double(double v) noexcept { return Variant(varDouble, v); }
  static Variant Currency(int64_t scaled);  // value * 10000
  static Variant Date(double serial) noexcept { return Variant(varDate, serial); }
  static Variant Boolean(bool v);
  static Variant Wide(std::u16string_view v);
  // The shared text itself, one more reference taken; nullptr is the empty
  // text. Indistinguishable from Wide of a copy of the text.
  static Variant WideShared(const SharedText* text) noexcept {
    Variant r;
    if (text != nullptr) text->AddRef();
    r.wide_ = text;
    r.type_ = varOleStr;
    return r;
  }
  static Variant Ansi(std::string v);  // Windows-1252 bytes
  static Variant Error(int32_t code);
  // A two-dimensional array with bounds low..high in each dimension, every
  // element Empty.
  static Variant Array2D(int32_t low1, int32_t high1, int32_t low2, int32_t high2);
  // A one-dimensional array with bounds low..high, every element Empty.
  static Variant Array1D(int32_t low, int32_t high);

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsArray() const { return (type_ & varArray) != 0; }
  // Integers of any width.
  bool IsIntegerKind() const {
    return (type_ >= varSmallint && type_ <= varInteger) || (type_ >= varShortInt && type_ <= varInt64);
  }
  // Integers, single, double, currency.
  bool IsNumericKind() const { return (type_ >= varSmallint && type_ <= varCurrency) || IsIntegerKind(); }
  bool IsText() const { return type_ == varOleStr || type_ == varString; }

  // Raw accessors; each is meaningful only for its own kinds.
  int64_t AsInt64() const;  // integer kinds; currency gives its scaled value
  // Any numeric kind, date, boolean (-1/0). Inline: every number read
  // from a cell comes through here.
  double AsDouble() const noexcept {
    switch (type_) {
      case varSingle:
      case varDouble:
      case varDate:
        return dbl_;
      case varCurrency:
        return static_cast<double>(int_) / 10000.0;
      default:
        return static_cast<double>(int_);
    }
  }
  bool AsBool() const { return int_ != 0; }
  // Empty text for any other kind. The view stays good while this Variant
  // holds its text (assigning over it or destroying it may end the text).
  std::u16string_view WideText() const noexcept {
    return type_ == varOleStr && wide_ != nullptr ? wide_->View() : std::u16string_view();
  }
  const std::string& AnsiText() const { return type_ == varString ? ansi_ : EmptyAnsi(); }
  // The text as UTF-16 whatever its width (8-bit through Windows-1252).
  std::u16string TextAsWide() const;
  VariantArray* Array() { return IsArray() ? array_ : nullptr; }
  const VariantArray* Array() const { return IsArray() ? array_ : nullptr; }

  bool operator==(const Variant& o) const;
  bool operator!=(const Variant& o) const { return !(*this == o); }

  // Short description for test failure messages and tools.
  std::string Describe() const;

 private:
  // Numbers live in int_ and dbl_; a text or an array is the one payload
  // of the union, chosen by type_, so a numeric Variant constructs, copies
  // and destroys no string. A wide text is shared, never copied: copying
  // the Variant takes a reference.
  // A kind without a payload holding a floating-point value (0 for Null).
  Variant(VarType type, double value) noexcept : type_(type), dbl_(value), array_(nullptr) {}
  Variant& move_assign(Variant& o) noexcept;
  bool has_payload() const noexcept { return type_ == varOleStr || type_ == varString || IsArray(); }
  // Moves o's payload into this (whose payload slot is not in use) and
  // leaves o Empty.
  void take_payload(Variant& o) noexcept;
  // Ends the payload's life; the type stays for the caller to reset.
  void drop_payload() noexcept;
  void Clear() noexcept;
  void CopyFrom(const Variant& o);
  static const std::string& EmptyAnsi() noexcept;

  VarType type_ = varEmpty;
  int64_t int_ = 0;
  double dbl_ = 0;
  union {
    const SharedText* wide_;  // varOleStr: one reference held; nullptr for the empty text
    std::string ansi_;        // varString
    VariantArray* array_;     // array kinds: owned, deep-copied with the Variant; else nullptr
  };
};

// Days between the two date systems of spreadsheet files: a serial of a
// workbook that counts from 1 January 1904 plus this is the Date (counted
// from 30 December 1899) of the same day.
inline constexpr double kDate1904Offset = 1462;

// The name of a kind as conversion messages show it ("Null", "Double", ...).
const char* VarTypeName(VarType t);

// The codes of the spreadsheet's error values, as files store them.
enum ErrorCode : uint8_t {
  ecNull = 0x00,   // #NULL!
  ecDiv0 = 0x07,   // #DIV/0!
  ecValue = 0x0F,  // #VALUE!
  ecRef = 0x17,    // #REF!
  ecName = 0x1D,   // #NAME?
  ecNum = 0x24,    // #NUM!
  ecNA = 0x2A,     // #N/A
};
// The text a spreadsheet shows for an error value ("#DIV/0!"); empty for a
// code that is none of the seven.
std::string_view ErrorValueText(int64_t code) noexcept;

}  // namespace xls
