// The Open XML reader end to end: packages built in the test, read into a
// workbook and looked at through the model's ranges, as the poll does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/zip_builder.h"
#include "xls/base/text.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread.h"

namespace {

using xls::Variant;
using zip_test::BuildXlsx;
using zip_test::BuildZip;
using zip_test::Part;

// Holds one open and what it left behind. The book is created before the read and stays with the
// result whatever the outcome, so a test can also look into it after a failed open.
struct Opened {
  xls::XLSRef<xls::TXLSWorkbook> book{new xls::TXLSWorkbook()};
  int result = 0;
  std::string error;

  // "n:7", "d:45000.5" (a date), "s:text", "b:1", "e:#N/A", "null".
  std::string Show(int sheet, int row, int col) {
    // Sheet, row and column count from 1 here, as in the model: A1 of the first sheet is Show(1,
    // 1, 1).
    const Variant v = book->Sheets()->Item(sheet)->Cells()->Item(row, col)->Value();
    char number[64];
    switch (v.Type()) {
      case xls::varNull:
        return "null";
      case xls::varDouble:
      case xls::varDate:
        // Fifteen significant digits give a short decimal form to compare as text: -2e3 prints as
        // "-2000" and 100.5 as "100.5". Doubles that differ only in their last bits can therefore
        // print alike. Dates share this branch, so the prefix alone tells a date from a number of
        // the same value.
        std::snprintf(number, sizeof number, "%s:%.15g", v.Type() == xls::varDate ? "d" : "n", v.AsDouble());
        return number;
      case xls::varOleStr:
        return "s:" + xls::WideToUtf8(v.WideText());
      case xls::varBoolean:
        return v.AsBool() ? "b:1" : "b:0";
      case xls::varError:
        return "e:" + std::string(xls::ErrorValueText(v.AsInt64()));
      default:
        // No expected string begins with "?", so a value of an unforeseen kind fails the
        // comparison and its description appears in the test output.
        return "?" + v.Describe();
    }
  }
  // Gives the model's alignment code; the tests below expect 1 for general, -4108 for center and
  // -4152 for right.
  int32_t Align(int sheet, int row, int col) {
    return book->Sheets()->Item(sheet)->Cells()->Item(row, col)->HorizontalAlignment();
  }
};

// Reads the bytes into a fresh workbook, so nothing carries over from one case to the next. The
// pointer for the file format is null because these tests look at the result code and the error
// text alone.
Opened Open(const std::vector<uint8_t>& bytes) {
  Opened o;
  o.result = xls::ReadWorkbookBytes(*o.book, bytes.data(), bytes.size(), nullptr, &o.error);
  return o;
}

// Cells with t="s" pick these entries by position from 0, so a new entry belongs at the end. In
// the third, _x0009_ stands for a tab and _x005F_ for an underscore. That underscore and the
// x0041_ after it must stay as text: decoding the result once more would turn it into "A".
const Part kStrings{"xl/sharedStrings.xml",
                    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "<si><t>plain</t></si>"
                    "<si><r><rPr><b/></rPr><t>rich </t></r><r><t xml:space=\"preserve\">text </t></r>"
                    "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
                    "<si><t>tab_x0009_and_x005F_x0041_</t></si></sst>"};
// A cell's s attribute is a position in cellXfs from 0: 0 is general, 1 centered, 2 the built-in
// date format 14, and 3 the custom format 164, aligned right. Entry 3 has an alignment but no
// applyAlignment, and the test expects the alignment to count all the same.
const Part kStyles{"xl/styles.xml",
                   "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0&quot;s&quot;\"/></numFmts>"
                   "<cellXfs count=\"4\"><xf numFmtId=\"0\"/>"
                   "<xf numFmtId=\"0\" applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>"
                   "<xf numFmtId=\"14\"/>"
                   "<xf numFmtId=\"164\"><alignment horizontal=\"right\"/></xf></cellXfs></styleSheet>"};

// Every kind of cell a sheet holds, with what the model reads from it.
TEST(OoxmlReader, CellKinds) {
  // The row without a number comes after row 2 and so becomes row 3. Its first two cells become A3
  // and B3, the third says E3 itself, and the last goes on from there to F3 rather than to C3.
  const std::string data =
      "<row r=\"1\"><c r=\"A1\"><v>7</v></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c>"
      "<c r=\"D1\" t=\"s\"><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"e\"><v>#DIV/0!</v></c>"
      "<c r=\"C2\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
      "<c r=\"D2\" t=\"str\"><v>just text</v></c></row>"
      // Cells and rows without references follow the ones before.
      "<row><c><v>1.5</v></c><c t=\"b\"><v>0</v></c><c r=\"E3\"><v>-2e3</v></c><c><v>9</v></c></row>"
      "<row r=\"5\"><c r=\"A5\" s=\"2\" t=\"d\"><v>2024-03-01T12:00:00</v></c>"
      "<c r=\"B5\" t=\"d\"><v>1900-01-01</v></c><c r=\"C5\" s=\"1\"/><c r=\"D5\" "
      "s=\"3\"><v>4.25</v></c></row>";
  // The first argument lists the sheets by name and row XML, the second adds further parts to the
  // package. Without kStrings the t="s" cells would have no table to point into, and without
  // kStyles the s numbers no formats.
  Opened o = Open(BuildXlsx({{"Cells", data}}, {kStrings, kStyles}));
  ASSERT_EQ(o.result, 1) << o.error;
  ASSERT_EQ(o.book->Sheets()->Count(), 1);
  EXPECT_EQ(xls::WideToUtf8(o.book->Sheets()->Item(1)->SheetName()), "Cells");
  struct Case {
    int row, col;
    const char* shown;
  } cases[] = {
      {1, 1, "n:7"},
      {1, 2, "s:plain"},
      {1, 3, "s:rich text "},  // the runs joined, the phonetic reading left out
      {1, 4, "s:tab\tand_x0041_"},
      {2, 1, "b:1"},
      {2, 2, "e:#DIV/0!"},
      {2, 3, "s:inline"},
      {2, 4, "s:just text"},
      {3, 1, "n:1.5"},
      {3, 2, "b:0"},
      {3, 5, "n:-2000"},
      {3, 6, "n:9"},
      {5, 1, "d:45352.5"},  // an ISO date in a date format reads as a date
      {5, 2, "n:1"},        // 1 Jan 1900 is serial 1
      {5, 3, "null"},
      {5, 4, "n:4.25"},
  };
  // 1 March 2024 is serial 45352 and noon adds a half, which gives A5 its 45352.5. B5 is an ISO
  // date too, but has no date style, so it shows as "n:" and not as "d:".
  for (const Case& c : cases) EXPECT_EQ(o.Show(1, c.row, c.col), c.shown) << c.row << "," << c.col;
  // C5 has a style and no value: it reads as null above and still keeps its alignment.
  EXPECT_EQ(o.Align(1, 5, 3), -4108);  // center
  EXPECT_EQ(o.Align(1, 5, 4), -4152);  // right
  // A1 has no s attribute and so falls back to the first format.
  EXPECT_EQ(o.Align(1, 1, 1), 1);      // general
  // The quotes are written as &quot; in the styles part and must arrive decoded in the format.
  EXPECT_EQ(xls::WideToUtf8(o.book->Sheets()->Item(1)->Cells()->Item(5, 4)->NumberFormat()), "0.0\"s\"");
}

TEST(OoxmlReader, FormulasWithAndWithoutTheirValues) {
  // Cells without a v element can show a value only if the engine computes it: B1 is 3*2 = 6, C1
  // is 3+6 = 9 and F1 is 3+6+1 = 10. Computing the array formula in E2 would give 3*6 + 10*1 = 28,
  // so the stored 13 tells the two ways apart.
  const std::string data =
      "<row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"B1\"><f>A1*2</f></c>"
      "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C3\" si=\"0\">A1+B1</f></c>"
      "<c r=\"D1\"><f>NOSUCHFUNCTION(A1)</f><v>42</v></c>"
      "<c r=\"E1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
      "<c r=\"F1\"><f>SUM(A1,B1, 1)</f></c>"
      "<c r=\"G1\"><f>_xlfn.NOSUCH(1)</f><v>5</v></c>"
      "<c r=\"H1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>10</v></c><c r=\"B2\"><v>1</v></c><c r=\"C2\"><f t=\"shared\" "
      "si=\"0\"/></c>"
      // A member of a group whose first cell the file lacks keeps its value.
      "<c r=\"D2\"><f t=\"shared\" si=\"7\"/><v>99</v></c>"
      "<c r=\"E2\"><f t=\"array\" ref=\"E2\">SUM(A1:A2*B1:B2)</f><v>13</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>100</v></c><c r=\"B3\"><v>0.5</v></c><c r=\"C3\"><f t=\"shared\" "
      "si=\"0\"/></c>"
      "<c r=\"D3\"><f>Other!A1*2</f></c><c r=\"E3\"><f>'My Sheet'!A1+1</f></c></row>";
  // Calc comes first, yet its formulas point to the two sheets after it. They must still find 21
  // in Other, which gives 42, and 1 in My Sheet, which gives 2.
  Opened o = Open(BuildXlsx({{"Calc", data},
                             {"Other", "<row r=\"1\"><c r=\"A1\"><v>21</v></c></row>"},
                             {"My Sheet", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}}));
  ASSERT_EQ(o.result, 1) << o.error;
  struct Case {
    int row, col;
    const char* shown;
  } cases[] = {
      {1, 2, "n:6"},                                        // computed: the file stores no value
      {1, 3, "n:9"},                                        // the shared formula's first cell
      {2, 3, "n:11"},                                       // moved down one row: A2+B2
      {3, 3, "n:100.5"},                                    // and two
      {1, 4, "n:42"},                                       // not parsed: the stored value
      {1, 5, "s:ab"},                                       // computed
      {1, 6, "n:10"},                                       // "," between arguments
      {1, 7, "n:5"},                                        // a newer function: the stored value
      {1, 8, "e:#DIV/0!"}, {2, 4, "n:99"}, {2, 5, "n:13"},  // an array formula shows what it stored
      {3, 4, "n:42"},                                       // another sheet
      {3, 5, "n:2"},                                        // a quoted sheet name
  };
  for (const Case& c : cases) EXPECT_EQ(o.Show(1, c.row, c.col), c.shown) << c.row << "," << c.col;
}

// Names of the workbook and of one sheet, used by formulas before and
// after them in the file.
TEST(OoxmlReader, DefinedNames) {
  // localSheetId is a sheet's position from 0, so Local belongs to Calc, the first sheet, while
  // Rate has none and holds for the whole workbook. Local names a constant, not a cell. The print
  // area is a built-in name and must not disturb the other two.
  const std::string names =
      "<definedNames><definedName name=\"Rate\">Data!$A$1</definedName>"
      "<definedName name=\"Local\" localSheetId=\"0\">10</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Calc!$A$1:$B$2</definedName>"
      "</definedNames>";
  // The third argument carries XML for the workbook part. Rate leads to Data!A1, on a sheet that
  // follows the formula using it: 4*2 = 8. Local+1 is 10+1 = 11.
  Opened o = Open(BuildXlsx({{"Calc",
                              "<row r=\"1\"><c r=\"A1\"><f>Rate*2</f></c><c r=\"B1\"><f>Local+1</f></c>"
                              "</row>"},
                             {"Data",
                              "<row r=\"1\"><c r=\"A1\"><v>4</v></c><c r=\"B1\"><f>Local</f><v>7</v></c>"
                              "</row>"}},
                            {}, names));
  ASSERT_EQ(o.result, 1) << o.error;
  EXPECT_EQ(o.Show(1, 1, 1), "n:8");
  EXPECT_EQ(o.Show(1, 1, 2), "n:11");
  EXPECT_EQ(o.Show(2, 1, 2), "n:7");  // Calc's name is not Data's: the stored value
}

TEST(OoxmlReader, WorkbookPartsMergesAndExtent) {
  // The model's grid ends at row 65536 and column IV, the 256th. A70000, IW2 (column 257) and XFD2
  // lie outside it and are the three cells counted below, while IV2 is the last column that fits.
  // Row 2 stands after row 70000 on purpose of the test: an outlying row must not end the reading.
  const std::string data =
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
      "<row r=\"70000\"><c r=\"A70000\"><v>1</v></c></row>"
      "<row r=\"2\"><c r=\"IV2\"><v>3</v></c><c r=\"IW2\"><v>4</v></c><c r=\"XFD2\"><v>5</v></c></row>";
  // The row XML goes inside a sheetData element, so this text closes that element, adds the merge
  // and opens a second, empty one for the closing tag that follows. Without the reopened tag the
  // sheet would not be well formed.
  const std::string merges =
      "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells><sheetData>";
  // The date system is set once for the workbook and so applies to the second sheet's ISO date as
  // well.
  Opened o = Open(BuildXlsx(
      {{"Big", data + merges}, {"Hidden", "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1904-01-02</v></c></row>"}},
      {}, "<workbookPr date1904=\"1\"/>"));
  ASSERT_EQ(o.result, 1) << o.error;
  EXPECT_EQ(o.book->DateMode1904, 1);
  EXPECT_EQ(o.Show(1, 1, 1), "n:1");
  EXPECT_EQ(o.Show(1, 1, 2), "null");  // covered by the merge
  EXPECT_EQ(o.Show(1, 2, 256), "n:3");
  // Cells outside the grid are counted and do not fail the open, which still gives 1.
  EXPECT_EQ(o.book->CellsBeyondExtent, 3u);
  EXPECT_EQ(o.Show(2, 1, 1), "n:1");  // 2 Jan 1904 is day 1 of the 1904 system
}

// Replaces the Transitional main namespace in the strict() helper below.
const char* kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// Strict Open XML names its parts' namespaces and relationships otherwise.
TEST(OoxmlReader, StrictOpenXml) {
  // Takes its text by value, so the shared kStrings stays Transitional for the other tests.
  auto strict = [](std::string s) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", kStrictMain},
             {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
              "http://purl.oclc.org/ooxml/officeDocument/relationships"}}) {
      // The search goes on behind the text just put in, so a replacement is not scanned again and
      // each pass moves forward.
      for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    }
    return s;
  };
  // Built by hand: the builder writes Transitional names.
  std::vector<Part> parts;
  // Strict renames the spreadsheet and office relationship namespaces. Those of the package
  // itself, for content types and relationship lists, are the same in both forms, so these parts
  // do not go through strict().
  parts.push_back(
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "</Types>"});
  parts.push_back({"_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" "
                   "Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
                   "Target=\"xl/workbook.xml\"/></Relationships>"});
  // The elements carry an x: prefix here, while the sheet part uses a default namespace, so names
  // have to be matched by namespace and not by their literal spelling. The compiler joins the
  // split literals before strict() sees them, so the namespaces are found whole.
  parts.push_back({"xl/workbook.xml",
                   strict("<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/"
                          "2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/"
                          "officeDocument/2006/relationships\"><x:sheets>"
                          "<x:sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>")});
  // The two targets are written differently: the one with a leading slash counts from the package
  // root, the other from the folder of the workbook part. Both must lead into xl/.
  parts.push_back(
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet\" "
       "Target=\"/xl/worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" "
       "Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/sharedStrings\" "
       "Target=\"sharedStrings.xml\"/></Relationships>"});
  parts.push_back(
      {"xl/worksheets/sheet1.xml",
       strict("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
              "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2000-01-01</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
              "</row></sheetData></worksheet>")});
  parts.push_back({kStrings.name, strict(kStrings.data)});
  Opened o = Open(BuildZip(parts));
  ASSERT_EQ(o.result, 1) << o.error;
  // The package has no styles part, so the ISO date has no date format and shows as the plain
  // serial 36526.
  EXPECT_EQ(o.Show(1, 1, 1), "n:36526");
  EXPECT_EQ(o.Show(1, 1, 2), "s:plain");
}

