#include "xls/model/cellheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "xls/formula/formula.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsxf.h"

namespace xls {
namespace {

std::unique_ptr<TXLSCompiledFormula> AFormula() { return std::make_unique<TXLSCompiledFormula>(nullptr); }

// One sheet's stores over a workbook's format list and string table.
class CellHeapTest : public ::testing::Test {
 protected:
  CellHeapTest() { make_heap(); }

  void make_heap() {
    heap_.reset();
    heap_ = std::make_unique<TXLSCellHeap>(xfs_, rows_, cols_, &strings_);
  }

  TXLSXFList xfs_;
  std::unique_ptr<TXLSStringTable> strings_ = std::make_unique<TXLSStringTable>();
  TXLSRowInfoList rows_{xfs_};
  TXLSColumnInfoList cols_{xfs_};
  std::unique_ptr<TXLSCellHeap> heap_;
};

TEST_F(CellHeapTest, LookupNeverCreates) {
  const size_t empty = heap_->MemoryUsage();
  EXPECT_EQ(heap_->FindCell(0, 0), nullptr);
  EXPECT_EQ(heap_->FindCell(65535, 255), nullptr);
  EXPECT_EQ(heap_->FindCell(70000, 0), nullptr);  // outside the sheet: absent
  EXPECT_EQ(heap_->RecordCount(), 0u);
  EXPECT_EQ(heap_->MemoryUsage(), empty);
  EXPECT_EQ(heap_->RowCount(), 0);
  EXPECT_EQ(heap_->ColCount(), 0);
  EXPECT_THROW(heap_->GetOrCreateCell(0, 256), std::out_of_range);
}

TEST_F(CellHeapTest, RecordsStayWhereTheyWereMade) {
  // The corners, neighbours sharing a column group, and enough records to
  // fill several pool chunks: every one is found again at its own address.
  TXLSCellRef& first = heap_->GetOrCreateCell(0, 0);
  TXLSCellRef& last = heap_->GetOrCreateCell(65535, 255);
  std::vector<TXLSCellRef*> made;
  for (int r = 0; r < 3000; ++r) made.push_back(&heap_->GetOrCreateCell(r * 7 % 65536, r % 256));
  EXPECT_EQ(&heap_->GetOrCreateCell(0, 0), &first);
  EXPECT_EQ(heap_->FindCell(65535, 255), &last);
  EXPECT_EQ(last.Row, 65535);
  EXPECT_EQ(last.Col, 255);
  for (int r = 0; r < 3000; ++r) {
    TXLSCellRef* cell = heap_->FindCell(r * 7 % 65536, r % 256);
    ASSERT_EQ(cell, made[static_cast<size_t>(r)]);
    EXPECT_EQ(cell->Row, r * 7 % 65536);
    EXPECT_EQ(cell->Col, r % 256);
  }
  EXPECT_EQ(heap_->FindCell(65535, 254), nullptr);
  EXPECT_EQ(heap_->FindCell(1, 0), nullptr);
  EXPECT_EQ(first.Kind(), ckEmpty);

  // A row that starts in one group of 16 columns and then reaches others.
  TXLSCellRef& d = heap_->GetOrCreateCell(40000, 3);
  heap_->StoreNumber(d, 4);
  EXPECT_EQ(heap_->FindCell(40000, 200), nullptr);
  TXLSCellRef& far = heap_->GetOrCreateCell(40000, 200);
  TXLSCellRef& near = heap_->GetOrCreateCell(40000, 20);
  EXPECT_EQ(heap_->FindCell(40000, 3), &d);
  EXPECT_EQ(heap_->FindCell(40000, 3)->Number(), 4);
  EXPECT_EQ(heap_->FindCell(40000, 200), &far);
  EXPECT_EQ(heap_->FindCell(40000, 20), &near);
  EXPECT_EQ(heap_->FindCell(40000, 4), nullptr);
  EXPECT_EQ(heap_->FindCell(40000, 19), nullptr);
  int seen = 0;
  heap_->ForEachCell(40000, 40000, 0, 255, [&](TXLSCellRef& cell) {
    EXPECT_EQ(cell.Row, 40000);
    ++seen;
  });
  EXPECT_EQ(seen, 3);
}

TEST_F(CellHeapTest, RowsOfEveryShapeFindAndVisitTheirRecords) {
  // Orders in which a row's cells are made: left to right (one run, as
  // files store rows), with a gap, leftwards, interleaved with another row,
  // across groups of 16 columns and the whole row width.
  struct Case {
    const char* what;
    std::vector<int> cols;
    bool other_row_between = false;  // a record of the next row after each
  };
  std::vector<int> whole(256);
  for (int c = 0; c < 256; ++c) whole[static_cast<size_t>(c)] = c;
  const std::vector<Case> cases = {
      {"left to right", {2, 3, 4, 5}},
      {"left to right, another row between", {2, 3, 4, 5}, true},
      {"a gap", {2, 3, 7, 8}},
      {"leftwards", {9, 8, 7}},
      {"again inside", {4, 5, 6, 5, 4}},
      {"again inside, another row between", {4, 5, 6, 5, 4, 7}, true},
      {"across groups", {14, 15, 16, 17, 40, 41}},
      {"whole width", whole},
      {"whole width, another row between", whole, true},
      {"scattered", {200, 3, 100, 4, 5}},
  };
  // Each order through both roads: the general one and the reader's, which
  // makes the next record of the row it filled last in place.
  int32_t row = 100;
  for (const bool reader_road : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(reader_road ? "reader's road" : "general road");
      const auto make = [&](int32_t r, int col) -> TXLSCellRef& {
        return reader_road ? heap_->GetOrCreateCell(r, col, 0) : heap_->GetOrCreateCell(r, col);
      };
      std::map<int, TXLSCellRef*> made;
      for (int col : c.cols) {
        TXLSCellRef& cell = make(row, col);
        if (made.count(col) != 0) {
          EXPECT_EQ(&cell, made[col]);
        }
        made[col] = &cell;
        heap_->StoreNumber(cell, col);
        // Another row in between: its record takes the next pool index.
        if (c.other_row_between) heap_->StoreNumber(make(row + 1, col), -1);
      }
      for (int col = 0; col < 256; ++col) {
        TXLSCellRef* found = heap_->FindCell(row, col);
        if (made.count(col) == 0) {
          EXPECT_EQ(found, nullptr) << col;
          continue;
        }
        ASSERT_EQ(found, made[col]) << col;
        EXPECT_EQ(found->Row, row);
        EXPECT_EQ(found->Col, col);
        EXPECT_EQ(found->Number(), col);
      }
      std::vector<int> visited;
      heap_->ForEachCell(row, row, 0, 255, [&](TXLSCellRef& cell) { visited.push_back(cell.Col); });
      std::vector<int> expected;
      for (const auto& entry : made) expected.push_back(entry.first);
      EXPECT_EQ(visited, expected);
      visited.clear();
      heap_->ForEachCell(row, row, 4, 7, [&](TXLSCellRef& cell) { visited.push_back(cell.Col); });
      expected.clear();
      for (const auto& entry : made)
        if (entry.first >= 4 && entry.first <= 7) expected.push_back(entry.first);
      EXPECT_EQ(visited, expected);
      row += 2;
    }
  }
}

TEST_F(CellHeapTest, TheWholeStoreIsVisitedInPositionOrder) {
  // Records made out of order, over several row blocks and both row shapes,
  // under one merged area over the whole sheet: the visit gives each record
  // once, row by row and left to right, covered ones included.
  const std::vector<std::pair<int, int>> made = {{65535, 255}, {300, 7}, {0, 3}, {256, 0},
                                                 {0, 1},       {300, 2}, {0, 2}, {300, 200}};
  for (const auto& [r, c] : made) heap_->StoreNumber(heap_->GetOrCreateCell(r, c), r * 1000 + c);
  heap_->MarkMergedArea(0, 65535, 0, 255, false);
  std::vector<std::pair<int, int>> visited;
  const TXLSCellHeap& store = *heap_;
  store.ForEachStoredCell([&](const TXLSCellRef& cell) { visited.emplace_back(cell.Row, cell.Col); });
  std::vector<std::pair<int, int>> expected = made;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(heap_->RecordCount(), made.size());  // the visit made nothing
}

TEST_F(CellHeapTest, UsedBoundsOnlyGrow) {
  heap_->GetOrCreateCell(5, 3);
  EXPECT_EQ(heap_->FirstRow(), 5);
  EXPECT_EQ(heap_->LastRow(), 5);
  EXPECT_EQ(heap_->RowCount(), 1);
  EXPECT_EQ(heap_->FirstCol(), 3);
  EXPECT_EQ(heap_->LastCol(), 3);
  EXPECT_EQ(heap_->ColCount(), 1);

  heap_->SetCellFormat(2, 7, 0);  // a format alone makes a record
  EXPECT_EQ(heap_->FindCell(2, 7)->Kind(), ckEmpty);
  EXPECT_EQ(heap_->FirstRow(), 2);
  EXPECT_EQ(heap_->LastRow(), 5);
  EXPECT_EQ(heap_->RowCount(), 4);
  EXPECT_EQ(heap_->FirstCol(), 3);
  EXPECT_EQ(heap_->LastCol(), 7);
  EXPECT_EQ(heap_->ColCount(), 5);

  heap_->StoreEmpty(*heap_->FindCell(2, 7));
  EXPECT_EQ(heap_->RowCount(), 4);

  // A first record at row 0, column 0 is one row and one column too.
  TXLSCellHeap other(xfs_, rows_, cols_, nullptr);
  other.GetOrCreateCell(0, 0);
  EXPECT_EQ(other.RowCount(), 1);
  EXPECT_EQ(other.ColCount(), 1);
}

TEST_F(CellHeapTest, EffectiveFormatComesFromCellColumnOrRow) {
  for (int i = 16; i <= 19; ++i) xfs_.SetAt(i, TXLSXFList::kDefaultCellKey);
  bool own = true;
  EXPECT_EQ(heap_->EffectiveXF(3, 3, &own), 0);
  EXPECT_FALSE(own);

  rows_.SetRowXF(3, 16);
  EXPECT_EQ(heap_->EffectiveXF(3, 3), 16);
  cols_.SetColumnXF(3, 17);
  EXPECT_EQ(heap_->EffectiveXF(3, 3, &own), 17);  // the column wins
  EXPECT_FALSE(own);
  EXPECT_EQ(heap_->EffectiveXF(3, 4), 16);

  // A new record takes the column's format and counts a use of it.
  EXPECT_EQ(xfs_.UseCountOf(17), 2);  // SetAt's one and the column's
  TXLSCellRef& cell = heap_->GetOrCreateCell(3, 3);
  EXPECT_EQ(cell.XFIndex, 17);
  EXPECT_EQ(xfs_.UseCountOf(17), 3);
  EXPECT_EQ(heap_->EffectiveXF(3, 3, &own), 17);
  EXPECT_TRUE(own);

  // SetCellFormat moves the cell's use.
  heap_->SetCellFormat(3, 3, 18);
  EXPECT_EQ(xfs_.UseCountOf(17), 2);
  EXPECT_EQ(xfs_.UseCountOf(18), 2);
  // A record without a format of its own gives nothing up.
  heap_->SetCellFormat(9, 9, 19);
  EXPECT_EQ(xfs_.UseCountOf(19), 2);
  EXPECT_EQ(heap_->EffectiveXF(9, 9, &own), 19);
  EXPECT_TRUE(own);
}

TEST_F(CellHeapTest, ContentsKeepTheStringTableCounts) {
  TXLSCellRef& a = heap_->GetOrCreateCell(0, 0);
  TXLSCellRef& b = heap_->GetOrCreateCell(0, 1);
  heap_->StoreText(a, u"shared");
  heap_->StoreText(b, u"shared");
  const int32_t index = a.StringIndex();
  EXPECT_EQ(b.StringIndex(), index);
  EXPECT_EQ(strings_->RefCount(index), 2);
  EXPECT_EQ(heap_->TextOf(a), u"shared");

  heap_->StoreNumber(b, 2.5);
  EXPECT_EQ(b.Kind(), ckNumber);
  EXPECT_EQ(b.Number(), 2.5);
  EXPECT_EQ(b.StringIndex(), -1);
  EXPECT_EQ(strings_->RefCount(index), 1);

  // Clearing keeps numbers; storing empty drops them.
  heap_->ClearValue(b);
  EXPECT_EQ(b.Kind(), ckNumber);
  heap_->StoreEmpty(b);
  EXPECT_EQ(b.Kind(), ckEmpty);

  // A formula replaces the text, and a second formula the first.
  heap_->SetCellFormula(0, 0, AFormula());
  EXPECT_EQ(a.Kind(), ckFormula);
  EXPECT_NE(a.Formula(), nullptr);
  EXPECT_EQ(strings_->RefCount(index), 0);
  heap_->SetCellFormula(0, 0, AFormula());
  heap_->SetCellFormula(0, 0, nullptr);
  EXPECT_EQ(a.Kind(), ckEmpty);
  EXPECT_EQ(a.Formula(), nullptr);

  heap_->StoreDate(a, 39448);
  EXPECT_EQ(a.Kind(), ckDate);
  EXPECT_EQ(a.Number(), 39448);
  heap_->StoreText(a, u"");
  EXPECT_EQ(a.Kind(), ckString);
  EXPECT_EQ(heap_->TextOf(a), u"");
  EXPECT_GE(a.StringIndex(), 1);
}

TEST_F(CellHeapTest, StoringAStringIndexIsStoringItsText) {
  const int32_t shared = strings_->AddText(u"shared");  // the reader's own reference
  // Over a text of the same entry, over another text, over a number.
  TXLSCellRef& same = heap_->GetOrCreateCell(0, 0);
  heap_->StoreText(same, u"shared");
  TXLSCellRef& other = heap_->StoreStringIndex(0, 1, shared);
  heap_->StoreText(other, u"other");
  const int32_t other_index = other.StringIndex();
  heap_->StoreStringIndex(same, shared);
  heap_->StoreStringIndex(other, shared);
  heap_->StoreNumber(heap_->GetOrCreateCell(0, 2), 4);
  heap_->StoreStringIndex(0, 2, shared);
  for (int32_t col = 0; col < 3; ++col) {
    const TXLSCellRef* cell = heap_->FindCell(0, col);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Kind(), ckString);
    EXPECT_EQ(cell->StringIndex(), shared);
    EXPECT_EQ(heap_->TextOf(*cell), u"shared");
  }
  EXPECT_EQ(strings_->RefCount(shared), 4);
  EXPECT_EQ(strings_->RefCount(other_index), 0);  // the replaced text went back

