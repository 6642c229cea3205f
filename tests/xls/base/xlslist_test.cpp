#include "xls/base/xlslist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xls/base/text.h"

namespace xls {
namespace {

std::u16string K(int i) { return u"k" + IntToWide(i); }

// Shaped like the cell-format list: index 0 is a real entry and the first
// 16 entries are never use-counted. Filled with k0..k20 as the reader does.
class FormatListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.SetBaseIndex(0);
    list.SetFixedCount(16);
    list.SetDefaultKey(u"default");
    for (int i = 0; i <= 20; ++i) list.SetAt(i, K(i));
  }
  TXLSKeyList list;
};

TEST_F(FormatListTest, SetAtCountsOneUseOnlyPastTheFixedEntries) {
  EXPECT_EQ(list.Count(), 21);
  for (int i = 0; i <= 15; ++i) EXPECT_EQ(list.UseCountOf(i), 0) << i;
  for (int i = 16; i <= 20; ++i) EXPECT_EQ(list.UseCountOf(i), 1) << i;
  EXPECT_EQ(list.UsedCount(), 5);
  EXPECT_EQ(list.Key(0), u"k0");
  EXPECT_EQ(list.Key(20), u"k20");
  EXPECT_EQ(list.Key(21), u"default");
  EXPECT_EQ(list.Key(-1), u"default");
}

TEST_F(FormatListTest, FixedEntriesIgnoreUseChangesCountedOnesGoUpAndBack) {
  list.AddUse(3);
  list.ChangeUse(3, 4);
  EXPECT_EQ(list.UseCountOf(3), 0);
  EXPECT_EQ(list.UseCountOf(4), 0);

  list.ChangeUse(0, 20);  // a cell takes XF 20
  EXPECT_EQ(list.UseCountOf(20), 2);
  list.ChangeUse(20, 0);  // and gives it back
  EXPECT_EQ(list.UseCountOf(20), 1);
  EXPECT_EQ(list.UsedCount(), 5);

  list.ChangeUse(20, 3);  // the last use goes: the entry stays, unused
  EXPECT_EQ(list.UseCountOf(20), 0);
  EXPECT_EQ(list.UsedCount(), 4);
  // A use moved to where it is changes no count, used or unused.
  list.ChangeUse(20, 20);
  list.ChangeUse(19, 19);
  EXPECT_EQ(list.UseCountOf(20), 0);
  EXPECT_EQ(list.UseCountOf(19), 1);
  EXPECT_EQ(list.UsedCount(), 4);
  EXPECT_EQ(list.Key(20), u"k20");
  EXPECT_EQ(list.Count(), 21);
}

TEST_F(FormatListTest, UseChangesOutsideTheListAreIgnored) {
  list.ChangeUse(500, 900);
  list.AddUse(21);
  EXPECT_EQ(list.UsedCount(), 5);
  EXPECT_EQ(list.Count(), 21);
}

TEST_F(FormatListTest, ReplaceWithTheKeyAlreadyHeldChangesNothing) {
  EXPECT_EQ(list.Replace(5, K(5)), 5);
  EXPECT_EQ(list.Replace(18, K(18)), 18);
  EXPECT_EQ(list.UseCountOf(18), 1);
  EXPECT_EQ(list.UsedCount(), 5);
  EXPECT_EQ(list.Count(), 21);
}

TEST_F(FormatListTest, ReplaceFindsAnExistingKeyAndMovesOneUse) {
  EXPECT_EQ(list.Replace(20, K(17)), 17);
  EXPECT_EQ(list.UseCountOf(17), 2);
  EXPECT_EQ(list.UseCountOf(20), 0);
  EXPECT_EQ(list.UsedCount(), 4);
  // From no format (0) to a fixed entry: nothing is counted.
  EXPECT_EQ(list.Replace(0, K(7)), 7);
  EXPECT_EQ(list.UsedCount(), 4);
  EXPECT_EQ(list.Count(), 21);
}

