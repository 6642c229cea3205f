/*
 * Checks the string-keyed hash tables: the hash itself, growth, listing order, and the typed
 * tables. Key makes numbered keys that fill a table to a known size. Mask is the bucket count less
 * one, so the tests read growth from it.
 */
#include "xls/base/xlshash.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xls/base/text.h"

namespace xls {
namespace {

std::u16string Key(int i) { return u"key" + IntToWide(i); }

// The fold h + (h >> 5) is applied once, after the last code unit: AB goes on from the plain 65,
// not from 67.
TEST(THashTest, HashOfMultipliesBy33AndFoldsTheHighBitsIn) {
  struct Case {
    std::u16string key;
    uint32_t hash;
  };
  const Case cases[] = {
      {u"", 0},
      {u"A", 67},     // 65 + (65 >> 5)
      {u"AB", 2280},  // 65 * 33 + 66 = 2211; 2211 + 69
      {u"a", 100},    // 97 + 3: case changes the hash
      {u"\xFFFF", 0xFFFFu + (0xFFFFu >> 5)},
      // Wraps at 32 bits: h = 2108297471 after the last code unit.
      {u"Sheet1!A1:IV65536", 2174181766u},
  };
  for (const Case& c : cases) EXPECT_EQ(THash::HashOf(c.key), c.hash) << WideToUtf8(c.key);
}

TEST(THashTest, NinthKeyDoublesEightBucketsAndEveryKeyIsStillFound) {
  THashInteger t;
  EXPECT_EQ(t.Mask(), 7u);
  for (int i = 1; i <= 8; ++i) t.Set(Key(i), i);
  EXPECT_EQ(t.Mask(), 7u);
  EXPECT_EQ(t.Count(), 8);

  // The ninth Set finds eight entries in eight buckets, so the table doubles before the key goes
  // in.
  t.Set(Key(9), 9);
  EXPECT_EQ(t.Mask(), 15u);
  EXPECT_EQ(t.Count(), 9);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(t.Get(Key(i)), i) << i;
}

TEST(THashTest, GrowthCheckRunsBeforeTheLookupEvenForAPresentKey) {
  THashInteger t;
  for (int i = 1; i <= 8; ++i) t.Set(Key(i), i);
  t.Set(Key(3), 33);  // present: no new entry, but the table grows first
  EXPECT_EQ(t.Count(), 8);
  EXPECT_EQ(t.Mask(), 15u);
  EXPECT_EQ(t.Get(Key(3)), 33);
}

TEST(THashTest, LoadStaysAtMostOneEntryPerBucketOverManyKeys) {
  THashInteger t;
  for (int i = 0; i < 5000; ++i) t.Set(Key(i), i);
  EXPECT_LE(static_cast<uint32_t>(t.Count()), t.Mask() + 1);
  // 5000 entries are too many for 4096 buckets, and 8192 is the next doubling.
  EXPECT_EQ(t.Mask() + 1, 8192u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(t.Get(Key(i)), i) << i;
  EXPECT_FALSE(t.Exists(u"key5000"));
}

TEST(THashTest, BucketLimitStopsGrowthButNotInsertion) {
  THashInteger t;
  t.SetBucketLimit(8);
  // At the limit, entries keep joining the same eight buckets, more than twelve to a bucket on
  // average, and lookups must still find them.
  for (int i = 0; i < 100; ++i) t.Set(Key(i), i + 1);
  EXPECT_EQ(t.Mask(), 7u);
  t.Grow(2);
  EXPECT_EQ(t.Mask(), 7u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(t.Get(Key(i)), i + 1);

  t.SetBucketLimit(32);
  // With the limit raised, this one call goes from 8 buckets to 32.
  t.Grow(2);
  EXPECT_EQ(t.Mask(), 31u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(t.Get(Key(i)), i + 1);
}

TEST(THashTest, KeysDifferingOnlyInCaseAreDifferentKeys) {
  THashInteger t;
  t.Set(u"Sheet", 1);
  t.Set(u"SHEET", 2);
  t.Set(u"sheet", 3);
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(t.Get(u"Sheet"), 1);
  EXPECT_EQ(t.Get(u"SHEET"), 2);
  EXPECT_EQ(t.Get(u"sheet"), 3);
  EXPECT_EQ(t.Get(u"sHeet"), 0);
}

TEST(THashTest, KeysListBucketOrderThenNewestFirstWithinABucket) {
  // Single letters hash to code + 2: "A" (67) and "I" (75) share bucket 3,
  // "B" (68) is bucket 4, "C" (69) bucket 5.
  THash t;
  t.FindOrAdd(u"C");
  t.FindOrAdd(u"A");
  t.FindOrAdd(u"B");
  t.FindOrAdd(u"I");
  EXPECT_EQ(t.Keys(), (std::vector<std::string>{"I", "A", "B", "C"}));
  EXPECT_EQ(THash().Keys(), std::vector<std::string>{});
}

TEST(THashTest, TypedTablesGiveNeutralValuesForAbsentKeysAndOverwriteOnSet) {
  THashInteger ints;
  EXPECT_EQ(ints.Get(u"x"), 0);
  ints.Set(u"x", -5);
  ints.Set(u"x", 7);
  EXPECT_EQ(ints.Get(u"x"), 7);
  EXPECT_EQ(ints.Count(), 1);

  THashString strings;
  EXPECT_EQ(strings.Get(u"x"), "");
  strings.Set(u"x", "caf\xE9");
  EXPECT_EQ(strings.Get(u"x"), "caf\xE9");

  THashBool flags;
  EXPECT_FALSE(flags.Get(u"x"));
  flags.Set(u"x", true);
  EXPECT_TRUE(flags.Get(u"x"));
  flags.Set(u"x", false);
  EXPECT_FALSE(flags.Get(u"x"));
  // A stored false reads like an absent key through Get; Exists tells them apart.
  EXPECT_TRUE(flags.Exists(u"x"));
}

TEST(TWideStringArrayTest, IndexesAreDecimalKeys) {
  TWideStringArray a;
  a.Set(7, u"seven");
  EXPECT_EQ(a.Get(7), u"seven");
  EXPECT_EQ(a.Get(8), u"");
  // The index 7 is stored under its decimal text, so it can also be looked up as a string.
  EXPECT_TRUE(a.Exists(u"7"));
  a.Set(-3, u"minus");
  EXPECT_TRUE(a.Exists(u"-3"));
  EXPECT_EQ(a.Get(-3), u"minus");
  a.Set(7, u"again");
  EXPECT_EQ(a.Get(7), u"again");
  EXPECT_EQ(a.Count(), 2);
}

TEST(DecimalKeyTest, WritesEveryInt64) {
  EXPECT_EQ(DecimalKey(0).view(), u"0");
  EXPECT_EQ(DecimalKey(1234567).view(), u"1234567");
  EXPECT_EQ(DecimalKey(-42).view(), u"-42");
  // The magnitude of INT64_MIN is one more than INT64_MAX, so negating it as a signed value would
  // overflow.
  EXPECT_EQ(DecimalKey(INT64_MIN).view(), u"-9223372036854775808");
  EXPECT_EQ(DecimalKey(INT64_MAX).view(), u"9223372036854775807");
}

// A table of another unit: entries own a resource and are freed with the
// table (checked under the address sanitizer).
struct OwningEntry : THashEntry {
  std::unique_ptr<std::vector<int>> payload;
};
class OwningTable : public THashOf<OwningEntry> {};

TEST(THashOfTest, DerivedEntriesAreCreatedByTheFactoryAndOwnedByTheTable) {
  OwningTable t;
  // The reference from FindOrAdd is used at once to fill the new entry; each payload holds ten
  // copies of its key's number, so any position in key17 reads 17.
  for (int i = 0; i < 50; ++i) t.FindOrAdd(Key(i)).payload = std::make_unique<std::vector<int>>(10, i);
  ASSERT_NE(t.Find(u"key17"), nullptr);
  EXPECT_EQ(t.Find(u"key17")->payload->at(3), 17);
  EXPECT_EQ(t.Find(u"nope"), nullptr);
  int seen = 0;
  t.ForEach([&seen](OwningEntry& e) { seen += e.payload ? 1 : 0; });
  EXPECT_EQ(seen, 50);
}

}  // namespace
}  // namespace xls