// Digits that compress no better than text does.
std::string Digits(size_t n) {
  // The seed is fixed, so each run builds the same text and a failure can be repeated. Plain
  // repeated digits would shrink so far that the huge value below could fail for its compression
  // ratio instead of its content.
  std::string s(n, '0');
  uint32_t x = 12345;
  for (char& c : s) {
    // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The digit comes from
    // the upper half because the low bits of such a sequence repeat after a short period.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('0' + (x >> 16) % 10);
  }
  return s;
}

// Damaged parts fail the whole open, with a reason that names the part,
// and leave no sheets behind.
TEST(OoxmlReader, DamagedPartsFailTheOpen) {
  // Entity b would expand to eight times ten characters, but the part's only element never uses
  // it. The declaration by itself must therefore be enough for the refusal.
  std::string laughs = "<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
  // A readable package, from which the truncated case below is cut.
  const std::vector<uint8_t> good = BuildXlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}});
  std::vector<uint8_t> no_sheet_part;
  {
    // This package lists a sheet part that it does not contain. It has no _rels/.rels either, yet
    // the expected reason names the sheet, so the workbook part has to be found through the
    // content types.
    std::vector<Part> parts = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></"
         "Types>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"}};
    no_sheet_part = BuildZip(parts);
  }
  // The reason is a fragment of the error text, so the wording around it may change, but the part
  // name, value or count in it must stay.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"missing sheet part", no_sheet_part, "the sheet part 'xl/worksheets/sheet1.xml' is missing"},
      {"malformed sheet", BuildXlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"}}),
       "'xl/worksheets/sheet1.xml', line 2"},
      {"billion laughs in the shared strings",
       BuildXlsx({{"S", ""}}, {{"xl/sharedStrings.xml", laughs + "<sst/>"}}), "document type declaration"},
      {"a string the table lacks", BuildXlsx({{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>"}}),
       "shared string 3 of 0"},
      {"a cell that is no number", BuildXlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>"}}),
       "a number '1,5'"},
      {"a cell reference that is none", BuildXlsx({{"S", "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"}}),
       "a cell reference '1A'"},
      {"a zip bomb for a sheet",
       BuildXlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(40u << 20, ' ')}}),
       "times its compressed size"},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() - 30)),
       "ZIP archive"},
      // One value of 4 MB: read in time linear in its size, and named in
      // a few words.
      {"a huge value",
       BuildXlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>" + Digits(4u << 20) + "x</v></c></row>"}}),
       "...' (4194305 bytes)"},
  };
  // Each case has a single defect. The malformed sheet leaves its c element open, and string 3 is
  // asked of a package without a string table, hence "of 0". The 40 MB of spaces shrink to very
  // little and trip the ratio check. Losing 30 bytes cuts into the end record of the archive,
  // which takes at least 22. The huge value is 4194304 digits and an x, 4194305 bytes in all.
  for (const Case& c : cases) {
    Opened o = Open(c.bytes);
    EXPECT_EQ(o.result, xls::rrDamagedPart) << c.name;
    EXPECT_NE(o.error.find(c.reason), std::string::npos) << c.name << ": " << o.error;
    // The book was empty before the open, so a count of 0 means that sheets already set up during
    // the read were taken out again.
    EXPECT_EQ(o.book->Sheets()->Count(), 0) << c.name;
  }
}

