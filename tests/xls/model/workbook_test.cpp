/*
 * Checks the workbook model from the outside: object lifetimes, the sheet collection, names,
 * selection, colours, protection, cross-sheet references, calculation and opening files. A typical
 * test makes an empty workbook, adds sheets, writes cells through the sheet's range and reads the
 * result back through the interface or the concrete fields. The workbook is kept alive by a
 * counted reference, while the sheet collection and its sheets are owned by it, so plain pointers
 * to them are good only as long as their owner keeps them. Sheet positions and Item coordinates
 * count from 1, whereas SetCellFormat and the row and column of GetCellValue count from 0.
 */
#include "xls/model/workbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/formula/xlscalc.h"
#include "xls/formula/xlsextern.h"
#include "xls/model/cellheap.h"
#include "xls/model/xlssst.h"

namespace xls {
namespace {

// A workbook held the way the application holds it, plus the concrete
// object for the fields the interface does not show.
struct Book {
  // Must stay declared before ref, because members are initialized in declaration order and ref is
  // built from this pointer. It owns nothing itself.
  TXLSWorkbook* raw = new TXLSWorkbook;
  // Takes the count from 0 to 1, so the workbook is destroyed together with the Book and needs no
  // delete.
  XLSRef<IXLSWorkbook> ref{raw};
  TXLSWorkbook* operator->() const { return raw; }
  IXLSWorkSheets& sheets() const { return *raw->Sheets(); }
};

// Walks the collection by position, 1 to Count, so the result shows the order of the sheets as
// well as their names.
std::vector<std::u16string> Names(IXLSWorkSheets& sheets) {
  std::vector<std::u16string> names;
  for (int32_t i = 1; i <= sheets.Count(); ++i) names.push_back(sheets.Item(i)->SheetName());
  return names;
}

// Also in position order. After deletions the ids may have gaps, so they can't stand in for
// positions.
std::vector<int32_t> Ids(IXLSWorkSheets& sheets) {
  std::vector<int32_t> ids;
  for (int32_t i = 1; i <= sheets.Count(); ++i) ids.push_back(sheets.Item(i)->SheetId());
  return ids;
}

// Catches a sheet whose own index lags behind its place in the collection after an insertion or
// deletion.
void ExpectPositionsMatchIndexes(IXLSWorkSheets& sheets) {
  for (int32_t i = 1; i <= sheets.Count(); ++i) EXPECT_EQ(sheets.Item(i)->SheetIndex(), i);
}

// --- reference counting ---------------------------------------------------

TEST(XLSObject, CountedObjectsLiveWhileReferenced) {
  // The raw pointer is kept for looking at the count. It dangles once the last XLSRef lets go at
  // the end of the test.
  auto* book = new TXLSWorkbook;
  EXPECT_TRUE(book->RefCounted());
  EXPECT_EQ(book->RefCount(), 0);  // nobody holds it yet
  XLSRef<IXLSWorkbook> a(book);
  EXPECT_EQ(book->RefCount(), 1);
  {
    XLSRef<IXLSWorkbook> b = a;
    EXPECT_EQ(book->RefCount(), 2);
    // A move hands b's reference over to c without counting again, so the total stays 2. When the
    // block ends c gives up its reference and the emptied b gives up none, which leaves 1.
    XLSRef<IXLSWorkbook> c = std::move(b);
    EXPECT_EQ(book->RefCount(), 2);
  }
  EXPECT_EQ(book->RefCount(), 1);

  // Owned parts ignore reference counting and report -1.
  IXLSWorksheet* sheet = book->Sheets()->Add();
  // Taking and dropping references has no effect on these parts: their lifetime is the workbook's,
  // whatever a caller does with AddRef and Release.
  EXPECT_EQ(book->Sheets()->AddRef(), -1);
  EXPECT_EQ(book->Sheets()->Release(), -1);
  EXPECT_EQ(sheet->Cells()->AddRef(), -1);
  EXPECT_EQ(sheet->Cells()->Release(), -1);

  // A range from Item keeps one reference per holder.
  XLSRef<IXLSRange> cell = sheet->Cells()->Item(1, 1);
  ASSERT_TRUE(cell);
  auto* range = static_cast<TXLSRange*>(cell.get());
  EXPECT_EQ(range->RefCount(), 1);
  // A successful query returns a plain pointer with a reference already added, which the caller
  // has to release by hand. Without the Release below the count would stay at 2 and the range
  // would leak.
  IXLSUnknown* queried = cell->QueryInterface(XLSInterface::Range);
  ASSERT_NE(queried, nullptr);
  EXPECT_EQ(range->RefCount(), 2);
  queried->Release();
  // A refused query gives null and adds no reference, which the count of 1 on the next line
  // confirms.
  EXPECT_EQ(cell->QueryInterface(XLSInterface::Workbook), nullptr);
  EXPECT_EQ(range->RefCount(), 1);
  // The range goes before its workbook, so no outside reference to a cell is left when the
  // workbook is torn down. The range pointer is dead from here on.
  cell.reset();
  a.reset();  // destroys the workbook; the sanitizer build checks for leaks
}

// --- the sheet collection -------------------------------------------------

TEST(Workbook, NewWorkbookIsEmpty) {
  Book book;
  EXPECT_EQ(book.sheets().Count(), 0);
  EXPECT_EQ(book->ActiveSheet(), nullptr);
  EXPECT_EQ(book.sheets().Item(1), nullptr);
  // Close reports success even though nothing was ever opened or added.
  EXPECT_EQ(book->Close(), 1);
  EXPECT_EQ(book->ChangeStamp, 1);
  EXPECT_EQ(book->CodePage, 1252);
  EXPECT_EQ(book->FileFormat, 0);
  EXPECT_EQ(book->SaveFormat, 2);
  EXPECT_FALSE(book->Protection.Protected);
}

// Position, name and id are three separate handles on a sheet: a deletion shifts positions, but
// the remaining sheets keep their names and ids.
TEST(Workbook, SheetNamesAndIdsSurviveDeletes) {
  Book book;
  IXLSWorkSheets& sheets = book.sheets();
  IXLSWorksheet* first = sheets.Add();
  sheets.Add();
  IXLSWorksheet* third = sheets.Add();
  EXPECT_EQ(Names(sheets), (std::vector<std::u16string>{u"Sheet1", u"Sheet2", u"Sheet3"}));
  EXPECT_EQ(Ids(sheets), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(book->ActiveSheet(), first);  // the first sheet is activated
  EXPECT_TRUE(first->Selected);

  // The argument is a position. Sheet3 moves from position 3 to 2 but keeps its id 3, so from here
  // on the two numbers differ.
  sheets.Delete(2);
  EXPECT_EQ(sheets.Item(2), third);
  EXPECT_EQ(third->SheetIndex(), 2);
  // Count + 1 = 3 is taken by Sheet3, so the next free number is used; ids
  // are never reused.
  IXLSWorksheet* added = sheets.Add();
  EXPECT_EQ(added->SheetName(), u"Sheet4");
  EXPECT_EQ(added->SheetId(), 4);
  EXPECT_EQ(Ids(sheets), (std::vector<int32_t>{1, 3, 4}));

  EXPECT_EQ(sheets.IndexOfName(u"Sheet3"), 2);
  EXPECT_EQ(sheets.IndexOfName(u"sheet3"), -1);  // exact match only
  EXPECT_EQ(sheets.IdOfName(u"Sheet4"), 4);
  EXPECT_EQ(sheets.IdOfName(u"Sheet2"), -1);
  // Id 3 now sits at position 2. The lookups that return a number report a miss as -1, while
  // NameOfId reports it as an empty name.
  EXPECT_EQ(sheets.IndexOfId(3), 2);
  EXPECT_EQ(sheets.IndexOfId(2), -1);
  EXPECT_EQ(sheets.NameOfId(4), u"Sheet4");
  EXPECT_EQ(sheets.NameOfId(2), u"");

  // Out of range: nothing happens.
  sheets.Delete(0);
  // Three sheets are left, so 4 is the first position past the end, as 0 is the one before the
  // start.
  sheets.Delete(4);
  EXPECT_EQ(sheets.Count(), 3);
}

TEST(Workbook, InsertingMovesLaterSheetsUp) {
  Book book;
  IXLSWorkSheets& sheets = book.sheets();
  sheets.Add(nullptr, nullptr, 3);
  // The new sheet's name comes from the number of sheets, not from its place: with three present
  // it is Sheet4, although it stands first.
  IXLSWorksheet* front = sheets.AddBefore(1);
  EXPECT_EQ(sheets.Item(1), front);
  EXPECT_EQ(Names(sheets), (std::vector<std::u16string>{u"Sheet4", u"Sheet1", u"Sheet2", u"Sheet3"}));
  ExpectPositionsMatchIndexes(sheets);
  // The active sheet is remembered as a sheet, not as a position, so it moves along from position
  // 1 to 2.
  EXPECT_EQ(book->ActiveSheet(), sheets.Item(2));  // still the first one made
}

TEST(Workbook, EveryAddFormPlacesItsSheets) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // returns what the tried form of Add returned.
    IXLSWorksheet* (*add)(IXLSWorkSheets&);
    std::vector<std::u16string> names;
  };
  // Each case starts from Sheet1, Sheet2, Sheet3; the new sheet is Sheet4
  // (Sheet4 and Sheet5 when two are made).
  const std::vector<Case> cases = {
      {"before sheet",
       [](IXLSWorkSheets& s) { return s.Add(s.Item(2), nullptr); },
       {u"Sheet1", u"Sheet4", u"Sheet2", u"Sheet3"}},
      {"after sheet",
       [](IXLSWorkSheets& s) { return s.Add(nullptr, s.Item(1)); },
       {u"Sheet1", u"Sheet4", u"Sheet2", u"Sheet3"}},
      {"before wins over after",
       [](IXLSWorkSheets& s) { return s.Add(s.Item(1), s.Item(3)); },
       {u"Sheet4", u"Sheet1", u"Sheet2", u"Sheet3"}},
      {"neither: the end",
       [](IXLSWorkSheets& s) { return s.Add(nullptr, nullptr); },
       {u"Sheet1", u"Sheet2", u"Sheet3", u"Sheet4"}},
      {"two in a row, returns the last",
       [](IXLSWorkSheets& s) { return s.Add(nullptr, s.Item(1), 2); },
       {u"Sheet1", u"Sheet4", u"Sheet5", u"Sheet2", u"Sheet3"}},
      {"type ignored",
       [](IXLSWorkSheets& s) { return s.Add(s.Item(3), nullptr, Variant::Integer(-4167), 2); },
       {u"Sheet1", u"Sheet2", u"Sheet4", u"Sheet5", u"Sheet3"}},
      {"before index",
       [](IXLSWorkSheets& s) { return s.AddBefore(3); },
       {u"Sheet1", u"Sheet2", u"Sheet4", u"Sheet3"}},
      {"before index out of range",
       [](IXLSWorkSheets& s) { return s.AddBefore(0); },
       {u"Sheet1", u"Sheet2", u"Sheet3", u"Sheet4"}},
      {"before name",
       [](IXLSWorkSheets& s) { return s.AddBefore(std::u16string_view(u"Sheet2")); },
       {u"Sheet1", u"Sheet4", u"Sheet2", u"Sheet3"}},
      {"before unknown name",
       [](IXLSWorkSheets& s) { return s.AddBefore(std::u16string_view(u"x")); },
       {u"Sheet1", u"Sheet2", u"Sheet3", u"Sheet4"}},
      {"before sheet form",
       [](IXLSWorkSheets& s) { return s.AddBefore(s.Item(1)); },
       {u"Sheet4", u"Sheet1", u"Sheet2", u"Sheet3"}},
      {"after index",
       [](IXLSWorkSheets& s) { return s.AddAfter(1); },
       {u"Sheet1", u"Sheet4", u"Sheet2", u"Sheet3"}},
      {"after index out of range",
       [](IXLSWorkSheets& s) { return s.AddAfter(9); },
       {u"Sheet1", u"Sheet2", u"Sheet3", u"Sheet4"}},
      {"after name",
       [](IXLSWorkSheets& s) { return s.AddAfter(std::u16string_view(u"Sheet3")); },
       {u"Sheet1", u"Sheet2", u"Sheet3", u"Sheet4"}},
      {"after sheet form",
       [](IXLSWorkSheets& s) { return s.AddAfter(s.Item(2)); },
       {u"Sheet1", u"Sheet2", u"Sheet4", u"Sheet3"}},
  };
  // A fresh workbook for every case keeps the names predictable, since numbering depends on the
  // sheets already present.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book book;
    IXLSWorkSheets& sheets = book.sheets();
    sheets.Add(nullptr, nullptr, 3);
    IXLSWorksheet* last = c.add(sheets);
    EXPECT_EQ(Names(sheets), c.names);
    ASSERT_NE(last, nullptr);
    // Five expected names mean that the case made two sheets, and the returned one must then be
    // the second of them, Sheet5. With four names it is the single new sheet.
    EXPECT_EQ(last->SheetName(), c.names.size() == 5 ? u"Sheet5" : u"Sheet4");
    ExpectPositionsMatchIndexes(sheets);
  }
}

