// The number-format engine: a format code and a value in, the text a
// spreadsheet shows for it out.
//
// A code is compiled once into a TNumberFormat (sections, conditions,
// tokens) and then applied to any number of values; compiling is the slow
// part, so callers that format many cells keep the compiled form (see
// TFormatCache). A malformed code never fails a caller: it compiles to a
// format that shows every value in General, and Error() says why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace xls::numfmt {

// What a format is applied to.
struct TFormatValue {
  enum Kind : uint8_t { kNumber, kText, kBoolean, kError };
  Kind kind = kNumber;
  double number = 0;         // kNumber
  bool boolean = false;      // kBoolean
  std::u16string_view text;  // kText, and kError: the error's text ("#DIV/0!")

  static TFormatValue Number(double v) { return {kNumber, v, false, {}}; }
  static TFormatValue Text(std::u16string_view t) { return {kText, 0, false, t}; }
  static TFormatValue Boolean(bool b) { return {kBoolean, 0, b, {}}; }
  static TFormatValue Error(std::u16string_view t) { return {kError, 0, false, t}; }
};

struct TFormatOptions {
  bool date1904 = false;  // the workbook counts its serials from 1904
  // The column's width in characters, or 0 for none. General then uses the
  // spreadsheet's rule for a column that wide; a number or date that does
  // not fit shows as '#' repeated `width` times, and a fill (*x) fills up
  // to it. Without a width, General uses the standard column (11
  // characters) and nothing is replaced by '#'.
  int width = 0;
};

class TNumberFormat {
 public:
  // Compiles `code`; never throws on a malformed code.
  static std::shared_ptr<const TNumberFormat> Compile(std::u16string_view code);
  // The built-in format `id` (0-49, en-US texts); nullptr for an id that
  // has no built-in text.
  static std::shared_ptr<const TNumberFormat> BuiltIn(int id);
  // The en-US text of built-in format `id`, empty when it has none.
  static std::u16string_view BuiltInCode(int id);

  virtual ~TNumberFormat() = default;

  // The text `value` shows as.
  virtual std::u16string Format(const TFormatValue& value, const TFormatOptions& options) const = 0;
  // Empty for a code that compiled; else why it did not (the format then
  // shows values in General).
  virtual const std::string& Error() const = 0;
  // The code shows a number as a date or a time.
  virtual bool IsDate() const = 0;
};

// General: a number as a spreadsheet shows it in a column `width`
// characters wide (0: the standard column of 11).
std::u16string FormatGeneral(double value, int width = 0);

// Compiled formats by their code text, for a caller that formats many
// values with a few codes (a workbook's cells). Not thread-safe: one cache
// per thread or per workbook. It holds at most `capacity` codes and starts
// afresh when full, so a hostile file cannot make it grow without bound.
class TFormatCache {
 public:
  explicit TFormatCache(size_t capacity = 1024);
  std::shared_ptr<const TNumberFormat> Get(std::u16string_view code);

 private:
  size_t capacity_;
  std::u16string key_;
  std::unordered_map<std::u16string, std::shared_ptr<const TNumberFormat>> formats_;
};

}  // namespace xls::numfmt