TEST_F(FormatListTest, ReplaceAppendsANewKeyWithOneUse) {
  EXPECT_EQ(list.Replace(19, u"fresh"), 21);
  EXPECT_EQ(list.Count(), 22);
  EXPECT_EQ(list.Key(21), u"fresh");
  EXPECT_EQ(list.UseCountOf(21), 1);
  EXPECT_EQ(list.UseCountOf(19), 0);
  EXPECT_EQ(list.UsedCount(), 5);
  EXPECT_EQ(list.Replace(0, u"fresh"), 21);  // found again through the hash
  EXPECT_EQ(list.UseCountOf(21), 2);
}

TEST_F(FormatListTest, IndexZeroIsNeverFoundThroughTheHash) {
  // The hash answers 0 for "absent", so asking for k0 appends an equal entry.
  EXPECT_EQ(list.Replace(0, K(0)), 21);
  EXPECT_EQ(list.Key(21), u"k0");
  EXPECT_EQ(list.UseCountOf(21), 1);
  EXPECT_EQ(list.Replace(0, K(0)), 21);  // the hash now points at the copy
  EXPECT_EQ(list.Count(), 22);
}

TEST_F(FormatListTest, AnOverwrittenEntryIsNotFoundUnderItsOldKey) {
  list.SetAt(17, u"other");
  EXPECT_EQ(list.Key(17), u"other");
  EXPECT_EQ(list.UsedCount(), 5);  // the replaced entry's use is gone with it
  const int32_t idx = list.Replace(0, K(17));
  EXPECT_EQ(idx, 21);
  EXPECT_EQ(list.Key(idx), K(17));
  EXPECT_EQ(list.Replace(0, u"other"), 17);
}

TEST_F(FormatListTest, RenumberKeepsFixedAndUsedEntriesInOrder) {
  list.ChangeUse(18, 0);
  list.Renumber();
  EXPECT_EQ(list.NewIndexOf(0), 1);
  EXPECT_EQ(list.NewIndexOf(15), 16);
  EXPECT_EQ(list.NewIndexOf(17), 18);
  EXPECT_EQ(list.NewIndexOf(18), 0);
  EXPECT_EQ(list.NewIndexOf(19), 19);
  EXPECT_EQ(list.NewIndexOf(20), 20);
  EXPECT_EQ(list.NewIndexOf(99), 0);
  ASSERT_EQ(list.Renumbered().size(), 20u);
  EXPECT_EQ(list.Renumbered()[18]->OldIndex, 19);  // 18 is left out
  EXPECT_EQ(list.UsedCount(), 20);
}

TEST_F(FormatListTest, ResetUsesAndClear) {
  list.ResetUses();
  EXPECT_EQ(list.UsedCount(), 0);
  EXPECT_EQ(list.UseCountOf(20), 0);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 50);
  EXPECT_EQ(list.BaseIndex(), 0);
  EXPECT_EQ(list.FixedCount(), 16);
  EXPECT_EQ(list.Key(0), u"default");
  EXPECT_EQ(list.Replace(0, K(3)), 0);  // a fresh hash: k3 appends at index 0
}

TEST(TXLSKeyListTest, BaseIndexOneIsTheDefaultAndFirstAppendIsOne) {
  TXLSKeyList list;
  EXPECT_EQ(list.BaseIndex(), 1);
  EXPECT_EQ(list.FixedCount(), 0);
  EXPECT_EQ(list.Replace(0, u"a"), 1);
  EXPECT_EQ(list.Replace(0, u"a"), 1);
  EXPECT_EQ(list.UseCountOf(1), 2);
  EXPECT_EQ(list.Replace(0, u"A"), 2);  // keys are case-sensitive
  EXPECT_EQ(list.Key(0), u"");
}

TEST(TXLSKeyListTest, GrowsInStepsOfFiftyAndSurvivesAGap) {
  TXLSKeyList list;
  list.SetBaseIndex(0);
  for (int i = 0; i < 120; ++i) list.SetAt(i, K(i));
  EXPECT_EQ(list.Capacity(), 150);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(list.Key(i), K(i));

  list.SetAt(400, u"far");  // beyond the filling order: still stored safely
  EXPECT_EQ(list.Count(), 401);
  EXPECT_EQ(list.Key(400), u"far");
  EXPECT_EQ(list.Key(300), u"");
  EXPECT_EQ(list.Capacity() % 50, 0);
}

