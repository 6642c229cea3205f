// The information functions: what kind of value an argument is (ISERR,
// ISNUMBER, ISTEXT, ISNONTEXT, ISLOGICAL, ISREF, TYPE), NA and ERROR.TYPE.
#include "xls/base/variant.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsvalue.h"

namespace xls {
namespace {

template <bool (*Test)(const Variant&)>
Variant is_kind(TXLSCallArgs& a) {
  const Variant v = a.Value(0);
  if (a.Status() != 1) return Variant();
  return Variant::Boolean(Test(v));
}

bool is_err(const Variant& v) { return IsErrorValue(v) && v.AsInt64() != ecNA; }
bool is_text(const Variant& v) { return v.IsText(); }
bool is_nontext(const Variant& v) { return !v.IsText(); }
bool is_logical(const Variant& v) { return v.Type() == varBoolean; }

Variant IsRef(TXLSCallArgs& a) { return Variant::Boolean(a.IsReference(0)); }

Variant Na(TXLSCallArgs&) { return Variant::Error(ecNA); }

// ERROR.TYPE: 1 #NULL!, 2 #DIV/0!, 3 #VALUE!, 4 #REF!, 5 #NAME?, 6 #NUM!,
// 7 #N/A; #N/A for a value that is no error.
Variant ErrorType(TXLSCallArgs& a) {
  const Variant v = a.Value(0);
  if (a.Status() != 1) return Variant();
  if (!IsErrorValue(v)) return Variant::Error(ecNA);
  static constexpr ErrorCode kOrder[] = {ecNull, ecDiv0, ecValue, ecRef, ecName, ecNum, ecNA};
  for (int32_t i = 0; i < 7; ++i) {
    if (v.AsInt64() == kOrder[i]) return Variant::Integer(i + 1);
  }
  return Variant::Error(ecNA);
}

// TYPE: 1 number (a blank included), 2 text, 4 truth value, 16 error, 64
// array.
Variant Type(TXLSCallArgs& a) {
  const Variant v = a.Value(0);
  if (a.Status() != 1) return Variant();
  if (v.IsText()) return Variant::Integer(2);
  if (v.Type() == varBoolean) return Variant::Integer(4);
  if (IsErrorValue(v)) return Variant::Integer(16);
  if (v.IsArray()) return Variant::Integer(64);
  return Variant::Integer(1);
}

// clang-format off
constexpr TXLSFunctionDef kInfo[] = {
    {  10, Na,                        0, 0, ffNone},
    {  86, Type,                      1, 1, ffNone},
    { 105, IsRef,                     1, 1, ffNone},
    { 126, is_kind<is_err>,           1, 1, ffNone},
    { 127, is_kind<is_text>,          1, 1, ffNone},
    { 128, is_kind<IsNumberValue>,    1, 1, ffNone},
    { 190, is_kind<is_nontext>,       1, 1, ffNone},
    { 198, is_kind<is_logical>,       1, 1, ffNone},
    { 261, ErrorType,                 1, 1, ffNone},
};
// clang-format on

}  // namespace

void RegisterInfoFunctions(TXLSFunctionTable& table) { table.Add(kInfo, std::size(kInfo)); }

}  // namespace xls