TEST(Workbook, SheetNameRules) {
  Book book;
  IXLSWorkSheets& sheets = book.sheets();
  sheets.Add(nullptr, nullptr, 2);
  // The second sheet is the one renamed, so Sheet1 stays taken by its neighbour throughout the
  // table.
  IXLSWorksheet* sheet = sheets.Item(2);
  struct Case {
    std::u16string name;
    bool accepted;
  };
  // The 31 and 32 character names mark the two sides of the length limit. The last entry shows
  // that a forbidden character is found after non-Latin letters too.
  const Case cases[] = {
      {u"Totals", true},
      {u"SHEET1", true},   // differs from Sheet1 in case only
      {u"Sheet1", false},  // taken by the other sheet
      {u"a:b", false},
      {u"[x]", false},
      {u"who?", false},
      {u"a*b", false},
      {u"a/b", false},
      {u"a\\b", false},
      {std::u16string(31, u'x'), true},
      {std::u16string(32, u'x'), false},
      {u"\u00c9t\u00e9", true},
      {u"\u4e2d", true},  // any script, also one the 8-bit code page lacks
      {u"\u0422\u0430\u0431\u043b\u043e?", false},
  };
  for (const Case& c : cases) {
    // Puts a known, valid name back before each attempt. A refused name raises no error and shows
    // only in that "Before" is still there.
    sheet->SetSheetName(u"Before");
    sheet->SetSheetName(c.name);
    EXPECT_EQ(sheet->SheetName(), c.accepted ? c.name : u"Before") << WideToUtf8(c.name);
  }
  // A sheet may keep its own name.
  sheet->SetSheetName(u"Same");
  sheet->SetSheetName(u"Same");
  EXPECT_EQ(sheet->SheetName(), u"Same");
}