  // An index not in use stores an empty text, as its text reads.
  TXLSCellRef& unused = heap_->StoreStringIndex(5, 5, 999);
  EXPECT_EQ(unused.Kind(), ckString);
  EXPECT_EQ(heap_->TextOf(unused), u"");
  EXPECT_EQ(strings_->RefCount(unused.StringIndex()), 1);

  // A covered cell of a merged area keeps what it holds.
  heap_->MarkMergedArea(2, 3, 0, 1, false);
  TXLSCellRef& covered = heap_->StoreStringIndex(3, 1, shared);
  EXPECT_TRUE(covered.IsCovered());
  EXPECT_EQ(covered.Kind(), ckEmpty);
  EXPECT_EQ(heap_->StoreStringIndex(2, 0, shared).StringIndex(), shared);  // the anchor stores
  EXPECT_EQ(strings_->RefCount(shared), 5);

  heap_.reset();
  EXPECT_EQ(strings_->RefCount(shared), 1);
  EXPECT_EQ(strings_->TotalRefs(), 1);
}

TEST_F(CellHeapTest, DestructionHandsTextsBackWhileTheTableExists) {
  heap_->StoreText(heap_->GetOrCreateCell(1, 1), u"one");
  heap_->StoreText(heap_->GetOrCreateCell(300, 200), u"one");
  heap_->StoreText(heap_->GetOrCreateCell(2, 2), u"two");
  heap_->SetCellFormula(3, 3, AFormula());
  EXPECT_EQ(strings_->UniqueCount(), 2);
  heap_.reset();
  EXPECT_EQ(strings_->UniqueCount(), 0);
  EXPECT_EQ(strings_->TotalRefs(), 0);

  // A workbook going away drops its table first: nothing is handed back.
  make_heap();
  heap_->StoreText(heap_->GetOrCreateCell(1, 1), u"kept");
  TXLSStringTable* table = strings_.get();
  auto detached = std::move(strings_);  // the source now answers nullptr
  heap_.reset();
  EXPECT_EQ(table->UniqueCount(), 1);
}

