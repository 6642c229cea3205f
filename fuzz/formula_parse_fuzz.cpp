// Parses arbitrary formula text and evaluates it against a small sheet:
// the text parser, the evaluator and the cell-value callback together.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "xls/model/workbook.h"

namespace {

xls::TXLSWorkbook* MakeBook() {
  auto* book = new xls::TXLSWorkbook();
  book->AddRef();
  xls::IXLSWorksheet* sheet = book->Sheets()->Item(1);
  if (sheet == nullptr) sheet = book->Sheets()->Add();
  xls::IXLSRange* cells = sheet->Cells();
  const xls::Variant values[] = {
      xls::Variant::Double(1.5),     xls::Variant::Wide(u"text"),      xls::Variant::Double(-3),
      xls::Variant::Wide(u"=A1*2"),  xls::Variant::Wide(u"=A2&\"x\""), xls::Variant::Wide(u"=SUM(A1:A3)"),
      xls::Variant::Wide(u"=B1+B2"), xls::Variant::Wide(u"=C1"),       xls::Variant::Wide(u"=B3")};
  for (int i = 0; i < 9; ++i) {
    if (auto cell = cells->Item(i % 3 + 1, i / 3 + 1)) cell->SetValue(values[i]);
  }
  return book;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static xls::TXLSWorkbook* book = MakeBook();  // lives for the process
  const std::string text(reinterpret_cast<const char*>(data), size);
  xls::Variant value;
  try {
    book->Calculate(text, value);
  } catch (const std::exception&) {
  }
  // The same text as a cell's formula: stored, evaluated, rendered back.
  xls::IXLSRange* cells = book->Sheets()->Item(1)->Cells();
  if (auto cell = cells->Item(5, 5)) {
    std::u16string wide = u"=";
    for (unsigned char c : text) wide.push_back(c);
    try {
      cell->SetValue(xls::Variant::Wide(wide));
    } catch (const std::exception&) {
    }
    try {
      (void)cell->Value();
    } catch (const std::exception&) {
    }
    try {
      (void)cell->Formula();
    } catch (const std::exception&) {
    }
  }
  return 0;
}