TEST(Workbook, DeletingTheActiveSheetActivatesTheFirst) {
  Book book;
  IXLSWorkSheets& sheets = book.sheets();
  sheets.Add(nullptr, nullptr, 3);
  // Sheet 3 was not selected before, so activating it replaces the selection and sheet 1 loses its
  // mark. SelectingSheets covers the case of a sheet that is already selected.
  sheets.Item(3)->Activate();
  EXPECT_EQ(book->ActiveSheet(), sheets.Item(3));
  EXPECT_FALSE(sheets.Item(1)->Selected);
  EXPECT_TRUE(sheets.Item(3)->Selected);
  sheets.Delete(3);
  EXPECT_EQ(book->ActiveSheet(), sheets.Item(1));
  // Position 1 is deleted twice because the remaining sheet slides down into it. With none left
  // the active sheet must be null, not a pointer to a deleted one.
  sheets.Delete(1);
  sheets.Delete(1);
  EXPECT_EQ(book->ActiveSheet(), nullptr);
}

TEST(Workbook, SelectingSheets) {
  Book book;
  IXLSWorkSheets& sheets = book.sheets();
  sheets.Add(nullptr, nullptr, 3);
  sheets.Item(2)->Select(false);  // adds to the selection only
  EXPECT_TRUE(sheets.Item(1)->Selected);
  EXPECT_TRUE(sheets.Item(2)->Selected);
  EXPECT_EQ(book->ActiveSheet(), sheets.Item(1));
  // Activating an already selected sheet keeps the other selections.
  sheets.Item(2)->Activate();
  EXPECT_TRUE(sheets.Item(1)->Selected);
  EXPECT_EQ(book->ActiveSheet(), sheets.Item(2));
  // With true, Select drops the other selections and activates the sheet as well, unlike the call
  // with false above.
  sheets.Item(3)->Select(true);
  EXPECT_FALSE(sheets.Item(1)->Selected);
  EXPECT_FALSE(sheets.Item(2)->Selected);
  EXPECT_TRUE(sheets.Item(3)->Selected);
  EXPECT_EQ(book->ActiveSheet(), sheets.Item(3));
}