TEST_F(CellHeapTest, FormulasThatComeAndGoAreFreedOnce) {
  // The leak and double-free checks of the sanitizer build watch this: a
  // record takes a formula again after a number, a text, a merge that
  // covered it and one that was lifted, and the store ends with some.
  TXLSCellRef& cell = heap_->GetOrCreateCell(2, 2);
  for (int round = 0; round < 3; ++round) {
    heap_->StoreFormula(cell, AFormula());
    heap_->StoreNumber(cell, round);
    heap_->StoreFormula(cell, AFormula());
    heap_->StoreText(cell, u"t");
    heap_->StoreFormula(cell, AFormula());
    heap_->MarkMergedArea(1, 2, 1, 2, false);  // (2, 2) is covered: its formula goes
    EXPECT_EQ(cell.Formula(), nullptr);
    heap_->ClearMergedArea(1, 1);
  }
  heap_->StoreFormula(cell, AFormula());
  for (int32_t col = 0; col < 40; ++col) heap_->SetCellFormula(7, col, AFormula());
  heap_->SetCellFormula(7, 3, nullptr);
  EXPECT_NE(cell.Formula(), nullptr);
  EXPECT_FALSE(cell.Merged());
  heap_.reset();
}

TEST_F(CellHeapTest, CommentsMakeTheirRecord) {
  EXPECT_EQ(heap_->CommentAt(4, 1), nullptr);
  heap_->GetOrCreateComment(4, 1).Text = u"note";
  ASSERT_NE(heap_->FindCell(4, 1), nullptr);
  EXPECT_EQ(heap_->CommentAt(4, 1)->Text, u"note");
  EXPECT_EQ(&heap_->GetOrCreateComment(4, 1), heap_->CommentAt(4, 1));
}

