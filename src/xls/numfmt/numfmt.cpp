// Placeholder until the engine lands: every code shows its value in General.
#include "xls/numfmt/numfmt.h"

#include <cstdio>

namespace xls::numfmt {
namespace {

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class TGeneralOnly final : public TNumberFormat {
 public:
  std::u16string Format(const TFormatValue& value, const TFormatOptions& options) const override {
    switch (value.kind) {
      case TFormatValue::kNumber:
        return FormatGeneral(value.number, options.width);
      case TFormatValue::kBoolean:
        return value.boolean ? u"TRUE" : u"FALSE";
      default:
        return std::u16string(value.text);
    }
  }
  const std::string& Error() const override { return error_; }
  bool IsDate() const override { return false; }

 private:
  std::string error_;
};

}  // namespace

std::shared_ptr<const TNumberFormat> TNumberFormat::Compile(std::u16string_view) {
  return std::make_shared<TGeneralOnly>();
}

std::shared_ptr<const TNumberFormat> TNumberFormat::BuiltIn(int id) {
  if (id < 0 || id > 49) return nullptr;
  return std::make_shared<TGeneralOnly>();
}

std::u16string_view TNumberFormat::BuiltInCode(int id) { return id == 0 ? u"General" : u""; }

std::u16string FormatGeneral(double value, int) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", value);
  return Widen(buf);
}

}  // namespace xls::numfmt
