/*
 * Checks a reference-counted text table through its public calls, with a fresh table in each test.
 * Adding a text yields an index from 1 upwards, adding it again returns that index with one more
 * reference, and the last release frees the slot for another text. Expected indexes are therefore
 * literal numbers that depend on the exact order of adds and releases before them. Later tests
 * compare long random runs with a plain map and check how storage grows and shrinks.
 */
#include "xls/model/xlssst.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "xls/base/text.h"

namespace xls {
namespace {

// Gives a distinct text for each number. A fresh table filled with T(1), T(2) and so on hands out
// matching indexes, so index i can be checked against T(i).
std::u16string T(int i) { return u"text" + IntToWide(i); }

TEST(TXLSStringTableTest, EqualTextsShareOneCountedEntry) {
  TXLSStringTable st;
  const int32_t i = st.AddText(u"North");
  EXPECT_EQ(i, 1);
  EXPECT_EQ(st.AddText(u"North"), i);
  EXPECT_EQ(st.AddText(u"North"), i);
  EXPECT_EQ(st.RefCount(i), 3);
  EXPECT_EQ(st.TotalRefs(), 3);
  EXPECT_EQ(st.UniqueCount(), 1);

  // The count goes from 3 to 1 here, so the text must still be readable; the third release frees
  // it.
  st.ReleaseText(i);
  st.ReleaseText(i);
  EXPECT_EQ(st.GetText(i), u"North");
  st.ReleaseText(i);
  EXPECT_EQ(st.RefCount(i), 0);
  EXPECT_EQ(st.GetText(i), u"");
  EXPECT_EQ(st.TotalRefs(), 0);
  EXPECT_EQ(st.UniqueCount(), 0);
}

TEST(TXLSStringTableTest, FreedIndexesAreReusedLastInFirstOut) {
  TXLSStringTable st;
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(st.AddText(T(i)), i);
  // Neither 2 nor 3 is the highest index at its release, so both go on the free stack, with 3 on
  // top. The adds below therefore get 3, then 2, and then 5, one past the highest index.
  st.ReleaseText(2);
  st.ReleaseText(3);
  EXPECT_EQ(st.HighIndex(), 4);
  EXPECT_EQ(st.FreeStackSize(), 2);
  EXPECT_EQ(st.AddText(u"e"), 3);
  EXPECT_EQ(st.AddText(u"f"), 2);
  EXPECT_EQ(st.AddText(u"g"), 5);
  EXPECT_EQ(st.GetText(3), u"e");
  EXPECT_EQ(st.GetText(2), u"f");
  EXPECT_EQ(st.GetText(4), T(4));
}

TEST(TXLSStringTableTest, ReleasingTheHighestIndexLowersHighIndex) {
  TXLSStringTable st;
  for (int i = 1; i <= 3; ++i) st.AddText(T(i));
  // Freeing the top slot lowers HighIndex from 3 to 2 instead of filling the free stack, so the
  // next add gets 3 by extending the range again.
  st.ReleaseText(3);
  EXPECT_EQ(st.HighIndex(), 2);
  EXPECT_EQ(st.FreeStackSize(), 0);
  EXPECT_EQ(st.GetText(3), u"");
  EXPECT_EQ(st.AddText(u"next"), 3);
}

TEST(TXLSStringTableTest, CaseMattersAndTheEmptyTextIsAnEntry) {
  TXLSStringTable st;
  const int32_t lower = st.AddText(u"total");
  const int32_t upper = st.AddText(u"TOTAL");
  const int32_t empty = st.AddText(u"");
  EXPECT_NE(lower, upper);
  EXPECT_EQ(empty, 3);
  EXPECT_EQ(st.AddText(u""), empty);
  EXPECT_EQ(st.RefCount(empty), 2);
  // An unused index also reads as the empty text, so GetText can't tell the two apart; RefCount
  // above does.
  EXPECT_EQ(st.GetText(empty), u"");
  EXPECT_EQ(st.UniqueCount(), 3);
}

TEST(TXLSStringTableTest, AReleasedTextIsNoLongerFoundByItsText) {
  TXLSStringTable st;
  st.AddText(u"a");
  st.AddText(u"b");
  st.AddText(u"c");
  st.ReleaseText(2);
  // "b" is new again (in its old, reused slot), with a count of one.
  EXPECT_EQ(st.AddText(u"b"), 2);
  EXPECT_EQ(st.RefCount(2), 1);
  EXPECT_EQ(st.UniqueCount(), 3);
}

TEST(TXLSStringTableTest, IndexesNotInUseAreIgnored) {
  TXLSStringTable st;
  st.AddText(u"a");
  st.AddText(u"b");
  st.ReleaseText(1);
  for (int32_t bad : {0, -1, 1, 3, 1000000}) st.ReleaseText(bad);  // 1 is already free
  EXPECT_EQ(st.TotalRefs(), 1);
  EXPECT_EQ(st.UniqueCount(), 1);
  // Index 1 was released twice but is stacked once. A second push would let two later texts share
  // the slot.
  EXPECT_EQ(st.FreeStackSize(), 1);
  EXPECT_EQ(st.GetText(0), u"");
  EXPECT_EQ(st.GetText(-5), u"");
  EXPECT_EQ(st.GetText(3), u"");
  EXPECT_EQ(st.RefCount(2), 1);
}

TEST(TXLSStringTableTest, ExchangeTextMovesOneReference) {
  TXLSStringTable st;
  const int32_t a = st.AddText(u"a");
  const int32_t b = st.AddText(u"b");
  // The single reference of a moves to b: a drops to 0 and is freed, b rises to 2, and the total
  // stays 2.
  st.ExchangeText(a, b);
  EXPECT_EQ(st.RefCount(a), 0);
  EXPECT_EQ(st.RefCount(b), 2);
  EXPECT_EQ(st.TotalRefs(), 2);

  st.ExchangeText(0, b);  // from nothing
  EXPECT_EQ(st.RefCount(b), 3);
  st.ExchangeText(b, 0);  // to nothing
  EXPECT_EQ(st.RefCount(b), 2);

  // An index for itself keeps the entry alive, even at its last reference.
  const int32_t c = st.AddText(u"c");  // reuses a's freed slot
  st.ExchangeText(c, c);
  EXPECT_EQ(st.RefCount(c), 1);
  EXPECT_EQ(st.GetText(c), u"c");
  // Finding c by its text shows it is still in the hash index. This also raises its count to 2,
  // hence the two releases below.
  EXPECT_EQ(st.AddText(u"c"), c);

  // A free index gets no reference: it would count a slot nobody can find.
  st.ReleaseText(c);
  st.ReleaseText(c);
  st.ExchangeText(0, c);
  EXPECT_EQ(st.RefCount(c), 0);
  EXPECT_EQ(st.TotalRefs(), 2);
  EXPECT_EQ(st.UniqueCount(), 1);
}

TEST(TXLSStringTableTest, AddReferenceCountsOnlyEntriesInUse) {
  TXLSStringTable st;
  const int32_t a = st.AddText(u"a");
  const int32_t b = st.AddText(u"b");
  EXPECT_TRUE(st.AddReference(a));
  EXPECT_TRUE(st.AddReference(a));
  EXPECT_EQ(st.RefCount(a), 3);
  EXPECT_EQ(st.TotalRefs(), 4);
  EXPECT_EQ(st.UniqueCount(), 2);
  EXPECT_EQ(st.AddText(u"a"), a);  // still found by its text
  EXPECT_EQ(st.RefCount(a), 4);

  // b is the highest index, so this release lowers the range and leaves b outside it, while 3 was
  // never handed out.
  st.ReleaseText(b);
  for (int32_t not_in_use : {0, -1, b, 3, 1000000}) EXPECT_FALSE(st.AddReference(not_in_use));
  EXPECT_EQ(st.RefCount(b), 0);
  EXPECT_EQ(st.TotalRefs(), 4);
  EXPECT_EQ(st.UniqueCount(), 1);
  EXPECT_EQ(st.GetText(b), u"");

  EXPECT_TRUE(st.Holds(a, u"a"));
  for (int32_t not_holding : {0, -1, b, 3}) EXPECT_FALSE(st.Holds(not_holding, u"a")) << not_holding;
  EXPECT_FALSE(st.Holds(a, u"A"));
  EXPECT_FALSE(st.Holds(a, u"ab"));

  // Each added reference is one release away from freeing the entry.
  for (int i = 0; i < 3; ++i) st.ReleaseText(a);
  // Two AddText and two AddReference calls brought a to 4, so three releases leave one.
  EXPECT_EQ(st.GetText(a), u"a");
  st.ReleaseText(a);
  EXPECT_EQ(st.RefCount(a), 0);
  EXPECT_EQ(st.TotalRefs(), 0);
  EXPECT_FALSE(st.Holds(a, u"a"));  // freed
  EXPECT_EQ(st.AddText(u"c"), a);   // its index now stands for another text
  EXPECT_FALSE(st.Holds(a, u"a"));
  EXPECT_TRUE(st.Holds(a, u"c"));
}

TEST(TXLSStringTableTest, RenumberGivesOutputPositionsToEntriesInUse) {
  TXLSStringTable st;
  for (int i = 1; i <= 4; ++i) st.AddText(T(i));
  EXPECT_EQ(st.GetOutputPosition(1), -1);  // nothing numbered yet
  st.ReleaseText(2);
  // Output positions count from 0 in index order and skip free slots: 1, 3 and 4 become 0, 1 and
  // 2.
  st.Renumber();
  EXPECT_EQ(st.GetOutputPosition(1), 0);
  EXPECT_EQ(st.GetOutputPosition(2), -1);
  EXPECT_EQ(st.GetOutputPosition(3), 1);
  EXPECT_EQ(st.GetOutputPosition(4), 2);
  EXPECT_EQ(st.GetOutputPosition(0), -1);
  EXPECT_EQ(st.GetOutputPosition(5), -1);
}

TEST(TXLSStringTableTest, HashIndexDoublesOnTheNinthText) {
  TXLSStringTable st;
  for (int i = 1; i <= 8; ++i) st.AddText(T(i));
  EXPECT_EQ(st.BucketCount(), 8);
  st.AddText(T(9));
  EXPECT_EQ(st.BucketCount(), 16);
  // Adding the texts again proves they survived the move to 16 buckets; a lost one would come back
  // with a new index.
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(st.AddText(T(i)), i);
}

// Random adds and releases against a plain map: every text in use is
// found again at its index, a released one is not, across bucket growth
// and chains of many texts per bucket.
TEST(TXLSStringTableTest, RandomAddsAndReleasesMatchAPlainMap) {
  TXLSStringTable st;
  std::map<std::u16string, std::pair<int32_t, int32_t>> model;  // text -> (index, refs)
  // The fixed seed makes a failing step repeatable.
  std::mt19937 rng(7);
  for (int step = 0; step < 40000; ++step) {
    const std::u16string text = T(static_cast<int>(rng() % 3000));
    auto it = model.find(text);
    if (it != model.end() && rng() % 2 == 0) {
      st.ReleaseText(it->second.first);
      if (--it->second.second == 0) model.erase(it);
      continue;
    }
    const int32_t index = st.AddText(text);
    if (it != model.end()) {
      ASSERT_EQ(index, it->second.first) << step;
      ++it->second.second;
    } else {
      // A new text may take a recycled index, so the model accepts whatever it is given and checks
      // it from then on.
      model[text] = {index, 1};
    }
  }
  EXPECT_EQ(st.UniqueCount(), static_cast<int32_t>(model.size()));
  EXPECT_GE(st.BucketCount(), st.UniqueCount());
  for (const auto& [text, use] : model) {
    EXPECT_EQ(st.GetText(use.first), text);
    EXPECT_EQ(st.RefCount(use.first), use.second);
    EXPECT_TRUE(st.Holds(use.first, text));
  }
  // Releasing everything leaves nothing to find.
  for (const auto& [text, use] : model)
    for (int32_t i = 0; i < use.second; ++i) st.ReleaseText(use.first);
  EXPECT_EQ(st.UniqueCount(), 0);
  EXPECT_EQ(st.TotalRefs(), 0);
  // The model still has the old indexes and texts, which now serve as stale pairs that must not
  // match.
  for (const auto& [text, use] : model) EXPECT_FALSE(st.Holds(use.first, text));
  const int32_t fresh = st.AddText(T(1));
  EXPECT_EQ(st.RefCount(fresh), 1);
  EXPECT_EQ(st.AddText(T(1)), fresh);
}

TEST(TXLSStringTableTest, EntriesNeverMoveAndStorageIsGivenBackFromTheTop) {
  constexpr int kTexts = 100000;
  TXLSStringTable st;
  st.AddText(T(1));
  // Comparing addresses after the adds below shows that growth leaves existing characters in
  // place.
  const char16_t* first = st.GetText(1).data();
  for (int i = 2; i <= kTexts; ++i) ASSERT_EQ(st.AddText(T(i)), i);
  EXPECT_EQ(st.GetText(1).data(), first);  // neither a block of 100 entries nor its texts move
  EXPECT_EQ(st.AllocatedBlocks(), kTexts / 100 + 1);
  EXPECT_EQ(st.DirectoryLength(), 1100);
  // Steps of 997 sample about a hundred entries at varying offsets within their blocks.
  for (int i = 1; i <= kTexts; i += 997) ASSERT_EQ(st.GetText(i), T(i));

  // Going downwards, each released index is the highest, so HighIndex falls every time and storage
  // can be given back from the end.
  for (int i = kTexts; i >= 1; --i) st.ReleaseText(i);
  EXPECT_EQ(st.HighIndex(), 0);
  EXPECT_EQ(st.UniqueCount(), 0);
  EXPECT_EQ(st.TotalRefs(), 0);
  // 200 spare slots and 200 spare directory positions are kept.
  EXPECT_EQ(st.AllocatedBlocks(), 2);
  EXPECT_EQ(st.DirectoryLength(), 200);
  EXPECT_EQ(st.AddText(u"again"), 1);
}

TEST(TXLSStringTableTest, FreeStackGrowsAndShrinksWithReleasesAndReuse) {
  TXLSStringTable st;
  for (int i = 1; i <= 1001; ++i) st.AddText(T(i));
  for (int i = 1; i <= 1000; ++i) st.ReleaseText(i);  // 1001 holds HighIndex up
  EXPECT_EQ(st.FreeStackSize(), 1000);
  EXPECT_EQ(st.HighIndex(), 1001);
  // Index 1000 was freed last and is reused first, so the loop counts down. The "n" prefix keeps
  // these texts different from T(1001), which is still in use.
  for (int i = 1000; i >= 1; --i) ASSERT_EQ(st.AddText(u"n" + IntToWide(i)), i);
  EXPECT_EQ(st.FreeStackSize(), 0);
  EXPECT_EQ(st.HighIndex(), 1001);
  EXPECT_EQ(st.UniqueCount(), 1001);
}

}  // namespace
}  // namespace xls