TEST(Workbook, SheetSettingsDefaultsAndZoomLimits) {
  Book book;
  IXLSWorksheet* sheet = book.sheets().Add();
  EXPECT_TRUE(sheet->ShowGridlines);
  EXPECT_EQ(sheet->Zoom(), 100);
  EXPECT_EQ(sheet->ActivePane, 3);
  EXPECT_FALSE(sheet->Panes.has_value());
  ASSERT_TRUE(sheet->Selection);
  EXPECT_EQ(sheet->Selection->Row(), 1);
  EXPECT_EQ(sheet->Selection->Count(), 1);
  // 10 and 400 are the ends of the accepted range. 400 comes last because the check after the loop
  // relies on it still being set.
  for (int32_t zoom : {75, 10, 400}) {
    sheet->SetZoom(zoom);
    EXPECT_EQ(sheet->Zoom(), zoom);
  }
  sheet->SetZoom(5);
  sheet->SetZoom(401);
  EXPECT_EQ(sheet->Zoom(), 400);
}

TEST(Workbook, RangeClampsAndOrdersCorners) {
  Book book;
  IXLSWorksheet* sheet = book.sheets().Add();
  // The arguments are row, column, row, column. Row 0 is raised to 1 and column 300 lowered to
  // 256, then the corners are put in order: rows 1 to 5 and columns 2 to 256, which is 5 * 255
  // cells.
  XLSRef<IXLSRange> r = sheet->Range(5, 300, 0, 2);
  EXPECT_EQ(r->Row(), 1);
  EXPECT_EQ(r->Column(), 2);
  EXPECT_EQ(r->Count(), 5 * 255);
  // Lower-case letters are accepted, and the corners may come in either order: the result is
  // B2:C3.
  XLSRef<IXLSRange> a1 = sheet->Range(u"c3", u"B2");
  EXPECT_EQ(a1->Row(), 2);
  EXPECT_EQ(a1->Column(), 2);
  EXPECT_EQ(a1->Count(), 4);
}

