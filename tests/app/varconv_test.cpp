/*
 * Pins how a Variant becomes text and a 32-bit integer, and the exact wording of the errors when
 * it cannot. Two tables run values through VariantToText and VariantToInteger, and ErrorOf turns a
 * thrown VariantConversionError into a string that can be compared. The converters take only the
 * value, so separators and date formats reach them through the locale set with xls::SetLocale,
 * which the fixture resets around each test.
 */
#include "app/varconv.h"

#include <gtest/gtest.h>

#include "xls/base/text.h"

namespace hollmere {
namespace {

using xls::Variant;

class VarConv : public ::testing::Test {
 protected:
  void SetUp() override { xls::SetLocale(xls::LocaleSettings{}); }
  // The last test installs a comma locale; without this reset it would outlast the fixture and
  // reach later tests in the same process.
  void TearDown() override { xls::SetLocale(xls::LocaleSettings{}); }
};

// An empty result means that nothing was thrown. Other exception types pass through and fail the
// test. The plain function pointer accepts only lambdas without captures.
std::string ErrorOf(void (*f)(const Variant&), const Variant& v) {
  try {
    f(v);
  } catch (const VariantConversionError& e) {
    return e.what();
  }
  return "";
}

TEST_F(VarConv, TextTable) {
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {Variant(), ""},
      {Variant::Integer(-42), "-42"},
      {Variant::Smallint(7), "7"},
      {Variant::Double(3.5), "3.5"},
      {Variant::Double(1.0 / 3), "0.333333333333333"},
      {Variant::Double(1e20), "1E20"},
      {Variant::Double(1.5e-7), "1.5E-7"},
      {Variant::Date(39448), "01/01/08"},
      {Variant::Date(39448.5208333333333), "01/01/08 12:30:00"},
      {Variant::Date(0.75), "18:00:00"},
      {Variant::Date(0), "00:00:00"},
      {Variant::Date(39448.99999999), "01/02/08"},  // rounds up into the next day
      {Variant::Date(-1.25), "12/29/99 06:00:00"},
      {Variant::Boolean(true), "True"},
      {Variant::Boolean(false), "False"},
      {Variant::Wide(u"Caf\u00E9 \u20AC \u0416"), "Caf\xE9 \x80 ?"},
      {Variant::Ansi("abc"), "abc"},
      {Variant::Error(0x00), "#NULL!"},
      {Variant::Error(0x07), "#DIV/0!"},
      {Variant::Error(0x0F), "#VALUE!"},
      {Variant::Error(0x17), "#REF!"},
      {Variant::Error(0x1D), "#NAME?"},
      {Variant::Error(0x24), "#NUM!"},
      {Variant::Error(0x2A), "#N/A"},
  };
  for (const auto& c : cases) EXPECT_EQ(VariantToText(c.value), c.text) << c.value.Describe();
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Text takes the same rounding after
// its outer spaces are dropped, and True is -1, not 1.
TEST_F(VarConv, IntegerTable) {
  struct Case {
    Variant value;
    int32_t expected;
  } cases[] = {
      {Variant(), 0},
      {Variant::Integer(12), 12},
      {Variant::Double(2.5), 2},
      {Variant::Double(3.5), 4},
      {Variant::Double(-2.5), -2},
      {Variant::Date(39448.75), 39449},
      {Variant::Boolean(true), -1},
      {Variant::Wide(u"12"), 12},
      {Variant::Wide(u" 3.5 "), 4},
      {Variant::Wide(u"-7"), -7},
      {Variant::Wide(u"1E3"), 1000},
      {Variant::Wide(u"+5"), 5},
      {Variant::Double(2147483647.0), 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(VariantToInteger(c.value), c.expected) << c.value.Describe();
}

TEST_F(VarConv, FailureMessages) {
  auto to_int = [](const Variant& v) { VariantToInteger(v); };
  auto to_text = [](const Variant& v) { VariantToText(v); };
  EXPECT_EQ(ErrorOf(to_int, Variant::Null()), "Could not convert variant of type (Null) into type (Integer)");
  EXPECT_EQ(ErrorOf(to_int, Variant::Wide(u"abc")),
            "Could not convert variant of type (String) into type (Integer)");
  EXPECT_EQ(ErrorOf(to_int, Variant::Double(3e9)),
            "Overflow while converting variant of type (Double) into type (Integer)");
  // The range is checked after rounding: the half goes to the even 2147483648, one past the
  // largest int32_t.
  EXPECT_EQ(ErrorOf(to_int, Variant::Double(2147483647.5)),
            "Overflow while converting variant of type (Double) into type (Integer)");
  EXPECT_EQ(ErrorOf(to_int, Variant::Wide(u"1E400")),
            "Overflow while converting variant of type (String) into type (Integer)");
  EXPECT_NE(ErrorOf(to_text, Variant::Null()), "");
  // A control cell holding an error value fails the poll; an error code no
  // spreadsheet has has no text either.
  EXPECT_EQ(ErrorOf(to_int, Variant::Error(0x07)),
            "Could not convert variant of type (Error) into type (Integer)");
  EXPECT_EQ(ErrorOf(to_text, Variant::Error(0x08)),
            "Could not convert variant of type (Error) into type (String)");
}

TEST_F(VarConv, LocaleSeparatorAndFormats) {
  xls::LocaleSettings de;
  de.decimal_separator = ',';
  de.short_date_format = "%d.%m.%Y";
  de.time_format = "%H:%M:%S";
  xls::SetLocale(de);
  EXPECT_EQ(VariantToText(Variant::Double(3.5)), "3,5");
  EXPECT_EQ(VariantToText(Variant::Date(39448.5)), "01.01.2008 12:00:00");
  // The comma makes this 2.5, which then rounds to the even 2.
  EXPECT_EQ(VariantToInteger(Variant::Wide(u"2,5")), 2);
  // A point is no decimal separator here: "2.5" is neither a number nor a
  // plain integer.
  EXPECT_THROW(VariantToInteger(Variant::Wide(u"2.5")), VariantConversionError);
  EXPECT_EQ(VariantToInteger(Variant::Wide(u"12")), 12);
}

}  // namespace
}  // namespace hollmere
