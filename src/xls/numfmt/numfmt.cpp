// The compiled format: picks the section for a value (conditions, sign,
// zero, text), renders it and fits it to the width.
#include "xls/numfmt/numfmt.h"

#include <array>
#include <cmath>

#include "xls/numfmt/format_code.h"

namespace xls::numfmt {
namespace {

using detail::TCompiled;
using detail::TCondOp;
using detail::TRenderContext;
using detail::TSection;

// Most shown texts fit this many characters.
constexpr size_t kTypicalLength = 23;

// What a column without a width shows instead of a date it cannot show.
constexpr int kStandardWidth = 11;

bool Holds(const TSection& s, double v) {
  switch (s.cond) {
    case TCondOp::kLt:
      return v < s.cond_value;
    case TCondOp::kLe:
      return v <= s.cond_value;
    case TCondOp::kGt:
      return v > s.cond_value;
    case TCondOp::kGe:
      return v >= s.cond_value;
    case TCondOp::kEq:
      return v == s.cond_value;
    case TCondOp::kNe:
      return v != s.cond_value;
    case TCondOp::kNone:
      break;
  }
  return false;
}

class TCompiledFormat final : public TNumberFormat {
 public:
  explicit TCompiledFormat(std::u16string_view code) { detail::Parse(code, c_); }

  std::u16string Format(const TFormatValue& value, const TFormatOptions& options) const override {
    std::u16string out;
    out.reserve(kTypicalLength);  // one allocation for the result, not one per growth
    TRenderContext ctx;
    ctx.date1904 = options.date1904;
    ctx.width = options.width;
    switch (value.kind) {
      case TFormatValue::kNumber:
        FormatNumber(value.number, ctx, out);
        break;
      case TFormatValue::kText:
        if (c_.text_section >= 0)
          detail::RenderText(c_.sections[size_t(c_.text_section)], value.text, ctx, out);
        else
          out.assign(value.text);
        Fill(ctx, out);
        break;
      case TFormatValue::kBoolean:
        out.assign(value.boolean ? u"TRUE" : u"FALSE");
        break;
      case TFormatValue::kError:
        out.assign(value.text);
        break;
    }
    return out;
  }
  const std::string& Error() const override { return c_.error; }
  bool IsDate() const override { return c_.is_date; }

 private:
  // Which number section shows v, and whether it shows v's minus sign: a
  // section chosen for being negative shows the magnitude (its own text
  // says how a negative looks), and so does the zero section.
  size_t Choose(double v, bool& minus) const {
    const int n = c_.number_sections;
    minus = false;
    if (c_.any_condition) {
      const TSection& s0 = c_.sections[0];
      const bool c0 = s0.cond != TCondOp::kNone, c1 = n > 1 && c_.sections[1].cond != TCondOp::kNone;
      size_t i = 0;
      if (c0 && Holds(s0, v))
        i = 0;
      else if (c1 && Holds(c_.sections[1], v))
        i = 1;
      else if (c0 && c1)
        i = n > 2 ? 2 : size_t(n - 1);
      else
        i = n > 1 ? (c0 ? 1 : 0) : 0;
      // The first section, when its condition took the value, shows the
      // value with its sign (unless the condition is the usual "below
      // zero"); the second and third show the magnitude, as they do
      // without conditions.
      const bool below_zero = (s0.cond == TCondOp::kLt || s0.cond == TCondOp::kLe) && s0.cond_value == 0;
      minus = v < 0 && i == 0 && c0 && !below_zero;
      return i;
    }
    if (n == 1) {
      minus = v < 0;
      return 0;
    }
    if (n == 2) return v < 0 ? 1 : 0;
    return v > 0 ? 0 : v < 0 ? 1 : 2;
  }