TEST(Workbook, UsedRangeEnclosesEveryRecord) {
  Book book;
  IXLSWorksheet* sheet = book.sheets().Add();
  XLSRef<IXLSRange> used = sheet->UsedRange();
  EXPECT_EQ(used->Row(), 1);  // nothing yet: A1
  EXPECT_EQ(used->Count(), 1);
  sheet->Cells()->Item(6, 4)->SetValue(Variant::Double(1));
  // Row and column count from 0 here, so this is H3, while Item(6, 4) above is D6. The enclosing
  // block therefore runs over rows 3 to 6 and columns 4 to 8.
  sheet->SetCellFormat(2, 7, 15);  // a format alone makes a record too
  used = sheet->UsedRange();
  EXPECT_EQ(used->Row(), 3);
  EXPECT_EQ(used->Column(), 4);
  EXPECT_EQ(used->Count(), 4 * 5);  // D3:H6
  // Storing Null empties the cell, but the used range still reaches down to row 6.
  sheet->Cells()->Item(6, 4)->SetValue(Variant::Null());
  EXPECT_EQ(sheet->UsedRange()->Count(), 4 * 5);  // clearing never shrinks it
}

// --- colours ---------------------------------------------------------------

TEST(Workbook, Colors) {
  Book book;
  struct Case {
    int32_t index;
    int32_t colour;
  };
  // An index n from 1 to 56 reads palette entry n + 7, so 3 gives entry 10. The special values
  // match on their low 16 bits: -4105 is 0xEFF7 there, and 0x1EFF0 has the same low bits as -4112.
  const Case cases[] = {
      {0, 0x000000},                // entry 0
      {1, 0x000000},                // entry 8
      {2, 0xFFFFFF},                // entry 9
      {3, 0x0000FF},                // entry 10, red: R in the low byte
      {17, 0xFF9999},               // entry 24, 9999FF as R, G, B
      {56, 0x333333},               // entry 63
      {57, 0},                      // past the palette
      {-1, 0},        {-4105, 0},   // the window-text colour is black here
      {-4112, 0},     {0xEFF7, 0},  // compared on the low 16 bits
      {0x1EFF0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(book->Colors(c.index), c.colour) << c.index;

  book->SetColor(3, 0x123456);
  EXPECT_EQ(book->Colors(3), 0x123456);
  // The low byte of the colour is red, so 0x123456 splits into R 0x56, G 0x34 and B 0x12, stored
  // in entry 3 + 7.
  EXPECT_EQ(book->Palette[10].R, 0x56);
  // A copy of the whole palette, so that a refused index writing to some other entry would show
  // too. Index 0 can be read but not set.
  const TXLSPalette before = book->Palette;
  book->SetColor(57, 0x123456);
  book->SetColor(0, 0x123456);
  EXPECT_EQ(book->Palette, before);
  EXPECT_EQ(book->ResetColors(), 1);
  EXPECT_EQ(book->Colors(3), 0x0000FF);
}

// --- protection ------------------------------------------------------------

TEST(Protect, PasswordVerifier) {
  EXPECT_EQ(TXLSProtect::PasswordVerifier(""), 0xCE4B);
  // ProtectAndUnprotect feeds this same value in as a stored verifier and opens it with the same
  // password, so the two tests depend on each other's number.
  EXPECT_EQ(TXLSProtect::PasswordVerifier("password"), 0x83AF);
  // Only the first 15 bytes count.
  EXPECT_EQ(TXLSProtect::PasswordVerifier(std::string(20, 'a')),
            TXLSProtect::PasswordVerifier(std::string(15, 'a')));
  EXPECT_NE(TXLSProtect::PasswordVerifier("Password"), 0x83AF);
}

TEST(Protect, ProtectAndUnprotect) {
  Book book;
  // A reference to the workbook's own field, so every check below sees the state as the latest
  // call left it.
  TXLSProtect& p = book->Protection;
  book->Protect();
  EXPECT_TRUE(p.Protected);
  EXPECT_FALSE(p.HasPassword);
  EXPECT_TRUE(book->Unprotect());
  EXPECT_FALSE(p.Protected);

  book->Protect("secret");
  EXPECT_TRUE(p.Protected);
  EXPECT_TRUE(p.HasPassword);
  EXPECT_EQ(p.PasswordHash, TXLSProtect::PasswordVerifier("secret"));
  // Changing the password, or dropping it, needs the current one.
  book->Protect("other");
  // Neither call may alter anything while a password is set: not a new password, and not
  // protection without one. The stored hash shows that "secret" still stands.
  book->Protect();
  EXPECT_EQ(p.PasswordHash, TXLSProtect::PasswordVerifier("secret"));
  EXPECT_FALSE(book->Unprotect());
  book->Unprotect("wrong");
  EXPECT_TRUE(p.Protected);
  // The password may be given as wide text too, and it matches the one set from 8-bit text.
  book->Unprotect(u"secret");
  EXPECT_FALSE(p.Protected);
  EXPECT_FALSE(p.HasPassword);
  // The hash is cleared along with the flags, so nothing of the old password is left for the next
  // Protect.
  EXPECT_EQ(p.PasswordHash, 0);

  // The reader's stored verifier.
  p.SetFromVerifier(0x83AF);
  EXPECT_TRUE(p.Protected && p.HasPassword);
  // Only the 16-bit verifier was stored, and a password is accepted when it hashes to it, as
  // "password" does to 0x83AF.
  book->Unprotect("password");
  EXPECT_FALSE(p.Protected);
  // A stored verifier of 0 stands for no password and switches protection on for neither flag.
  p.SetFromVerifier(0);
  EXPECT_FALSE(p.Protected || p.HasPassword);
}

// --- 3-D references, calculator, reset -------------------------------------

TEST(Workbook, ExternSheetsFollowTheCollection) {
  Book book;
  IXLSWorkSheets& sheets = book.sheets();
  sheets.Add(nullptr, nullptr, 3);
  sheets.Item(3)->SetSheetName(u"Mar");
  // The positions are given as 3 and 1, yet the span reads from Sheet1 to Mar: the ends are put in
  // sheet order.
  const int32_t key = book->ExternSheets->RegisterByPosition(-1, 3, 1);
  ASSERT_GT(key, 0);
  std::u16string text;
  ASSERT_EQ(book->ExternSheets->SpanText(key, text), 1);
  EXPECT_EQ(text, u"'Sheet1':'Mar'");
  // This span covers just the sheet about to be deleted, so it can no longer be resolved
  // afterwards, while the wider span merely shrinks.
  const int32_t single = book->ExternSheets->RegisterByPosition(-1, 2, 2);
  sheets.Delete(2);
  int32_t first = 0, last = 0;
  EXPECT_EQ(book->ExternSheets->Resolve(single, first, last), -1);
  ASSERT_EQ(book->ExternSheets->Resolve(key, first, last), 1);
  // Mar slid from position 3 to 2, so the span 1 to 3 now resolves to 1 to 2 under the same key.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
}

TEST(Workbook, CalculateOnTheActiveSheet) {
  Book book;
  Variant v;
  // An expression without cell references needs no sheet at all, as the workbook is still empty
  // here.
  EXPECT_EQ(book->Calculate("1+2", v), 1);
  EXPECT_EQ(v, Variant::Double(3));
  // A formula that does not compile returns 0 and also overwrites v, so the 3 from the call before
  // can't be mistaken for its result.
  EXPECT_EQ(book->Calculate("SUM(", v), 0);
  EXPECT_TRUE(v.IsNull());

  IXLSWorkSheets& sheets = book.sheets();
  sheets.Add(nullptr, nullptr, 2);
  // The value is put on the second sheet only, so the same text "A1+2" tells which sheet was used:
  // 0 + 2 on the first, 40 + 2 on the second.
  sheets.Item(2)->Cells()->Item(1, 1)->SetValue(Variant::Double(40));
  EXPECT_EQ(book->Calculate("A1+2", v), 1);  // Sheet1!A1 is empty
  EXPECT_EQ(v, Variant::Double(2));
  sheets.Item(2)->Activate();
  EXPECT_EQ(book->Calculate("A1+2", v), 1);
  EXPECT_EQ(v, Variant::Double(42));
}

// A formula cell tells the evaluator where it stands: an area in a
// single-value position takes the cell of the formula's row or column, as
// it is read directly and through another formula.
TEST(Workbook, FormulaCellsIntersectAreasWithTheirOwnRowAndColumn) {
  Book book;
  IXLSRange* cells = book.sheets().Add()->Cells();
  // Each cell of A1:A10 holds its own row number, so a result reveals which row was picked.
  for (int32_t row = 1; row <= 10; ++row) cells->Item(row, 1)->SetValue(Variant::Double(row));
  // In row 5 the area narrows to A5, giving 5 * 2 = 10. The formula in C5 then adds A5 to that: 10
  // + 5 = 15.
  cells->Item(5, 2)->SetValue(Variant::Wide(u"=A1:A10*2"));
  cells->Item(12, 1)->SetValue(Variant::Wide(u"=A1:A10*2"));
  cells->Item(5, 3)->SetValue(Variant::Wide(u"=B5+A1:A10"));  // B5 evaluated in its own row
  EXPECT_EQ(cells->Item(5, 2)->Value(), Variant::Double(10));
  EXPECT_EQ(cells->Item(12, 1)->Value(), Variant::Error(ecValue));  // row 12 is outside A1:A10
  EXPECT_EQ(cells->Item(5, 3)->Value(), Variant::Double(15));
  Variant v;
  // The return value 1 says that the expression was evaluated. The error itself arrives as the
  // value in v.
  EXPECT_EQ(book->Calculate("A1:A10*2", v), 1);
  EXPECT_EQ(v, Variant::Error(ecValue));  // no cell to intersect with
}

TEST(Workbook, GetCellValueBounds) {
  Book book;
  IXLSWorksheet* sheet = book.sheets().Add();
  sheet->Cells()->Item(2, 3)->SetValue(Variant::Wide(u"x"));
  Variant v = Variant::Integer(7);
  // The sheet number counts from 1, so with one sheet both 0 and 2 are out of range.
  EXPECT_EQ(book->GetCellValue(0, 0, 0, v), -1);
  EXPECT_EQ(book->GetCellValue(2, 0, 0, v), -1);
  EXPECT_EQ(book->GetCellValue(1, -1, 0, v), -1);
  EXPECT_EQ(book->GetCellValue(1, 65536, 0, v), -1);
  EXPECT_EQ(book->GetCellValue(1, 0, 256, v), -1);
  // The last cell of the sheet is valid though never written: the call succeeds and replaces the 7
  // in v with Null, which sets a blank cell apart from a bad address.
  EXPECT_EQ(book->GetCellValue(1, 65535, 255, v), 1);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(book->GetCellValue(1, 1, 2, v), 1);
  EXPECT_EQ(v, Variant::Wide(u"x"));
}

TEST(Workbook, ResetReplacesContentsAndRebindsTheCalculator) {
  Book book;
  IXLSWorkSheets& old_sheets = book.sheets();
  old_sheets.Add(nullptr, nullptr, 2);
  old_sheets.Item(1)->Cells()->Item(1, 1)->SetValue(Variant::Wide(u"text"));
  book->Protect("pw");
  book->SetColor(1, 0x010203);
  // Creates the calculator before the reset, so that there is an existing one to be pointed at the
  // new table.
  book->EnsureCalculator();
  // Kept only to compare addresses after the reset. It must not be dereferenced then.
  const TXLSExternSheet* old_extern = book->ExternSheets.get();
  const int32_t stamp = book->ChangeStamp;

  book->Reset();
  EXPECT_EQ(book.sheets().Count(), 0);
  EXPECT_EQ(book->ActiveSheet(), nullptr);
  EXPECT_FALSE(book->Protection.Protected);
  EXPECT_EQ(book->StringTable->UniqueCount(), 0);
  EXPECT_NE(book->ExternSheets.get(), old_extern);
  EXPECT_EQ(book->Calculator->ExternSheets(), book->ExternSheets.get());
  EXPECT_EQ(book->Colors(1), 0x010203);  // the palette stays
  EXPECT_EQ(book->ChangeStamp, stamp);

  // The calculator works against the new table and the new sheets.
  IXLSWorkSheets& sheets = book.sheets();
  // The collection was fetched again for this, as old_sheets refers to the one that Reset
  // replaced.
  sheets.Add(nullptr, nullptr, 2);
  sheets.Item(2)->Cells()->Item(1, 1)->SetValue(Variant::Double(5));
  // A reference to another sheet goes through the extern table, so 5 * 2 = 10 comes out only if
  // the calculator uses the new table and the new sheets.
  sheets.Item(1)->Cells()->Item(1, 1)->SetValue(Variant::Wide(u"=Sheet2!A1*2"));
  EXPECT_EQ(sheets.Item(1)->Cells()->Item(1, 1)->Value(), Variant::Double(10));
  // Sheet ids start again with the new collection.
  EXPECT_EQ(sheets.Item(1)->SheetId(), 1);
}

TEST(Workbook, ChangeStampSkipsZero) {
  Book book;
  // Set directly to reach the wrap from negative to positive in two steps: -2 to -1, then past 0
  // to 1.
  book->ChangeStamp = -2;
  book->AdvanceChangeStamp();
  EXPECT_EQ(book->ChangeStamp, -1);
  book->AdvanceChangeStamp();
  EXPECT_EQ(book->ChangeStamp, 1);
}

TEST(Workbook, OpenOfAMissingFileLeavesTheWorkbookAlone) {
  Book book;
  book.sheets().Add();
  // The failure must be noticed before anything is cleared, so the sheet added above, the file
  // name and the format are all as they were.
  EXPECT_EQ(book->Open("/nonexistent/folder/book.xls"), -2);
  EXPECT_EQ(book.sheets().Count(), 1);
  EXPECT_EQ(book->FileName, "");
  EXPECT_EQ(book->FileFormat, 0);
}

// The application's road through a real file: open, sheets, cells by
// position, value and alignment. The BIFF8 and BIFF5 saves of one book read
// the same.
TEST(Workbook, OpenAndReadLikeTheApplication) {
  struct Case {
    const char* file;
    int32_t format;
  };
  for (const Case& c : {Case{"snapshot-good.xls", 2}, Case{"snapshot-good-biff5.xls", 1}}) {
    SCOPED_TRACE(c.file);
    const std::string path = testing_paths::TestDataDir() + "/" + c.file;
    XLSRef<IXLSWorkbook> book(new TXLSWorkbook);
    ASSERT_EQ(book->Open(path), 1);
    // The fields checked next are not part of the interface, so the concrete type is needed. The
    // cast adds no reference; book still holds the object.
    auto* raw = static_cast<TXLSWorkbook*>(book.get());
    EXPECT_EQ(raw->FileFormat, c.format);
    EXPECT_EQ(raw->OpenedFormat, c.format);
    EXPECT_EQ(raw->FileName, path);

    IXLSWorkSheets* sheets = book->Sheets();
    ASSERT_EQ(sheets->Count(), 3);
    EXPECT_EQ(sheets->Item(1)->SheetName(), u"Lines");
    EXPECT_EQ(sheets->Item(3)->SheetName(), u"TextCount");
    IXLSRange* cells = sheets->Item(1)->Cells();
    struct Cell {
      int32_t row, col;
      Variant value;
      int32_t alignment;
    };
    // The alignments are Excel's constants: 1 general, -4108 centre, -4152 right and -4131 left.
    // In the date with a time, 12.5 / 24 is half past twelve.
    const Cell expected[] = {
        {1, 1, Variant::Wide(u"Control"), 1},
        {1, 4, Variant::Double(1), 1},
        {4, 1, Variant::Wide(u"Title"), -4108},
        {4, 2, Variant::Double(3.5), -4152},
        {4, 3, Variant::Double(1.0 / 3), 1},  // =1/3
        {5, 1, Variant::Wide(u"Merged"), -4108},
        {5, 2, Variant::Null(), -4108},   // covered by A5:B5
        {5, 3, Variant::Date(39448), 1},  // 1 January 2008
        {5, 4, Variant::Double(2), 1},    // =ROUND(1.5;0), which the engine lacks: its stored result
        {6, 2, Variant::Wide(u"Left"), -4131},
        {6, 3, Variant::Date(39448 + 12.5 / 24), 1},
        {6, 4, Variant::Double(7), 1},  // =B4*2
        {7, 1, Variant::Null(), 1},
    };
    for (const Cell& e : expected) {
      SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.col));
      XLSRef<IXLSRange> cell = cells->Item(e.row, e.col);
      ASSERT_TRUE(cell);
      const Variant v = cell->Value();
      if (e.value.Type() == varDouble || e.value.Type() == varDate) {
        // The type is compared first, since AsDouble alone could not tell a date from a plain
        // number. The tolerance absorbs rounding in calculated results such as 1/3.
        ASSERT_EQ(v.Type(), e.value.Type()) << v.Describe();
        EXPECT_NEAR(v.AsDouble(), e.value.AsDouble(), 1e-9);
      } else {
        EXPECT_EQ(v, e.value) << v.Describe();
      }
      EXPECT_EQ(cell->HorizontalAlignment(), e.alignment);
    }
    EXPECT_EQ(book->Close(), 1);
  }
}