// --------------------------------------------------------------- merging

TEST_F(CellHeapTest, PlainMergeMarksExistingAndLaterRecords) {
  // B2:D4 with values in B2, C3 and D4 and a format on C2.
  heap_->StoreText(heap_->GetOrCreateCell(1, 1), u"anchor");
  heap_->StoreText(heap_->GetOrCreateCell(2, 2), u"lost");
  heap_->SetCellFormula(3, 3, AFormula());
  xfs_.SetAt(16, TXLSXFList::kDefaultCellKey);
  heap_->SetCellFormat(1, 2, 16);
  heap_->StoreNumber(heap_->GetOrCreateCell(4, 4), 9);  // outside

  heap_->MarkMergedArea(1, 3, 1, 3, false);
  ASSERT_EQ(heap_->MergedAreas().size(), 1u);
  const TXLSMergedArea area{1, 3, 1, 3};
  EXPECT_EQ(heap_->MergedAreas()[0], area);
  EXPECT_EQ(heap_->MergedAreas()[0].Rows(), 3);
  EXPECT_EQ(heap_->MergedAreas()[0].Cols(), 3);

  TXLSCellRef& b2 = *heap_->FindCell(1, 1);
  EXPECT_TRUE(b2.Merged());
  EXPECT_TRUE(b2.IsMergeAnchor());
  EXPECT_FALSE(b2.IsCovered());
  EXPECT_EQ(heap_->TextOf(b2), u"anchor");
  for (auto [r, c] : {std::pair{2, 2}, std::pair{3, 3}, std::pair{1, 2}}) {
    TXLSCellRef& cell = *heap_->FindCell(r, c);
    EXPECT_TRUE(cell.IsCovered()) << r << "," << c;
    EXPECT_EQ(cell.Kind(), ckEmpty) << r << "," << c;
    ASSERT_NE(heap_->MergedAreaAt(r, c), nullptr);
    EXPECT_EQ(*heap_->MergedAreaAt(r, c), area);
  }
  EXPECT_EQ(heap_->FindCell(1, 2)->XFIndex, 16);  // the format stays
  EXPECT_EQ(strings_->UniqueCount(), 1);          // "lost" handed back
  EXPECT_FALSE(heap_->FindCell(4, 4)->Merged());
  EXPECT_EQ(heap_->FindCell(4, 4)->Number(), 9);
  EXPECT_EQ(heap_->MergedAreaAt(4, 4), nullptr);

  // Only records that existed were touched; a later one is covered at once.
  EXPECT_EQ(heap_->RecordCount(), 5u);
  EXPECT_EQ(heap_->FindCell(3, 1), nullptr);
  EXPECT_TRUE(heap_->GetOrCreateCell(3, 1).IsCovered());
  EXPECT_TRUE(heap_->GetOrCreateCell(3, 3).IsCovered());
}

