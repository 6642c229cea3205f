// The functions that files call through an external name (xlsfunc.h,
// AddInFunction): IFERROR here; the criteria and working-day functions
// (COUNTIFS, SUMIFS, AVERAGEIF, AVERAGEIFS, EDATE, EOMONTH, NETWORKDAYS,
// WORKDAY) sit beside the families they belong to and register under the
// same numbers.
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsvalue.h"

namespace xls {
namespace {

// IFERROR(value;value_if_error): the second argument is evaluated only when
// the first is an error value.
Variant IfError(TXLSCallArgs& a) {
  Variant v = a.Value(0);
  if (!IsErrorValue(v)) return IsBlankValue(v) ? Variant::Integer(0) : v;
  return a.Missing(1) ? Variant::Integer(0) : a.Value(1);
}

// clang-format off
constexpr TXLSFunctionDef kAddIn[] = {
    {afIfError, IfError, 2, 2, ffNone},
};
// clang-format on

}  // namespace

void RegisterAddInFunctions(TXLSFunctionTable& table) { table.Add(kAddIn, std::size(kAddIn)); }

}  // namespace xls
