// Decodes arbitrary bytes as a formula token array in both BIFF versions,
// also as a shared formula's for one cell, then renders the tree and copies
// it shifted.
#include <cstddef>
#include <cstdint>

#include "xls/base/blob.h"
#include "xls/formula/formula.h"
#include "xls/formula/xlsextern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the version and where the length field sits, so
  // that bytes before and after the array are exercised too.
  const uint16_t version = (data[0] & 1) ? 0x0600 : 0x0500;
  const size_t offset = (data[0] >> 1) % 8;
  xls::TXLSBlob body(size - 1);
  body.Assign(data + 1, size - 1);

  // Three sheets named by position, with ids equal to positions, so that
  // 3-D references resolve and render.
  xls::TXLSExternSheet extern_sheets;
  extern_sheets.SetSheetIdOfName([](std::u16string_view name) -> int32_t {
    return name == u"One" ? 1 : name == u"Two" ? 2 : name == u"Three" ? 3 : -1;
  });
  extern_sheets.SetSheetIndexOfId([](int32_t id) { return id >= 1 && id <= 3 ? id : -1; });
  extern_sheets.SetSheetNameOfIndex([](int32_t position) -> std::u16string {
    static const char16_t* names[] = {u"One", u"Two", u"Three"};
    return position >= 1 && position <= 3 ? names[position - 1] : u"";
  });
  xls::TXLSFormula formula;
  formula.ExternSheets = &extern_sheets;
  // The same tokens as a shared formula's, decoded for a cell near the
  // sheet's far corner, so that relative parts wrap.
  const xls::TXLSCellPosition base{65530, 250};
  if (auto shared = formula.DecodeTokens(body, offset, version, &base)) {
    (void)formula.FormulaText(xls::TXLSCompiledFormula(std::move(shared)));
  }
  std::unique_ptr<xls::TXLSSyntaxItem> root = formula.DecodeTokens(body, offset, version);
  if (!root) return 0;
  xls::TXLSCompiledFormula compiled(std::move(root));
  (void)formula.FormulaText(compiled);
  for (const auto& shift : {std::pair{1, 1}, std::pair{-70000, 300}, std::pair{INT32_MAX, INT32_MIN}}) {
    if (auto copy = compiled.CopyShifted(shift.first, shift.second)) (void)formula.FormulaText(*copy);
  }
  return 0;
}