// The application's whole road on a model filled by hand: create, fill,
// read, close, drop. The sanitizer build's leak check covers it.
TEST(Workbook, CreateFillReadDestroy) {
  XLSRef<IXLSWorkbook> book(new TXLSWorkbook);
  IXLSWorkSheets* sheets = book->Sheets();
  sheets->Add(nullptr, nullptr, 3);
  for (int32_t s = 1; s <= sheets->Count(); ++s) {
    IXLSRange* cells = sheets->Item(s)->Cells();
    for (int32_t row = 1; row <= 50; ++row) {
      cells->Item(row, 1)->SetValue(Variant::Wide(u"line " + IntToWide(row)));
      cells->Item(row, 2)->SetValue(Variant::Double(row));
      cells->Item(row, 3)->SetValue(Variant::Wide(u"=B" + IntToWide(row) + u"*2"));
      // One text in many cells shares an entry of the string store, so the teardown has to give
      // back many references to it.
      cells->Item(row, 4)->SetValue(Variant::Wide(u"same text"));
    }
    cells->Item(1, 1)->SetValue(Variant::Wide(u"replaced"));
    XLSRef<IXLSRange> block = sheets->Item(s)->Range(1, 1, 3, 4);
    // Merging A1:D3 empties its cells except A1, so the formulas in rows 1 to 3 are gone and the
    // sum below starts at row 4.
    block->Merge(Variant());
    // The result is dropped on purpose. The block keeps its offset range for reuse, and that range
    // must go away with it.
    block->Offset(1, 1);
    sheets->Item(s)->Range(u"A10", u"D12")->Select();
  }
  // Removes a filled sheet with its merge and its selection while the other two stay in use.
  sheets->Delete(2);
  double total = 0;
  for (int32_t s = 1; s <= sheets->Count(); ++s) {
    IXLSRange* cells = sheets->Item(s)->Cells();
    for (int32_t row = 4; row <= 50; ++row) {
      const Variant v = cells->Item(row, 3)->Value();
      ASSERT_EQ(v.Type(), varDouble);
      total += v.AsDouble();
      EXPECT_EQ(cells->Item(row, 1)->HorizontalAlignment(), 1);
    }
  }
  // Column C holds twice the row number. Rows 4 to 50 add up to 1275 - 6 = 1269, doubled to 2538,
  // and the two remaining sheets make 5076. Whole numbers this small are exact in a double, so no
  // tolerance is needed.
  EXPECT_EQ(total, 2 * 2.0 * (50 * 51 / 2 - 6));
  EXPECT_EQ(book->Close(), 1);
  // Dropped after Close, so the destructor runs on a workbook that has already been closed.
  book.reset();
}

}  // namespace
}  // namespace xls
