// Edge cases of the function library's algorithms that the workbook of
// formulas (functions_workbook_test) shows only in passing: sorted
// searches over duplicates and blanks, wildcard escapes, criteria against
// numbers stored as text, the 1900 date system around its 29 February, and
// rounding on the decimal form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xls/formula/criteria.h"
#include "xls/formula/functions_date.h"
#include "xls/formula/functions_lookup.h"
#include "xls/formula/functions_math.h"

namespace xls::fn {
namespace {

Variant N(double v) { return Variant::Double(v); }
Variant S(std::u16string_view v) { return Variant::Wide(v); }

TEST(SortedSearch, FindsTheLastOfEqualValuesAndSkipsBlanksAtTheEnd) {
  // 10 20 30 30 30 40, then blanks as a column below a table has them.
  std::vector<Variant> column = {N(10), N(20), N(30), N(30), N(30), N(40)};
  // The blanks outnumber the six numbers, so the midpoint of the 106 entries, near index 53, is
  // itself a blank. A bisection has to treat that as lying past the data instead of stopping
  // there.
  for (int i = 0; i < 100; ++i) column.push_back(Variant::Null());
  const auto at = [&](size_t i) -> const Variant& { return column[i]; };
  struct Case {
    double key;
    size_t expected;
  };
  // Results are zero-based. 30 fills indexes 2 to 4 and gives 4; 35 falls between 30 and 40 and
  // gives the same 4. 5 lies below the first value, so nothing is found, while 1e9 gives 5, the
  // last number, and not index 105, the last blank.
  const Case cases[] = {{30, 4}, {35, 4}, {10, 0}, {5, kNotFound}, {40, 5}, {1e9, 5}, {29.999, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(SearchSorted(column.size(), N(c.key), at), c.expected) << c.key;
  }
  // A text key finds no number, a number key no text.
  EXPECT_EQ(SearchSorted(column.size(), S(u"zzz"), at), kNotFound);
}

TEST(SortedSearch, CountsReadsLogarithmically) {
  std::vector<Variant> column;
  // The division is on integers, so 1000 fills indexes 3000 to 3002 and the search below must end
  // on 3002.
  for (int i = 0; i < 10000; ++i) column.push_back(N(i / 3));  // each value three times
  size_t reads = 0;
  const auto at = [&](size_t i) -> const Variant& {
    // Counts each access, so reading one index twice costs two.
    ++reads;
    return column[i];
  };
  EXPECT_EQ(SearchSorted(column.size(), N(1000), at), 3002u);
  // Halving 10000 entries takes about 14 steps, as 2^14 is 16384. The bound leaves two reads to
  // spare, too few for a scan.
  EXPECT_LE(reads, 16u);
  // Descending: the last value at least the key.
  std::vector<Variant> down = {N(70), N(60), N(50), N(40), N(20)};
  const auto at_down = [&](size_t i) -> const Variant& { return down[i]; };
  // 50 at index 2 is the last value not below 45. A key of 80 exceeds even the first value, so
  // nothing qualifies; 5 is below them all and gives the last index.
  EXPECT_EQ(SearchSortedDescending(down.size(), N(45), at_down), 2u);
  EXPECT_EQ(SearchSortedDescending(down.size(), N(80), at_down), kNotFound);
  EXPECT_EQ(SearchSortedDescending(down.size(), N(5), at_down), 4u);
}

TEST(Wildcards, EscapesRunsAndSingleCharacters) {
  struct Case {
    std::u16string_view pattern;
    std::u16string_view text;
    bool match;
  };
  // A tilde makes the next *, ? or ~ literal, and a lone one at the end stands for itself. The
  // pattern must cover the whole text: a*b*c fails on aXbYbZ because no c ends it. Case is
  // ignored, beyond ASCII too, and * accepts an empty run where ? needs one character.
  const Case cases[] = {
      {u"a*c", u"abbbc", true}, {u"a*c", u"ac", true},        {u"a*c", u"abd", false},
      {u"a?c", u"abc", true},   {u"a?c", u"ac", false},       {u"a~*c", u"a*c", true},
      {u"a~*c", u"abc", false}, {u"a~?c", u"a?c", true},      {u"a~?c", u"abc", false},
      {u"a~~c", u"a~c", true},  {u"~", u"~", true},           {u"A*", u"apple", true},
      {u"*", u"", true},        {u"?", u"", false},           {u"*x*y", u"axbxcy", true},
      {u"ÉTÉ", u"été", true},   {u"a*b*c", u"aXbYbZ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match)
        << std::string(c.pattern.begin(), c.pattern.end()) << " / "
        << std::string(c.text.begin(), c.text.end());
  }
  // Unlike the match above, the search may start anywhere and returns the offset of the hit, here
  // the W of World.
  EXPECT_EQ(WildcardSearch(u"w*d", u"Hello World", 0), 6u);
  EXPECT_EQ(WildcardSearch(u"~?", u"a*b?c", 0), 3u);
  EXPECT_EQ(WildcardSearch(u"x", u"Hello", 0), std::u16string_view::npos);
}

TEST(Criteria, NumbersMatchTheirTextsForEqualityOnly) {
  struct Case {
    Variant criterion;
    Variant cell;
    bool match;
  };
  // Equality reads text as a number, so 10 matches "10", but an ordering such as >5 rejects the
  // text "10". Blanks meet an empty criterion and <>10, yet not a bare <>. A Boolean stays apart
  // from the number 1. Percentages, exponents and dates in the criterion are parsed first: 50%
  // equals 0.5.
  const Case cases[] = {
      {N(10), S(u"10"), true},
      {N(10), N(10), true},
      {S(u"10"), S(u" 10 "), true},
      {S(u"=10"), N(10), true},
      {S(u">5"), S(u"10"), false},
      {S(u">5"), N(10), true},
      {S(u"<>10"), S(u"10"), false},
      {S(u"<>10"), Variant::Null(), true},
      {S(u"<>x*"), S(u"XYZ"), false},
      {S(u"<>x*"), S(u"ax"), true},
      {S(u""), Variant::Null(), true},
      {S(u""), S(u""), true},
      {S(u"="), N(0), false},
      {S(u"<>"), Variant::Null(), false},
      {Variant::Boolean(true), N(1), false},
      {S(u"TRUE"), Variant::Boolean(true), true},
      {S(u">b"), S(u"Banana"), true},
      {S(u">b"), N(5), false},
      {S(u">=1e1"), N(10), true},
      {S(u"50%"), N(0.5), true},
      {S(u">=2024-01-31"), Variant::Double(45322), true},
      {S(u"#N/A"), Variant::Error(ecNA), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCriterion(c.criterion).Matches(c.cell), c.match)
        << c.criterion.Describe() << " vs " << c.cell.Describe();
  }
}

TEST(Dates, TheNineteenHundredSystemKeepsItsTwentyNinthOfFebruary) {
  struct Case {
    double serial;
    CivilDate date;
    int32_t weekday;  // type 1
  };
  // Serial 60 is a day the real calendar lacks, so weekdays before it run one day behind the true
  // ones: serial 1 counts as Sunday (1), though 1 January 1900 was a Monday. From 61 on they
  // agree.
  const Case cases[] = {
      {0, {1900, 1, 0}, 7},  {1, {1900, 1, 1}, 1},      {59, {1900, 2, 28}, 3},       {60, {1900, 2, 29}, 4},
      {61, {1900, 3, 1}, 5}, {45351, {2024, 2, 29}, 5}, {2958465, {9999, 12, 31}, 6},
  };
  for (const Case& c : cases) {
    CivilDate d;
    ASSERT_TRUE(SerialToDate(c.serial, false, d)) << c.serial;
    EXPECT_EQ(d.year, c.date.year) << c.serial;
    EXPECT_EQ(d.month, c.date.month) << c.serial;
    EXPECT_EQ(d.day, c.date.day) << c.serial;
    int32_t w = 0;
    ASSERT_TRUE(Weekday(c.serial, false, 1, w));
    EXPECT_EQ(w, c.weekday) << c.serial;
    // Serial 0 shows as day 0 of January, so the way back is checked only for real day numbers.
    if (c.date.day > 0) {
      double back = 0;
      ASSERT_TRUE(DateToSerial(c.date.year, c.date.month, c.date.day, false, back));
      EXPECT_EQ(back, c.serial);
    }
  }
  CivilDate d;
  EXPECT_FALSE(SerialToDate(-1, false, d));
  // One past 31 December 9999, the last serial accepted in the table above.
  EXPECT_FALSE(SerialToDate(2958466, false, d));
  // The 1904 system: serial 0 is Friday 1 January 1904.
  ASSERT_TRUE(SerialToDate(0, true, d));
  EXPECT_EQ(d.year, 1904);
  EXPECT_EQ(d.day, 1);
  int32_t w = 0;
  ASSERT_TRUE(Weekday(0, true, 1, w));
  EXPECT_EQ(w, 6);
  double serial = 0;
  // The day before the 1904 epoch would need a negative serial, so the conversion refuses it.
  EXPECT_FALSE(DateToSerial(1903, 12, 31, true, serial));
}

TEST(Dates, WeekdayTypes) {
  // 45351 is Thursday 29 February 2024.
  struct Case {
    int32_t type;
    int32_t expected;
  };
  // The type picks the day the count starts on. For a Thursday, type 1 counts from Sunday as 1 and
  // gives 5, type 3 counts from Monday as 0 and gives 3, and type 14 starts on Thursday itself and
  // gives 1.
  const Case cases[] = {{1, 5}, {2, 4}, {3, 3}, {11, 4}, {12, 3}, {14, 1}, {17, 5}};
  for (const Case& c : cases) {
    int32_t w = 0;
    ASSERT_TRUE(Weekday(45351, false, c.type, w)) << c.type;
    EXPECT_EQ(w, c.expected) << c.type;
  }
  int32_t w = 0;
  EXPECT_FALSE(Weekday(45351, false, 4, w));
  EXPECT_FALSE(Weekday(45351, false, 0, w));
}

TEST(Dates, TextForms) {
  struct Case {
    std::u16string_view text;
    double serial;  // -1: not a date
  };
  // Times are fractions of a day: 6:45 PM is 18.75 / 24 = 0.78125. Slashed dates put the month
  // first.
  const Case cases[] = {
      {u"2024-03-15", 45366},
      {u"3/15/2024", 45366},
      {u"15-Mar-2024", 45366},
      {u"15 March 2024", 45366},
      {u"March 15, 2024", 45366},
      {u"1900-02-29", 60},
      {u"12:30", 0.5208333333333334},
      {u"6:45 PM", 0.78125},
      {u"12:00 AM", 0},
      {u"2024-03-15 18:00", 45366.75},
      {u"2024-02-30", -1},
      {u"junk", -1},
      {u"25:00", -1},
      {u"13:00 PM", -1},
      {u"", -1},
  };
  for (const Case& c : cases) {
    double serial = -1;
    const bool ok = ParseDateTimeText(c.text, false, serial);
    EXPECT_EQ(ok, c.serial >= 0) << std::string(c.text.begin(), c.text.end());
    if (ok) {
      // The tolerance is in days, so 1e-9 is under a tenth of a millisecond.
      EXPECT_NEAR(serial, c.serial, 1e-9) << std::string(c.text.begin(), c.text.end());
    }
  }
}

TEST(Rounding, WorksOnTheShownDecimals) {
  struct Case {
    double value;
    double digits;
    RoundMode mode;
    double expected;
  };
  // The double nearest 1.005 lies just below it, so rounding the binary value would give 1.00
  // instead of 1.01. Likewise 1.1 * 3 is 3.3000000000000003 and must still come down to 3.3. Ties
  // and kUp move away from zero, as -2.5 and -3.2 show, and digits of 2.9 count as 2.
  const Case cases[] = {
      {2.675, 2, RoundMode::kNearest, 2.68},  {1.005, 2, RoundMode::kNearest, 1.01},
      {0.285, 2, RoundMode::kNearest, 0.29},  {-2.5, 0, RoundMode::kNearest, -3},
      {45.25, 0, RoundMode::kNearest, 45},    {1234.5678, -2, RoundMode::kNearest, 1200},
      {5, -1, RoundMode::kNearest, 10},       {0.4, -1, RoundMode::kNearest, 0},
      {1.1 * 3, 1, RoundMode::kDown, 3.3},    {0.3 * 3, 1, RoundMode::kUp, 0.9},
      {0.001, 0, RoundMode::kUp, 1},          {-3.2, 0, RoundMode::kUp, -4},
      {3.14159, 2.9, RoundMode::kDown, 3.14}, {1e300, 2, RoundMode::kNearest, 1e300},
  };
  for (const Case& c : cases) {
    // The comparison is exact, so the result must be the very double that the expected literal
    // denotes.
    EXPECT_EQ(RoundDecimal(c.value, c.digits, c.mode), c.expected) << c.value << " " << c.digits;
  }
}

}  // namespace
}  // namespace xls::fn