TEST_F(CellHeapTest, MergeAcrossMakesOneAreaPerRow) {
  heap_->MarkMergedArea(1, 3, 1, 3, true);
  ASSERT_EQ(heap_->MergedAreas().size(), 3u);
  for (int r = 1; r <= 3; ++r) {
    const TXLSMergedArea* area = heap_->MergedAreaAt(r, 2);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(*area, (TXLSMergedArea{r, r, 1, 3}));
    EXPECT_TRUE(heap_->GetOrCreateCell(r, 1).IsMergeAnchor()) << r;
    EXPECT_TRUE(heap_->GetOrCreateCell(r, 3).IsCovered()) << r;
  }
}

TEST_F(CellHeapTest, MergeGrowsOverCrossingAreas) {
  heap_->MarkMergedArea(2, 3, 2, 3, false);  // C3:D4
  int32_t r1 = 1, r2 = 2, c1 = 1, c2 = 2;    // B2:C3
  heap_->GrowOverMergedAreas(r1, r2, c1, c2);
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(r2, 3);
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(c2, 3);

  // Growth repeats: B2 joins an area that in turn reaches another.
  heap_->MarkMergedArea(0, 1, 0, 1, false);  // A1:B2
  heap_->MarkMergedArea(3, 4, 1, 1, false);  // B4:B5
  r1 = 2, r2 = 2, c1 = 1, c2 = 2;            // B3:C3 touches C3:D4 -> B3:D4 touches B4:B5
  heap_->GrowOverMergedAreas(r1, r2, c1, c2);
  EXPECT_EQ((TXLSMergedArea{r1, r2, c1, c2}), (TXLSMergedArea{2, 4, 1, 3}));
  EXPECT_EQ(heap_->MergedAreasTouching(2, 4, 1, 3).size(), 2u);

  // Marking the grown rectangle replaces what it covers.
  heap_->GetOrCreateCell(3, 3);  // D4, covered by C3:D4
  heap_->MarkMergedArea(r1, r2, c1, c2, false);
  ASSERT_EQ(heap_->MergedAreas().size(), 2u);  // A1:B2 and the new one
  EXPECT_EQ(*heap_->MergedAreaAt(3, 3), (TXLSMergedArea{2, 4, 1, 3}));
  EXPECT_EQ(*heap_->MergedAreaAt(4, 1), (TXLSMergedArea{2, 4, 1, 3}));
  EXPECT_TRUE(heap_->FindCell(3, 3)->IsCovered());
  EXPECT_EQ(*heap_->MergedAreaAt(0, 0), (TXLSMergedArea{0, 1, 0, 1}));
}

