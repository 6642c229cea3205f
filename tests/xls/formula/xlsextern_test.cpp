/*
 * Checks that a TXLSExternSheet key stays tied to the sheets it was registered for while their
 * positions and names change. The fixture fills a FakeSheets with three sheets and attaches it to
 * the table through callbacks that turn a name into an id, an id into a position and a position
 * into a name. Tests register spans, alter the collection, then read the same keys back through
 * Resolve and SpanText, with no step in between to tell the table of the change.
 */
#include "xls/formula/xlsextern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace xls {
namespace {

// A stand-in for the workbook's sheet collection: ids are handed out from 1
// and never reused, positions are 1-based and change with moves.
class FakeSheets {
 public:
  int32_t Add(std::u16string name) {
    sheets_.push_back({++next_id_, std::move(name)});
    return next_id_;
  }
  // `to` counts in the list after the removal, so the sheet ends up exactly at that position:
  // Move(3, 1) turns First, Second, Third into Third, First, Second.
  void Move(int32_t from, int32_t to) {  // 1-based positions
    Sheet s = sheets_[static_cast<size_t>(from - 1)];
    sheets_.erase(sheets_.begin() + (from - 1));
    sheets_.insert(sheets_.begin() + (to - 1), s);
  }
  void Delete(int32_t position) { sheets_.erase(sheets_.begin() + (position - 1)); }
  void Rename(int32_t position, std::u16string name) {
    sheets_[static_cast<size_t>(position - 1)].name = std::move(name);
  }

  // The callbacks capture this object's address, so it must not be copied or moved elsewhere while
  // the table can still call them.
  void Attach(TXLSExternSheet& table) {
    table.SetSheetIdOfName([this](std::u16string_view name) {
      for (const Sheet& s : sheets_)
        if (s.name == name) return s.id;
      return -1;
    });
    table.SetSheetIndexOfId([this](int32_t id) {
      // The position is searched for on each call, which is how a move or deletion shows at once;
      // a deleted id gives -1.
      for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].id == id) return static_cast<int32_t>(i + 1);
      return -1;
    });
    table.SetSheetNameOfIndex([this](int32_t position) {
      if (position < 1 || position > static_cast<int32_t>(sheets_.size())) return std::u16string();
      return sheets_[static_cast<size_t>(position - 1)].name;
    });
  }

 private:
  struct Sheet {
    int32_t id;
    std::u16string name;
  };
  std::vector<Sheet> sheets_;
  int32_t next_id_ = 0;
};

class ExternSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sheets.Add(u"First");
    sheets.Add(u"Second");
    sheets.Add(u"Third");
    sheets.Attach(table);
  }
  // Folds a failed Resolve into {-1, -1}, which no real span can equal because positions start at
  // 1.
  std::pair<int32_t, int32_t> Span(int32_t key) {
    int32_t first = 0;
    int32_t last = 0;
    if (table.Resolve(key, first, last) != 1) return {-1, -1};
    return {first, last};
  }
  std::u16string Text(int32_t key) {
    std::u16string text;
    return table.SpanText(key, text) == 1 ? text : u"<fail>";
  }
  // Declared before the table, so it is destroyed after it and the captured pointer outlives the
  // callbacks.
  FakeSheets sheets;
  TXLSExternSheet table;
};

TEST_F(ExternSheetTest, FileKeysFollowTheirSheetsThroughMovesAndFailAfterDeletion) {
  // EXTERNSHEET entries (0, 1, 1) and (0, 0, 2): key i + 1, positions + 1.
  EXPECT_EQ(table.RegisterByPosition(1, 2, 2), 1);
  EXPECT_EQ(table.RegisterByPosition(2, 1, 3), 2);
  EXPECT_EQ(table.LastKey(), 2);
  EXPECT_EQ(Span(1), std::make_pair(2, 2));
  EXPECT_EQ(Span(2), std::make_pair(1, 3));

  sheets.Move(2, 1);  // Second, First, Third
  EXPECT_EQ(Span(1), std::make_pair(1, 1));
  // The span holds on to its end sheets, First and Third, so it shrinks from 1..3 to 2..3 once
  // Second has left it.
  EXPECT_EQ(Span(2), std::make_pair(2, 3));
  sheets.Rename(1, u"Renamed");
  EXPECT_EQ(Text(1), u"'Renamed'");

  sheets.Delete(1);
  EXPECT_EQ(Span(1), std::make_pair(-1, -1));
  EXPECT_EQ(Text(1), u"<fail>");
  EXPECT_EQ(Span(2), std::make_pair(1, 2));  // First and Third still exist

  sheets.Delete(2);  // Third: the span loses its last sheet
  EXPECT_EQ(Span(2), std::make_pair(-1, -1));
}

