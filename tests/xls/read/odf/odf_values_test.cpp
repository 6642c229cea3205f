// Value attributes of OpenDocument cells. The serials are the ones the
// spreadsheet shows for the same dates (=DATE(2008;1;1) is 39448).
#include "xls/read/odf/odf_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xls {
namespace {

TEST(OdfValues, DatesAreDaysFromTheEndOf1899) {
  struct Case {
    // Refused inputs carry 0 in days as filler, since that field is read only when ok is true.
    const char* text;
    bool ok;
    double days;
  };
  // The count starts at 1899-12-30, so 1900-03-01 is 2 + 31 + 28 = 61, with no 29 February 1900.
  // Earlier dates go negative: 1800-01-01 lies 36522 days before the start. A time adds its share
  // of a day, 18:00 being 0.75, and a trailing Z shifts nothing.
  const Case cases[] = {
      {"1899-12-30", true, 0},
      {"1900-03-01", true, 61},
      {"2008-01-01", true, 39448},
      {"2008-01-01T18:00:00", true, 39448.75},
      {"2008-01-01T06:00:00.5", true, 39448.25 + 0.5 / 86400},
      {"2008-01-01T06:00:00Z", true, 39448.25},
      {"1800-01-01", true, -36522},
      {"2008-02-30", false, 0},
      {"2007-02-29", false, 0},
      {"2008-1-1", false, 0},
      {"2008-01-01T25", false, 0},
      {"2008-01-01X", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    double days = -1;
    EXPECT_EQ(ParseOdfDate(c.text, days), c.ok) << c.text;
    if (c.ok) {
      // The tolerance is about 0.09 ms, fine enough to notice a dropped half second (about 5.8e-6
      // days).
      EXPECT_NEAR(days, c.days, 1e-9) << c.text;
    }
  }
}

TEST(OdfValues, DurationsAreDays) {
  struct Case {
    const char* text;
    bool ok;
    double days;
  };
  // Hours may pass 24 and carry into days: PT36H30M00S is 36 / 24 + 0.5 / 24. PT1H2M3S is 3600 +
  // 120 + 3 = 3723 seconds over 86400. A year is refused because it has no fixed length in days,
  // and PT1H2 because its last number lacks a unit.
  const Case cases[] = {
      {"PT12H00M00S", true, 0.5},
      {"PT36H30M00S", true, 1.5 + 0.5 / 24},
      {"PT1H2M3S", true, 3723.0 / 86400},
      {"PT0.5S", true, 0.5 / 86400},
      {"P1DT6H", true, 1.25},
      {"-PT6H", true, -0.25},
      {"PT", false, 0},
      {"P1Y", false, 0},
      {"T1H", false, 0},
      {"PT1H2", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    double days = -1;
    EXPECT_EQ(ParseOdfDuration(c.text, days), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(days, c.days, 1e-12) << c.text;
    }
  }
}

TEST(OdfValues, NumbersAndErrors) {
  double v = 0;
  EXPECT_TRUE(ParseOdfNumber("-1.5E3", v));
  EXPECT_EQ(v, -1500);
  EXPECT_FALSE(ParseOdfNumber("inf", v));
  EXPECT_FALSE(ParseOdfNumber("1,5", v));
  EXPECT_FALSE(ParseOdfNumber("", v));
  uint8_t code = 0;
  // ASSERT stops the test on a refusal, because code is shared by these calls and the next
  // comparison could read a value left by an earlier one.
  ASSERT_TRUE(OdfErrorCode(u"#DIV/0!", code));
  EXPECT_EQ(code, 0x07);
  // LibreOffice shows SQRT(-1) as Err:502 where the other program shows #NUM!.
  ASSERT_TRUE(OdfErrorCode(u"Err:502", code));
  EXPECT_EQ(code, 0x24);
  ASSERT_TRUE(OdfErrorCode(u"Err:522", code));
  EXPECT_EQ(code, 0x0F);
  EXPECT_FALSE(OdfErrorCode(u"#WHAT?", code));
}

}  // namespace
}  // namespace xls
