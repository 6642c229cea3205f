// The number-format engine against the shown texts of independent programs
// (numfmt_cases.inc, made by tests/data/src/numfmt/make_numfmt_cases.py),
// plus the behaviours a table of texts does not show: malformed codes,
// built-ins, the cache.
#include "xls/numfmt/numfmt.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "xls/base/text.h"
#include "xls/numfmt/format_code.h"

namespace xls::numfmt {
namespace {

using V = TFormatValue;

// An aggregate that the included rows fill, so the order of its fields must agree with the order
// in which the rows give them. The code and the expected text are views, which own nothing: their
// characters must outlive kCases.
struct TCase {
  std::u16string_view code;
  TFormatValue value;
  int width;
  bool date1904;
  std::u16string_view expected;
};

const TCase kCases[] = {
#include "numfmt_cases.inc"
};

std::string Describe(const TCase& c) {
  std::string value = c.value.kind == V::kNumber ? std::to_string(c.value.number) : WideToUtf8(c.value.text);
  if (c.value.kind == V::kBoolean) value = c.value.boolean ? "TRUE" : "FALSE";
  return "code '" + WideToUtf8(c.code) + "' value " + value + " width " + std::to_string(c.width) +
         (c.date1904 ? " (1904)" : "");
}

TEST(NumberFormat, ShowsWhatSpreadsheetsShow) {
  for (const TCase& c : kCases) {
    auto format = TNumberFormat::Compile(c.code);
    ASSERT_TRUE(format);
    // Compile hands back a format even for a code it cannot read, so this check is needed as well:
    // the General fallback could match the expected text by luck.
    EXPECT_EQ(format->Error(), "") << Describe(c);
    TFormatOptions options;
    options.width = c.width;
    options.date1904 = c.date1904;
    const std::u16string shown = format->Format(c.value, options);
    EXPECT_EQ(WideToUtf8(shown), WideToUtf8(c.expected)) << Describe(c);
  }
}

// A malformed code never fails: it shows the value in General and says why.
TEST(NumberFormat, MalformedCodeShowsGeneralAndSaysWhy) {
  // Each entry breaks one rule: an open quote, a backslash, underscore or star with nothing after
  // it, an open bracket, a condition without a number, a fifth section, empty brackets, two
  // conditions in one section.
  const std::u16string_view bad[] = {
      u"\"unclosed", u"0.00\\", u"0_", u"0*", u"[Red", u"[>=abc]0", u"0;0;0;@;0", u"[]0", u"[<1][>2]0",
  };
  for (std::u16string_view code : bad) {
    auto format = TNumberFormat::Compile(code);
    EXPECT_NE(format->Error(), "") << WideToUtf8(code);
    // The fallback must drop the whole code: honouring just the 0.00 of the second entry would
    // show 1234.50.
    EXPECT_EQ(format->Format(V::Number(1234.5), {}), u"1234.5") << WideToUtf8(code);
    EXPECT_EQ(format->Format(V::Text(u"abc"), {}), u"abc") << WideToUtf8(code);
    EXPECT_FALSE(format->IsDate());
  }
  // Zeros alone break no rule of syntax, so here it is the length that is refused.
  EXPECT_NE(TNumberFormat::Compile(std::u16string(5000, u'0'))->Error(), "");
}

TEST(NumberFormat, BuiltInsHaveTheirEnUsTexts) {
  struct {
    int id;
    std::u16string_view code;
  } const kIds[] = {
      {0, u"General"},
      {1, u"0"},
      {4, u"#,##0.00"},
      {9, u"0%"},
      {11, u"0.00E+00"},
      {12, u"# ?/?"},
      {14, u"m/d/yyyy"},
      {18, u"h:mm AM/PM"},
      {22, u"m/d/yyyy h:mm"},
      {37, u"#,##0_);(#,##0)"},
      {45, u"mm:ss"},
      {46, u"[h]:mm:ss"},
      {47, u"mm:ss.0"},
      {48, u"##0.0E+0"},
      {49, u"@"},
      {5, u"\"$\"#,##0_);\\(\"$\"#,##0\\)"},
      {44, u"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
  };
  for (const auto& k : kIds) EXPECT_EQ(TNumberFormat::BuiltInCode(k.id), k.code) << k.id;
  // Below the range, in its gaps and past its end; 164 is where a workbook's own formats begin.
  for (int id : {-1, 23, 30, 36, 50, 164}) {
    EXPECT_EQ(TNumberFormat::BuiltInCode(id), u"") << id;
    EXPECT_EQ(TNumberFormat::BuiltIn(id), nullptr) << id;
  }
  // Every id with a text compiles cleanly, and dates are the ones that say so.
  for (int id = 0; id < 50; ++id) {
    auto format = TNumberFormat::BuiltIn(id);
    // Gaps in the ids give a null format, so they must be skipped before the assertion.
    if (TNumberFormat::BuiltInCode(id).empty()) continue;
    ASSERT_TRUE(format) << id;
    EXPECT_EQ(format->Error(), "") << id;
    const bool date = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
    EXPECT_EQ(format->IsDate(), date) << id;
  }
  TFormatOptions o;
  EXPECT_EQ(TNumberFormat::BuiltIn(7)->Format(V::Number(-1234.5), o), u"($1,234.50)");
  // The space at the end is the room left for a closing parenthesis, which lines positive amounts
  // up with negative ones.
  EXPECT_EQ(TNumberFormat::BuiltIn(7)->Format(V::Number(1234.5), o), u"$1,234.50 ");
  EXPECT_EQ(TNumberFormat::BuiltIn(44)->Format(V::Number(0), o), u" $-   ");
  EXPECT_EQ(TNumberFormat::BuiltIn(44)->Format(V::Text(u"n/a"), o), u" n/a ");
  // 0.0123 of a day is 1062.72 seconds, which is 17 minutes and 42.72 seconds.
  EXPECT_EQ(TNumberFormat::BuiltIn(47)->Format(V::Number(0.0123), o), u"17:42.7");
  EXPECT_EQ(TNumberFormat::BuiltIn(22)->Format(V::Number(45000.25), o), u"3/15/2023 6:00");
}

TEST(NumberFormat, ErrorsAndBooleansShowTheirText) {
  // The text section adds a prefix, so an error or boolean wrongly sent through it would show "t "
  // in front.
  auto format = TNumberFormat::Compile(u"0.00;-0.00;0;\"t \"@");
  EXPECT_EQ(format->Format(V::Error(u"#DIV/0!"), {}), u"#DIV/0!");
  EXPECT_EQ(format->Format(V::Boolean(true), {}), u"TRUE");
  // FALSE needs five characters and still shows whole at width 3.
  EXPECT_EQ(format->Format(V::Boolean(false), {.date1904 = false, .width = 3}), u"FALSE");
}

TEST(GeneralAtWidth, FitsTheColumn) {
  EXPECT_EQ(FormatGeneral(0.153846, 6), u"0.1538");
  // The plain number needs seven characters and so would 1.2E+06, so the mantissa keeps one digit.
  EXPECT_EQ(FormatGeneral(1234567, 6), u"1E+06");
  EXPECT_EQ(FormatGeneral(0.012345679), u"0.012345679");
  EXPECT_EQ(FormatGeneral(1.23456789e-14), u"1.23457E-14");
  EXPECT_EQ(FormatGeneral(-1.5e-300), u"-1.5E-300");
  // The three-digit exponent costs a mantissa digit: this and 1.23457E-14 are both 11 characters
  // long.
  EXPECT_EQ(FormatGeneral(1.7976931348623157e308), u"1.7977E+308");
}

// Every rounding starts from the value's 15-significant-digit form, which
// the engine makes without a decimal conversion where it safely can; it must
// be the standard library's correctly rounded %.14e, digit for digit.
TEST(DecimalForm, IsTheCorrectlyRounded15DigitForm) {
  // Gives digits without trailing zeros, then the exponent of the first digit: 0.005 prints as
  // 5.00000000000000e-03 and becomes 5e-3. Character 0 is taken as the leading digit, so the
  // samples must not be negative.
  auto reference = [](double v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    std::string text(buf, res.ptr);
    const size_t e = text.find('e');
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits + "e" + std::to_string(std::stoi(text.substr(e + 1)));
  };
  auto ours = [](double v) {
    const detail::TDecimal d = detail::ToDecimal(v);
    return std::string(d.digits, size_t(d.n)) + "e" + std::to_string(d.exp);
  };
  std::mt19937_64 rng(20);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values;
  for (int i = 0; i < 200000; ++i) values.push_back(unit(rng) * std::pow(10.0, int(rng() % 26) - 8));
  for (int k = 1; k < 20000; ++k) {  // decimal halves and values beside the powers of ten
    values.insert(values.end(), {k / 200.0, k * 0.005, k / 1000.0 + 0.0005, k * 1e-5, 1e15 - k});
  }
  for (int e = -6; e <= 15; ++e) {
    const double p = std::pow(10.0, e);
    // The neighbour just below 1 rounds up to 1 at 15 digits, so the carry must also raise the
    // exponent. The last factor lies about halfway between two 15-digit forms.
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), p * 9.999999999999995});
  }
  int wrong = 0;
  for (double v : values) {
    // The count rises on each mismatch, but only the first five are printed.
    if (ours(v) != reference(v) && ++wrong <= 5)
      ADD_FAILURE() << v << ": " << ours(v) << " vs " << reference(v);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FormatCache, CompilesACodeOnceAndStaysBounded) {
  TFormatCache cache(4);
  auto a = cache.Get(u"0.00");
  EXPECT_EQ(cache.Get(u"0.00"), a);
  // Twenty different codes, one to twenty zeros, go through a cache made for 4. Afterwards 0.00
  // must format correctly whether it was kept or compiled again.
  for (int i = 0; i < 20; ++i) cache.Get(std::u16string(size_t(i + 1), u'0'));
  EXPECT_EQ(cache.Get(u"0.00")->Format(V::Number(2), {}), u"2.00");
}

}  // namespace
}  // namespace xls::numfmt