TEST_F(CellHeapTest, AnAreaThatOnlyPartlyOverlapsIsReplacedWhole) {
  heap_->GetOrCreateCell(0, 0);
  heap_->MarkMergedArea(0, 1, 0, 1, false);  // A1:B2
  heap_->MarkMergedArea(1, 2, 1, 2, false);  // B2:C3, taking B2
  ASSERT_EQ(heap_->MergedAreas().size(), 1u);
  EXPECT_FALSE(heap_->FindCell(0, 0)->Merged());
  EXPECT_EQ(heap_->MergedAreaAt(0, 0), nullptr);
  EXPECT_TRUE(heap_->GetOrCreateCell(1, 1).IsMergeAnchor());

  // Tall and small areas replace each other alike.
  heap_->MarkMergedArea(10, 1000, 0, 0, false);  // A11:A1001
  heap_->MarkMergedArea(500, 501, 0, 1, false);  // A501:B502, inside the tall one's rows
  EXPECT_EQ(heap_->MergedAreas().size(), 2u);
  EXPECT_EQ(heap_->MergedAreaAt(20, 0), nullptr);
  EXPECT_EQ(*heap_->MergedAreaAt(501, 1), (TXLSMergedArea{500, 501, 0, 1}));
  heap_->MarkMergedArea(0, 65535, 1, 1, false);  // all of column B
  ASSERT_EQ(heap_->MergedAreas().size(), 1u);
  EXPECT_EQ(*heap_->MergedAreaAt(40000, 1), (TXLSMergedArea{0, 65535, 1, 1}));
  EXPECT_EQ(heap_->MergedAreaAt(500, 0), nullptr);
}

TEST_F(CellHeapTest, ClearingAnAreaUnmarksWithoutRestoring) {
  heap_->StoreNumber(heap_->GetOrCreateCell(1, 2), 5);
  heap_->MarkMergedArea(1, 2, 1, 2, false);
  heap_->ClearMergedArea(1, 2);  // not an anchor: nothing happens
  EXPECT_EQ(heap_->MergedAreas().size(), 1u);
  heap_->ClearMergedArea(1, 1);
  EXPECT_TRUE(heap_->MergedAreas().empty());
  EXPECT_FALSE(heap_->FindCell(1, 2)->Merged());
  EXPECT_EQ(heap_->FindCell(1, 2)->Kind(), ckEmpty);
  EXPECT_EQ(heap_->MergedAreaAt(1, 2), nullptr);

  // Every area the rectangle touches goes, across bands of rows too.
  heap_->MarkMergedArea(0, 0, 0, 3, true);
  heap_->MarkMergedArea(250, 600, 5, 6, false);
  heap_->MarkMergedArea(700, 700, 0, 255, false);
  heap_->ClearMergedAreasTouching(0, 599, 0, 5);
  ASSERT_EQ(heap_->MergedAreas().size(), 1u);
  EXPECT_EQ(heap_->MergedAreas()[0], (TXLSMergedArea{700, 700, 0, 255}));
  EXPECT_NE(heap_->MergedAreaAt(700, 128), nullptr);
}

TEST_F(CellHeapTest, MergingTheWholeSheetCostsNothingPerCell) {
  const size_t before = heap_->MemoryUsage();
  heap_->MarkMergedArea(0, 65535, 0, 255, false);
  EXPECT_EQ(heap_->RecordCount(), 0u);
  EXPECT_EQ(heap_->FindCell(1, 1), nullptr);  // reading B2 makes nothing

  TXLSCellRef& b2 = heap_->GetOrCreateCell(1, 1);  // writing into B2
  EXPECT_TRUE(b2.IsCovered());
  EXPECT_EQ(heap_->RecordCount(), 1u);
  EXPECT_LT(heap_->MemoryUsage() - before, 64u * 1024);
  EXPECT_TRUE(heap_->GetOrCreateCell(0, 0).IsMergeAnchor());

  // The used range covers the area, as if every cell were written.
  EXPECT_EQ(heap_->RowCount(), 65536);
  EXPECT_EQ(heap_->ColCount(), 256);
}

// -------------------------------------------------------- row properties