  void FormatNumber(double v, const TRenderContext& ctx, std::u16string& out) const {
    // A value that fails the condition of a code's only number section has
    // no section to show it, and shows in General: Excel's own TEXT gives
    // "10" for 10 under [<10]#" Wow".
    const bool no_section =
        c_.number_sections == 1 && c_.sections[0].cond != TCondOp::kNone && !Holds(c_.sections[0], v);
    if (c_.general_only || no_section) {
      detail::AppendGeneral(v, ctx.width, out);
      FitWidth(ctx, out);
      return;
    }
    bool minus = false;
    const TSection& s = c_.sections[Choose(v, minus)];
    if (s.kind == TSection::kDate) {
      if (!detail::RenderDate(s, v, ctx, out)) {
        out.assign(size_t(ctx.width > 0 ? ctx.width : kStandardWidth), u'#');
        return;
      }
    } else {
      detail::RenderNumber(s, std::fabs(v), minus, ctx, out);
    }
    Fill(ctx, out);
    FitWidth(ctx, out);
  }

  static void Fill(const TRenderContext& ctx, std::u16string& out) {
    if (ctx.fill_pos == std::u16string::npos || ctx.width <= 0) return;
    if (out.size() >= size_t(ctx.width)) return;
    out.insert(ctx.fill_pos, size_t(ctx.width) - out.size(), ctx.fill_ch);
  }

  static void FitWidth(const TRenderContext& ctx, std::u16string& out) {
    if (ctx.width > 0 && out.size() > size_t(ctx.width)) out.assign(size_t(ctx.width), u'#');
  }

  TCompiled c_;
};

// The built-in formats' en-US texts; ids without one are empty.
constexpr std::array<std::u16string_view, 50> kBuiltIn{{
    u"General",
    u"0",
    u"0.00",
    u"#,##0",
    u"#,##0.00",
    u"\"$\"#,##0_);\\(\"$\"#,##0\\)",
    u"\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)",
    u"\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",
    u"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
    u"0%",
    u"0.00%",
    u"0.00E+00",
    u"# ?/?",
    u"# ?\?/?\?",
    u"m/d/yyyy",
    u"d-mmm-yy",
    u"d-mmm",
    u"mmm-yy",
    u"h:mm AM/PM",
    u"h:mm:ss AM/PM",
    u"h:mm",
    u"h:mm:ss",
    u"m/d/yyyy h:mm",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",  // 23-36: other locales only
    u"#,##0_);(#,##0)",
    u"#,##0_);[Red](#,##0)",
    u"#,##0.00_);(#,##0.00)",
    u"#,##0.00_);[Red](#,##0.00)",
    u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",
    u"_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",
    u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"?\?_);_(@_)",
    u"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"?\?_);_(@_)",
    u"mm:ss",
    u"[h]:mm:ss",
    u"mm:ss.0",
    u"##0.0E+0",
    u"@",
}};

}  // namespace

std::shared_ptr<const TNumberFormat> TNumberFormat::Compile(std::u16string_view code) {
  return std::make_shared<TCompiledFormat>(code);
}

std::shared_ptr<const TNumberFormat> TNumberFormat::BuiltIn(int id) {
  // Compiled once, on first use, for every caller.
  static const std::array<std::shared_ptr<const TNumberFormat>, 50> kCompiled = [] {
    std::array<std::shared_ptr<const TNumberFormat>, 50> all;
    for (size_t i = 0; i < all.size(); ++i)
      if (!kBuiltIn[i].empty()) all[i] = Compile(kBuiltIn[i]);
    return all;
  }();
  if (id < 0 || id >= int(kCompiled.size())) return nullptr;
  return kCompiled[size_t(id)];
}

std::u16string_view TNumberFormat::BuiltInCode(int id) {
  if (id < 0 || id >= int(kBuiltIn.size())) return {};
  return kBuiltIn[size_t(id)];
}

std::u16string FormatGeneral(double value, int width) {
  std::u16string out;
  detail::AppendGeneral(value, width, out);
  return out;
}

TFormatCache::TFormatCache(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

std::shared_ptr<const TNumberFormat> TFormatCache::Get(std::u16string_view code) {
  key_.assign(code);
  auto it = formats_.find(key_);
  if (it != formats_.end()) return it->second;
  // A workbook holds a few hundred codes at most; one that holds more only
  // costs compiling again.
  if (formats_.size() >= capacity_) formats_.clear();
  auto format = TNumberFormat::Compile(code);
  formats_.emplace(key_, format);
  return format;
}

}  // namespace xls::numfmt