TEST(TXLSStringListTest, AddFindsOrAppendsAndIndexOfAnswersZeroWhenAbsent) {
  TXLSStringList list;
  EXPECT_EQ(list.Add(u"General"), 0);
  EXPECT_EQ(list.Add(u"0.00"), 1);
  EXPECT_EQ(list.Add(u"General"), 0);
  EXPECT_EQ(list.Add(u"GENERAL"), 2);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf(u"0.00"), 1);
  EXPECT_EQ(list.IndexOf(u"missing"), 0);
  EXPECT_TRUE(list.Contains(u"General"));
  EXPECT_FALSE(list.Contains(u"missing"));
  EXPECT_EQ(list.Get(1), u"0.00");
  EXPECT_EQ(list.Get(3), u"");
  EXPECT_EQ(list.Get(-1), u"");
}

TEST(TXLSStringListTest, SetAtExtendsCountAndTheLaterIndexWins) {
  TXLSStringList list;
  list.SetAt(-1, u"ignored");
  EXPECT_EQ(list.Count(), 0);
  list.SetAt(5, u"x");
  list.SetAt(9, u"x");
  EXPECT_EQ(list.Count(), 10);
  EXPECT_EQ(list.IndexOf(u"x"), 9);
  EXPECT_EQ(list.Get(7), u"");
  EXPECT_GE(list.Capacity(), list.Count());

  // Replacing the text under an index: the old text is no longer found there.
  list.SetAt(9, u"y");
  EXPECT_EQ(list.IndexOf(u"y"), 9);
  EXPECT_NE(list.Add(u"x"), 9);
}

TEST(TXLSStringListTest, ContentIdsStartWhereTheOwnerMovedCount) {
  TXLSStringList list;
  list.SetCount(164);
  EXPECT_EQ(list.Add(u"0.000"), 164);
  EXPECT_EQ(list.Add(u"0.0000"), 165);
  list.SetAt(170, u"#,##0.0");
  EXPECT_EQ(list.Add(u"new"), 171);
  EXPECT_EQ(list.Get(100), u"");
}

// Entries that count their destruction, to show what the list frees.
struct CountedEntry : TXLSObjEntry {
  CountedEntry(std::u16string key, int xf, int* destroyed)
      : TXLSObjEntry(std::move(key)), xf_index(xf), destroyed_(destroyed) {}
  ~CountedEntry() override { ++*destroyed_; }
  int xf_index;
  int* destroyed_;
};

TEST(TXLSObjListTest, SameKeyReplacesInPlaceNewKeysAppend) {
  int destroyed = 0;
  {
    TXLSObjList list;
    list.SetBaseIndex(0);
    EXPECT_EQ(list.Add(std::make_unique<CountedEntry>(u"00", 0, &destroyed)), 0);
    EXPECT_EQ(list.Add(std::make_unique<CountedEntry>(u"03", 16, &destroyed)), 1);
    EXPECT_EQ(list.Add(std::make_unique<CountedEntry>(u"00", 21, &destroyed)), 0);
    EXPECT_EQ(destroyed, 1);  // the replaced entry
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(static_cast<CountedEntry*>(list.Get(0))->xf_index, 21);
    EXPECT_EQ(list.Get(2), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Add(nullptr), -1);

    list.Clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.BaseIndex(), 0);
    EXPECT_EQ(list.Add(std::make_unique<CountedEntry>(u"03", 16, &destroyed)), 0);
  }
  EXPECT_EQ(destroyed, 4);  // the list frees what it holds
}

TEST(TXLSObjListTest, DefaultBaseIndexOneAndGrowthPastFifty) {
  TXLSObjList list;
  for (int i = 0; i < 120; ++i) EXPECT_EQ(list.Add(std::make_unique<TXLSObjEntry>(K(i))), i + 1);
  EXPECT_EQ(list.Capacity(), 150);
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(list.Get(120)->Key, K(119));
  EXPECT_EQ(list.IndexOf(K(60)), 61);
  EXPECT_EQ(list.IndexOf(u"absent"), -1);
}

}  // namespace
}  // namespace xls