// Cut anywhere, an .xlsx fails or reads: it never crashes or hangs.
TEST(OoxmlReader, TruncatedAnywhere) {
  // The package uses strings, styles and a formula, so the full file opened at the end exercises
  // those parts as well.
  const std::vector<uint8_t> good =
      BuildXlsx({{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>A1</f></c></row>"}},
                {kStrings, kStyles});
  // The first cut is 0 bytes, an empty input. The step of 37 samples the file instead of trying
  // each length, and the loop stops short of the full size.
  for (size_t cut = 0; cut < good.size(); cut += 37) {
    const std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
    Opened o = Open(part);
    // A ZIP archive keeps its directory at the end, so a shortened file has lost at least a piece
    // of it and must not open.
    EXPECT_NE(o.result, xls::rrOk) << cut;
  }
  // The whole file opens, which shows that the failures above come from the cuts and not from the
  // package.
  EXPECT_EQ(Open(good).result, xls::rrOk);
}

TEST(OoxmlReader, MacroPartsAreLeftAlone) {
  // The length given, 13, covers four binary bytes and nine of text. That is no complete macro
  // project, and the open must give 1 regardless of it.
  std::vector<uint8_t> bytes =
      BuildXlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}},
                {{"xl/vbaProject.bin", std::string("\xD0\xCF\x11\xE0 not read", 13)}});
  Opened o = Open(bytes);
  ASSERT_EQ(o.result, 1) << o.error;
  EXPECT_EQ(o.Show(1, 1, 1), "n:1");
}

}  // namespace
