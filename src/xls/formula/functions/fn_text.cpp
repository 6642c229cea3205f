// The text functions: lengths and pieces, searching and replacing, case and
// blanks, numbers shown as text (TEXT through the number-format engine,
// FIXED, DOLLAR) and text read as a number (VALUE), characters and codes.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "xls/base/text.h"
#include "xls/base/variant.h"
#include "xls/formula/criteria.h"
#include "xls/formula/functions_date.h"
#include "xls/formula/functions_text.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsvalue.h"
#include "xls/numfmt/numfmt.h"

namespace xls {
namespace {

Variant text_result(int32_t error, std::u16string& text) {
  return error == fn::kNoError ? Variant::Wide(text) : Variant::Error(error);
}

Variant number_result(int32_t error, double value) {
  return error == fn::kNoError ? Variant::Double(value) : Variant::Error(error);
}

Variant Len(TXLSCallArgs& a) {
  const std::u16string text = a.Text(0);
  if (a.Failed()) return a.Error();
  return Variant::Integer(static_cast<int32_t>(text.size()));
}

Variant Left(TXLSCallArgs& a) {
  const std::u16string text = a.Text(0);
  const double count = a.Missing(1) ? 1 : a.Number(1);
  if (a.Failed()) return a.Error();
  std::u16string out;
  const auto status = fn::Left(text, count, out);
  return text_result(status, out);
}

Variant Right(TXLSCallArgs& a) {
  const std::u16string text = a.Text(0);
  const double count = a.Missing(1) ? 1 : a.Number(1);
  if (a.Failed()) return a.Error();
  std::u16string out;
  const auto status = fn::Right(text, count, out);
  return text_result(status, out);
}

Variant Mid(TXLSCallArgs& a) {
  const std::u16string text = a.Text(0);
  const double start = a.Number(1);
  const double count = a.Number(2);
  if (a.Failed()) return a.Error();
  std::u16string out;
  const auto status = fn::Mid(text, start, count, out);
  return text_result(status, out);
}

Variant find_or_search(TXLSCallArgs& a, bool search) {
  const std::u16string needle = a.Text(0);
  const std::u16string text = a.Text(1);
  const double start = a.Missing(2) ? 1 : a.Number(2);
  if (a.Failed()) return a.Error();
  double at = 0;
  const auto status = fn::Find(needle, text, start, search, at);
  return number_result(status, at);
}

Variant Find(TXLSCallArgs& a) { return find_or_search(a, false); }
Variant Search(TXLSCallArgs& a) { return find_or_search(a, true); }

Variant Substitute(TXLSCallArgs& a) {
  const std::u16string text = a.Text(0);
  const std::u16string old_text = a.Text(1);
  const std::u16string new_text = a.Text(2);
  const bool all = a.Missing(3);
  const double instance = all ? 0 : a.Number(3);
  if (a.Failed()) return a.Error();
  std::u16string out;
  const auto status = fn::Substitute(text, old_text, new_text, instance, all, out);
  return text_result(status, out);
}

Variant Replace(TXLSCallArgs& a) {
  const std::u16string text = a.Text(0);
  const double start = a.Number(1);
  const double count = a.Number(2);
  const std::u16string new_text = a.Text(3);
  if (a.Failed()) return a.Error();
  std::u16string out;
  const auto status = fn::Replace(text, start, count, new_text, out);
  return text_result(status, out);
}

template <std::u16string (*F)(std::u16string_view)>
Variant text1(TXLSCallArgs& a) {
  const std::u16string text = a.Text(0);
  if (a.Failed()) return a.Error();
  return Variant::Wide(F(text));
}

Variant Concatenate(TXLSCallArgs& a) {
  std::u16string out;
  for (int32_t i = 0; i < a.Count(); ++i) {
    out += a.Text(i);
    if (a.Failed()) return a.Error();
    if (out.size() > fn::kMaxTextLength) return Variant::Error(ecValue);
  }
  return Variant::Wide(out);
}

// Compiled number formats by code: a workbook's TEXT formulas use a few
// codes over and over, and compiling is the costly step. The cache is
// bounded, and shared by every workbook on every thread.
std::shared_ptr<const numfmt::TNumberFormat> compiled_format(const std::u16string& code) {
  static std::mutex mutex;
  static std::unordered_map<std::u16string, std::shared_ptr<const numfmt::TNumberFormat>> cache;
  const std::lock_guard<std::mutex> lock(mutex);
  if (auto it = cache.find(code); it != cache.end()) return it->second;
  if (cache.size() >= 256) cache.clear();
  auto format = numfmt::TNumberFormat::Compile(code);
  cache.emplace(code, format);
  return format;
}

// TEXT(value; format): the value as a cell with that format shows it. A
// text that reads as a number or a date is formatted as one.
Variant Text(TXLSCallArgs& a) {
  const Variant value = a.Value(0);
  const std::u16string code = a.Text(1);
  if (a.Failed()) return a.Error();
  if (IsErrorValue(value)) return value;
  // An empty code shows nothing, unlike a cell's empty format (General).
  if (code.empty()) return Variant::Wide(u"");
  numfmt::TFormatOptions options;
  options.date1904 = a.Date1904();
  const auto format = compiled_format(code);
  std::u16string buffer;
  if (value.Type() == varBoolean) {
    return Variant::Wide(format->Format(numfmt::TFormatValue::Boolean(value.AsBool()), options));
  }
  if (value.IsText()) {
    const std::u16string_view text = TextOf(value, buffer);
    double number = 0;
    if (!fn::ParseNumberText(text, number) && !fn::ParseDateTimeText(text, a.Date1904(), number)) {
      return Variant::Wide(format->Format(numfmt::TFormatValue::Text(text), options));
    }
    return Variant::Wide(format->Format(numfmt::TFormatValue::Number(number), options));
  }
  const double number = IsBlankValue(value) ? 0 : value.AsDouble();
  return Variant::Wide(format->Format(numfmt::TFormatValue::Number(number), options));
}

Variant Fixed(TXLSCallArgs& a) {
  const double number = a.Number(0);
  const double decimals = a.Missing(1) ? 2 : a.Number(1);
  const bool no_commas = a.Missing(2) ? false : a.Boolean(2);
  if (a.Failed()) return a.Error();
  std::u16string out;
  const auto status = fn::Fixed(number, decimals, no_commas, out);
  return text_result(status, out);
}

Variant Dollar(TXLSCallArgs& a) {
  const double number = a.Number(0);
  const double decimals = a.Missing(1) ? 2 : a.Number(1);
  if (a.Failed()) return a.Error();
  std::u16string out;
  const auto status = fn::Dollar(number, decimals, out);
  return text_result(status, out);
}

// VALUE(text): a number written as text, with "," between thousands, a
// currency sign or a percent, or a date or time, as a number. A truth value
// is not text that reads as a number.
Variant Value(TXLSCallArgs& a) {
  const Variant value = a.Value(0);
  if (a.Failed()) return a.Error();
  if (IsErrorValue(value)) return value;
  if (IsBlankValue(value)) return Variant::Integer(0);
  if (IsNumberValue(value)) return Variant::Double(value.AsDouble());
  if (!value.IsText()) return Variant::Error(ecValue);
  std::u16string buffer;
  const std::u16string_view text = TextOf(value, buffer);
  double number = 0;
  if (fn::ParseNumberText(text, number) || fn::ParseDateTimeText(text, a.Date1904(), number)) {
    return Variant::Double(number);
  }
  return Variant::Error(ecValue);
}

Variant Rept(TXLSCallArgs& a) {
  const std::u16string text = a.Text(0);
  const double count = a.Number(1);
  if (a.Failed()) return a.Error();
  std::u16string out;
  const auto status = fn::Rept(text, count, out);
  return text_result(status, out);
}

Variant Exact(TXLSCallArgs& a) {
  const std::u16string left = a.Text(0);
  const std::u16string right = a.Text(1);
  if (a.Failed()) return a.Error();
  return Variant::Boolean(left == right);
}

Variant Char(TXLSCallArgs& a) {
  const double code = a.Number(0);
  if (a.Failed()) return a.Error();
  std::u16string out;
  const auto status = fn::Char(code, out);
  return text_result(status, out);
}

Variant Code(TXLSCallArgs& a) {
  const std::u16string text = a.Text(0);
  if (a.Failed()) return a.Error();
  double code = 0;
  const auto status = fn::Code(text, code);
  return number_result(status, code);
}

// T(value): a text as it is, an error as it is, anything else the empty
// text.
Variant T(TXLSCallArgs& a) {
  const Variant value = a.Value(0);
  if (a.Failed()) return a.Error();
  if (value.IsText() || IsErrorValue(value)) return value;
  return Variant::Wide(u"");
}

// N(value): a number as it is (a date as its serial), a truth value 1 or 0,
// an error as it is, anything else 0.
Variant N(TXLSCallArgs& a) {
  const Variant value = a.Value(0);
  if (a.Failed()) return a.Error();
  if (IsErrorValue(value)) return value;
  if (IsNumberValue(value)) return Variant::Double(value.AsDouble());
  if (value.Type() == varBoolean) return Variant::Integer(value.AsBool() ? 1 : 0);
  return Variant::Integer(0);
}

constexpr int32_t kAny = 255;

// clang-format off
constexpr TXLSFunctionDef kText[] = {
    {  13, Dollar,                 1, 2,    ffNone},
    {  14, Fixed,                  1, 3,    ffNone},
    {  30, Rept,                   2, 2,    ffNone},
    {  31, Mid,                    3, 3,    ffNone},
    {  32, Len,                    1, 1,    ffNone},
    {  33, Value,                  1, 1,    ffNone},
    {  48, Text,                   2, 2,    ffNone},
    {  82, Search,                 2, 3,    ffNone},
    { 111, Char,                   1, 1,    ffNone},
    { 114, text1<fn::Proper>,      1, 1,    ffNone},
    { 115, Left,                   1, 2,    ffNone},
    { 116, Right,                  1, 2,    ffNone},
    { 117, Exact,                  2, 2,    ffNone},
    { 118, text1<fn::Trim>,        1, 1,    ffNone},
    { 119, Replace,                4, 4,    ffNone},
    { 120, Substitute,             3, 4,    ffNone},
    { 121, Code,                   1, 1,    ffNone},
    { 124, Find,                   2, 3,    ffNone},
    { 130, T,                      1, 1,    ffNone},
    { 131, N,                      1, 1,    ffNone},
    { 162, text1<fn::Clean>,       1, 1,    ffNone},
    { 336, Concatenate,            1, kAny, ffNone},
};
// clang-format on

}  // namespace

void RegisterTextFunctions(TXLSFunctionTable& table) { table.Add(kText, std::size(kText)); }

}  // namespace xls