TEST(RowInfoList, RecordsAndTheirBounds) {
  TXLSXFList xfs;
  TXLSRowInfoList rows(xfs);
  // The default row: 12.75 points, custom, no format.
  EXPECT_FLOAT_EQ(rows.RowHeight(7), 12.75f);
  EXPECT_TRUE(rows.RowHasCustomHeight(7));
  EXPECT_EQ(rows.RowXF(7), 0);
  EXPECT_EQ(rows.RowXF(-1), 0);
  EXPECT_EQ(rows.RowXF(65536), 0);

  // ROW records stop at 64535; the other setters reach the last row.
  rows.SetRowInfo(64535, 300, false, true, 20, true);
  rows.SetRowInfo(64536, 300, true, true, 20, true);
  rows.SetRowInfo(65535, 300, true, true, 20, true);
  EXPECT_NE(rows.Find(64535), nullptr);
  EXPECT_EQ(rows.Find(64536), nullptr);
  EXPECT_EQ(rows.Find(65535), nullptr);
  EXPECT_EQ(rows.RowXF(64535), 20);
  rows.SetRowHeight(64536, 15);
  ASSERT_NE(rows.Find(64536), nullptr);
  EXPECT_FLOAT_EQ(rows.RowHeight(64536), 15.0f);
  EXPECT_EQ(rows.Count(), 2);
  EXPECT_EQ(rows.FirstRow(), 64535);
  EXPECT_EQ(rows.LastRow(), 64536);

  // Without has_format the record's format is 0.
  rows.SetRowInfo(3, 255, true, false, 20, false);
  EXPECT_EQ(rows.RowXF(3), 0);
  EXPECT_TRUE(rows.RowHidden(3));
  EXPECT_EQ(rows.RowHeight(3), 0.0f);
  EXPECT_FALSE(rows.RowHasCustomHeight(3));
  EXPECT_EQ(rows.FirstRow(), 3);

  // A record made by another setter keeps format 15 and the default height.
  rows.SetDefaultRowHeight(15);
  rows.SetRowHidden(10, true);
  EXPECT_EQ(rows.Find(10)->XFIndex, 15);
  EXPECT_EQ(rows.Find(10)->Height, 300);
  EXPECT_EQ(rows.Find(10)->CustomHeight, 0);
}

TEST(RowInfoList, HeightsInQuarterPoints) {
  struct Case {
    double points;
    uint16_t twips;
    float reads;
  } cases[] = {
      {12.75, 255, 12.75f}, {10.3, 205, 10.25f}, {10.125, 200, 10.0f},  // half a quarter: to even
      {10.375, 210, 10.5f}, {0, 0, 0.0f},        {409.5, 8190, 409.5f},
  };
  TXLSXFList xfs;
  TXLSRowInfoList rows(xfs);
  for (const Case& c : cases) {
    EXPECT_EQ(TXLSRowInfoList::PointsToTwips(c.points), c.twips) << c.points;
    rows.SetRowHeight(1, c.points);
    EXPECT_FLOAT_EQ(rows.RowHeight(1), c.reads) << c.points;
    EXPECT_TRUE(rows.RowHasCustomHeight(1));
  }
}

TEST(RowInfoList, RowFormatsMoveUses) {
  TXLSXFList xfs;
  xfs.SetAt(16, TXLSXFList::kDefaultCellKey);
  xfs.SetAt(17, TXLSXFList::kDefaultCellKey);
  TXLSRowInfoList rows(xfs);
  rows.SetRowXF(5, 16);
  EXPECT_EQ(xfs.UseCountOf(16), 2);
  rows.SetRowXF(5, 17);
  EXPECT_EQ(xfs.UseCountOf(16), 1);
  EXPECT_EQ(xfs.UseCountOf(17), 2);
  EXPECT_EQ(rows.Find(5)->HasFormat, 1);
}

