// Compiles arbitrary bytes as a number-format code and formats a number, a
// text and a boolean with it: the first eight bytes are the number, the
// ninth the width and the date system, the rest the code (UTF-8).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "xls/base/text.h"
#include "xls/numfmt/numfmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  double number = 0;
  std::memcpy(&number, data, sizeof number);
  xls::numfmt::TFormatOptions options;
  options.width = data[8] & 0x7F;
  options.date1904 = (data[8] & 0x80) != 0;
  const std::u16string code =
      xls::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data + 9), size - 9));
  auto format = xls::numfmt::TNumberFormat::Compile(code);
  using V = xls::numfmt::TFormatValue;
  for (const V& value : {V::Number(number), V::Number(-number), V::Number(number * 86400), V::Number(0),
                         V::Text(code), V::Boolean(true), V::Error(u"#N/A")}) {
    const std::u16string shown = format->Format(value, options);
    // A width bounds what numbers and dates show.
    if (options.width > 0 && value.kind == V::kNumber && shown.size() > size_t(options.width))
      __builtin_trap();
  }
  (void)xls::numfmt::FormatGeneral(number, options.width);
  return 0;
}