TEST_F(ExternSheetTest, EqualSpansShareAKeyInEitherOrderAndTextUsesCurrentNames) {
  const int32_t key = table.RegisterSpan(1, 3);
  EXPECT_EQ(key, 1);
  EXPECT_EQ(table.RegisterSpan(3, 1), key);
  EXPECT_EQ(table.LastKey(), 1);
  EXPECT_EQ(Text(key), u"'First':'Third'");

  EXPECT_EQ(table.RegisterSpan(2, 2), 2);
  EXPECT_EQ(table.RegisterByName(-1, u"Second", u"Second"), 2);
  // A wanted key of 0 or -1 asks for no particular key, and an empty last name means a span of one
  // sheet, so both calls find key 2.
  EXPECT_EQ(table.RegisterByName(0, u"Second", u""), 2);
  EXPECT_EQ(Text(2), u"'Second'");

  // Reordered so that the span's last sheet now comes first: still in order.
  sheets.Move(3, 1);  // Third, First, Second
  EXPECT_EQ(Span(key), std::make_pair(1, 2));
  EXPECT_EQ(Text(key), u"'Third':'First'");
}

TEST_F(ExternSheetTest, WantedKeysOverwriteAndRaiseLastKey) {
  EXPECT_EQ(table.RegisterByName(5, u"First", u"First"), 5);
  EXPECT_EQ(table.LastKey(), 5);
  EXPECT_EQ(table.RegisterByName(3, u"Third", u"Third"), 3);
  EXPECT_EQ(table.LastKey(), 5);  // a smaller wanted key leaves it
  EXPECT_EQ(table.RegisterByName(5, u"Second", u"Third"), 5);
  EXPECT_EQ(Span(5), std::make_pair(2, 3));
  // A new span takes the key after the highest one, 5 + 1, even though 4 was never used.
  EXPECT_EQ(table.RegisterSpan(1, 2), 6);
}

TEST_F(ExternSheetTest, NamesMatchExactlyAndUnknownSheetsRegisterNothing) {
  sheets.Add(u"Data");
  sheets.Add(u"DATA");
  const int32_t key = table.RegisterByName(-1, u"DATA", u"DATA");
  ASSERT_GT(key, 0);
  EXPECT_EQ(Span(key), std::make_pair(5, 5));
  EXPECT_EQ(table.RegisterByName(-1, u"data", u"data"), -1);
  EXPECT_EQ(table.RegisterByName(-1, u"First", u"Missing"), -1);

  // File markers 0xFFFE / 0xFFFF name no sheet, at either end of the span.
  EXPECT_EQ(table.RegisterByPosition(7, 0xFFFF + 1, 0xFFFF + 1), -1);
  EXPECT_EQ(table.RegisterByPosition(8, 1, 0xFFFE + 1), -1);
  EXPECT_EQ(table.LastKey(), key);
  EXPECT_EQ(Span(8), std::make_pair(-1, -1));
  EXPECT_EQ(Span(99), std::make_pair(-1, -1));
}

TEST_F(ExternSheetTest, ApostrophesAreNotDoubledAndEightBitTextUsesTheCodePage) {
  sheets.Rename(1, u"O'Brien");
  sheets.Rename(3, u"Caf\u00E9");
  const int32_t key = table.RegisterSpan(1, 3);
  EXPECT_EQ(Text(key), u"'O'Brien':'Caf\u00E9'");
  std::string ansi;
  ASSERT_EQ(table.SpanText(key, ansi), 1);
  EXPECT_EQ(ansi, "'O'Brien':'Caf\xE9'");
}

TEST(TXLSExternSheetTest, CallbacksThatAreNotSetAnswerNothing) {
  TXLSExternSheet table;
  EXPECT_EQ(table.RegisterByName(-1, u"Sheet1", u"Sheet1"), -1);
  EXPECT_EQ(table.RegisterSpan(1, 1), -1);
  int32_t first = 0;
  int32_t last = 0;
  EXPECT_EQ(table.Resolve(1, first, last), -1);
  EXPECT_EQ(table.LastKey(), 0);
}

}  // namespace
}  // namespace xls