TEST(RowInfoList, RowsThatShareARecordSplitWhenOneChanges) {
  // Every setter in turn on rows of one block of 256 (and one row of the
  // next), most of them first given the same ROW record, as files give it:
  // after each step every row reads what a plain record per row would.
  TXLSXFList xfs;
  TXLSRowInfoList rows(xfs);
  std::map<int32_t, TXLSRowInfo> expected;
  const auto own = [&](int32_t row) -> TXLSRowInfo& {
    auto it = expected.find(row);
    if (it != expected.end()) return it->second;
    TXLSRowInfo fresh;
    fresh.Height = rows.DefaultRow().Height;
    return expected[row] = fresh;
  };
  const auto row_record = [&](int32_t row, uint16_t height, bool hidden, bool has_format, int32_t xf,
                              bool custom) {
    rows.SetRowInfo(row, height, hidden, has_format, xf, custom);
    TXLSRowInfo& e = own(row);
    e.Height = height;
    e.Hidden = hidden;
    e.HasFormat = has_format;
    e.XFIndex = has_format ? xf : 0;
    e.CustomHeight = custom;
  };
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    for (int32_t row = 0; row < 520; ++row) {
      const TXLSRowInfo* got = rows.Find(row);
      const auto it = expected.find(row);
      ASSERT_EQ(got != nullptr, it != expected.end()) << row;
      if (got == nullptr) continue;
      EXPECT_EQ(got->Height, it->second.Height) << row;
      EXPECT_EQ(got->XFIndex, it->second.XFIndex) << row;
      EXPECT_EQ(got->CustomHeight, it->second.CustomHeight) << row;
      EXPECT_EQ(got->HasFormat, it->second.HasFormat) << row;
      EXPECT_EQ(got->Hidden, it->second.Hidden) << row;
    }
    EXPECT_EQ(rows.Count(), expected.size());
    EXPECT_EQ(rows.FirstRow(), expected.begin()->first);
    EXPECT_EQ(rows.LastRow(), expected.rbegin()->first);
  };
  // Three blocks, each of rows given the same record.
  for (int32_t row = 10; row < 200; row += 3) row_record(row, 255, false, false, 15, true);
  for (int32_t row = 256; row < 400; row += 5) row_record(row, 255, false, false, 15, true);
  row_record(515, 255, false, false, 15, true);
  check("the same record for every row");
  row_record(13, 255, false, false, 15, true);
  check("the same record again");
  rows.SetRowHidden(16, true);
  own(16).Hidden = 1;
  check("another setter on a row that shares");
  row_record(262, 200, true, false, 15, true);
  check("a new row that differs");
  row_record(261, 300, false, true, 16, false);
  check("a row of a block spread out changes");
  row_record(515, 400, false, false, 15, false);
  check("the only row of a block changes");
  rows.SetRowHeight(517, 20);
  own(517).Height = TXLSRowInfoList::PointsToTwips(20);
  own(517).Hidden = 0;
  own(517).CustomHeight = 1;
  rows.SetRowXF(1, 15);
  own(1).XFIndex = 15;
  own(1).HasFormat = 1;
  check("new rows from the other setters");
}

// ----------------------------------------------------- column properties

TEST(ColumnInfoList, WidthConversions) {
  EXPECT_EQ(TXLSColumnInfoList::CharactersToWidth(8.43), 2340);
  EXPECT_FLOAT_EQ(TXLSColumnInfoList::WidthToCharacters(2340), 8.43f);
  EXPECT_EQ(TXLSColumnInfoList::CharactersToWidth(0.5), 230);
  EXPECT_FLOAT_EQ(TXLSColumnInfoList::WidthToCharacters(230), 0.5f);
  EXPECT_EQ(TXLSColumnInfoList::CharactersToWidth(1), 438);
  EXPECT_FLOAT_EQ(TXLSColumnInfoList::WidthToCharacters(438), 1.0f);
  EXPECT_FLOAT_EQ(TXLSColumnInfoList::WidthToCharacters(437), 0.95f);
  EXPECT_EQ(TXLSColumnInfoList::CharactersToWidth(300), static_cast<uint16_t>(300 * 256 + 182));

  TXLSXFList xfs;
  TXLSColumnInfoList cols(xfs);
  EXPECT_FLOAT_EQ(cols.ColumnWidth(4), 8.43f);
  cols.SetColumnWidth(4, 0.5);
  EXPECT_EQ(cols.Find(4)->Width, 230);
  EXPECT_FLOAT_EQ(cols.ColumnWidth(4), 0.5f);
  cols.SetDefaultColumnWidth(10);
  EXPECT_FLOAT_EQ(cols.ColumnWidth(5), 10.0f);
  // A record made now starts from the default column.
  cols.SetColumnHidden(6, true);
  EXPECT_FLOAT_EQ(cols.ColumnWidth(6), 10.0f);
  EXPECT_EQ(cols.Find(6)->XFIndex, 0);
  EXPECT_TRUE(cols.ColumnHidden(6));
}

TEST(ColumnInfoList, RecordsFormatsAndBounds) {
  TXLSXFList xfs;
  xfs.SetAt(16, TXLSXFList::kDefaultCellKey);
  TXLSColumnInfoList cols(xfs);
  cols.SetColumnInfo(256, 100, 16, true);  // past the sheet: ignored
  cols.SetColumnInfo(-1, 100, 16, true);
  EXPECT_EQ(cols.Count(), 0);

  cols.SetColumnInfo(9, 3000, 16, false);
  cols.SetColumnInfo(2, 3000, 16, true);
  EXPECT_EQ(cols.Count(), 2);
  EXPECT_EQ(cols.FirstCol(), 2);
  EXPECT_EQ(cols.LastCol(), 9);
  EXPECT_EQ(cols.ColumnXF(9), 16);
  EXPECT_EQ(xfs.UseCountOf(16), 3);
  cols.SetColumnXF(9, 0);
  EXPECT_EQ(xfs.UseCountOf(16), 2);
  EXPECT_EQ(cols.ColumnXF(9), 0);
  EXPECT_EQ(cols.ColumnXF(300), 0);
  EXPECT_TRUE(cols.ColumnHidden(2));
  EXPECT_EQ(cols.Find(2)->Width, 3000);
}

}  // namespace
}  // namespace xls
