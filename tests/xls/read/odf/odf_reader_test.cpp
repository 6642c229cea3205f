// The OpenDocument reader on documents written here: what each kind of
// cell hands to the target, the bounds on repeats, and the documents that
// must fail (damaged ZIPs, entity declarations, a missing content.xml).
#include "xls/read/odf/odf_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/biff_builder.h"
#include "support/zip_builder.h"
#include "xls/base/text.h"
#include "xls/read/xlsread_result.h"
#include "xls/read/zip_archive.h"

namespace xls {
namespace {

// The recording target with the two calls of text-based readers.
class OdsRecordingTarget : public biff_test::RecordingTarget {
 public:
  // Writes one line per call: sheet, row, column, cell format and text, then the stored result
  // with a letter for its kind. A number 4 for B1*2 in the first cell gives "formula 1 0 0 0 B1*2
  // = n4". A result of another kind than the four tested leaves "none".
  void SetFormulaText(int sheet, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text,
                      const TXLSStoredResult& result) override {
    std::string stored = "none";
    if (result.kind == TXLSStoredResult::kNumber) stored = "n" + biff_test::Num(result.number);
    if (result.kind == TXLSStoredResult::kText) stored = "t" + WideToUtf8(result.text);
    if (result.kind == TXLSStoredResult::kBoolean) stored = "b" + std::to_string(result.code);
    if (result.kind == TXLSStoredResult::kError) stored = "e" + std::to_string(result.code);
    calls.push_back("formula " + std::to_string(sheet) + " " + std::to_string(row) + " " +
                    std::to_string(col) + " " + std::to_string(xf) + " " + WideToUtf8(text) + " = " + stored);
  }
  void SetSharedFormulaText(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint16_t origin_row,
                            uint16_t origin_col, std::u16string_view text,
                            const TXLSStoredResult& result) override {
    SetFormulaText(sheet, row, col, xf, text, result);
    // Extends the line SetFormulaText has just pushed, so that method has to push exactly one. A
    // copy then reads like a plain formula with " from 0 0" after it.
    calls.back() += " from " + std::to_string(origin_row) + " " + std::to_string(origin_col);
  }
  void SetCellsBeyondExtent(uint64_t count) override { calls.push_back("beyond " + std::to_string(count)); }
  // The cell formats as "xf N format-code horizontal-code", from the keys
  // and number formats the reader stored.
  std::vector<std::string> Formats() const {
    // Joins two sorts of recorded line: an "xf" line carries a key holding the number format's id,
    // and the "format" line with that id holds the code. Cell formats come out in the order they
    // were recorded.
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.rfind("xf ", 0) != 0) continue;
      // The position ends at the first space from index 3 on: for "xf 15 ..." that space is at 5,
      // so two characters are taken. The key is what follows it.
      const std::string position = c.substr(3, c.find(' ', 3) - 3);
      const std::string key = c.substr(c.find(' ', 3) + 1);
      // Characters 4 to 7 of the key are the format id in hexadecimal. The single character at 14,
      // used below, is the horizontal alignment.
      const int id = std::stoi(key.substr(4, 4), nullptr, 16);
      // Id 0 needs no stored format. Another id without a "format" line stays "?", which makes the
      // comparison fail visibly. The code begins after the space that ends the id, hence the
      // search from index 7, just past "format ".
      std::string code = id == 0 ? "General" : "?";
      for (const std::string& f : calls)
        if (f.rfind("format " + std::to_string(id) + " ", 0) == 0) code = f.substr(f.find(' ', 7) + 1);
      out.push_back("xf " + position + " " + code + " " + key.substr(14, 1));
    }
    return out;
  }
  // The calls but for the cell formats.
  std::vector<std::string> Cells() const {
    // Keeps sheet, date mode, merge and "beyond" lines along with the cells, in the order of the
    // calls, so comparing the list also checks that order.
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("xf ", 0) != 0 && c.rfind("format ", 0) != 0) out.push_back(c);
    return out;
  }
  // Stricter than Cells: sheet and date mode lines are left out too. A document that fails after
  // its sheet was announced can therefore still count zero.
  size_t CellCalls() const {
    size_t n = 0;
    for (const std::string& c : calls)
      if (c.rfind("sheet ", 0) != 0 && c.rfind("datemode", 0) != 0 && c.rfind("xf ", 0) != 0 &&
          c.rfind("format ", 0) != 0)
        ++n;
    return n;
  }
};

// Stops right after the opening tag of the root, which Flat closes. The prefixes declared here are
// the ones the fragments in the tests use.
constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\""
    " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">";

// The styles come before the body, so they are known by the time the cells that name them are
// read.
std::string Flat(const std::string& styles, const std::string& tables) {
  return std::string(kHead) + "<office:automatic-styles>" + styles + "</office:automatic-styles>" +
         "<office:body><office:spreadsheet>" + tables +
         "</office:spreadsheet></office:body></office:document>";
}

// Both arguments are pasted in unescaped. The rows may hold column elements, or whatever else a
// case wants inside a table.
std::string Table(const std::string& name, const std::string& rows) {
  return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

int ReadFlat(const std::string& document, OdsRecordingTarget& target, std::string& error) {
  return ReadFlatOdsBytes(document.data(), document.size(), target, error);
}

struct CellCase {
  const char* what;
  std::string cell;  // one table:table-cell element, in A1 of a table "S"
  // After the verb come sheet, row, column and cell format. Sheets count from 1, rows and columns
  // from 0, so A1 of the first sheet is "1 0 0".
  const char* call;  // the call the target gets for it
};

TEST(OdsReader, EachKindOfCellReachesTheTarget) {
  // Dates and times become day numbers: 2008-01-01 is 39448 and 18:00 adds 0.75, while 36 h 30 min
  // is 36.5 / 24 = 1.5208 days. A text:s without a count is one space, and paragraphs are joined
  // by a line feed. Error texts become codes, 42 for #N/A and 7 for #DIV/0!. A formula that cannot
  // be translated arrives with empty text but keeps its result.
  const std::vector<CellCase> cases = {
      {"float",
       R"~(<table:table-cell office:value-type="float" office:value="-1.5"><text:p>-1.5</text:p></table:table-cell>)~",
       "number 1 0 0 0 -1.5"},
      {"percentage", R"~(<table:table-cell office:value-type="percentage" office:value="0.25"/>)~",
       "number 1 0 0 0 0.25"},
      {"currency",
       R"~(<table:table-cell office:value-type="currency" office:currency="EUR" office:value="3"/>)~",
       "number 1 0 0 0 3"},
      {"date and time",
       R"~(<table:table-cell office:value-type="date" office:date-value="2008-01-01T18:00:00"/>)~",
       "number 1 0 0 0 39448.75"},
      {"time past a day", R"~(<table:table-cell office:value-type="time" office:time-value="PT36H30M00S"/>)~",
       "number 1 0 0 0 1.5208333333333333"},
      {"boolean", R"~(<table:table-cell office:value-type="boolean" office:boolean-value="true"/>)~",
       "bool 1 0 0 0 true"},
      {"paragraphs, spaces, tabs, breaks and spans",
       R"~(<table:table-cell office:value-type="string"><text:p>a<text:s text:c="3"/>b<text:tab/>c</text:p>)~"
       R"~(<text:p><text:span>d</text:span><text:line-break/>e<text:s/></text:p></table:table-cell>)~",
       "text 1 0 0 0 a   b\tc\nd\ne "},
      {"a note is not the text",
       R"~(<table:table-cell office:value-type="string"><office:annotation><text:p>note</text:p></office:annotation>)~"
       R"~(<text:p>shown</text:p></table:table-cell>)~",
       "text 1 0 0 0 shown"},
      {"string-value over the paragraphs",
       R"~(<table:table-cell office:value-type="string" office:string-value="kept"><text:p>shown</text:p></table:table-cell>)~",
       "text 1 0 0 0 kept"},
      {"an error constant kept as an empty formula",
       R"~(<table:table-cell table:formula="of:=" office:value-type="string" office:string-value="" calcext:value-type="error"><text:p>#N/A</text:p></table:table-cell>)~",
       "error 1 0 0 0 42"},
      {"a formula and its number",
       R"~(<table:table-cell table:formula="of:=[.B1]*2" office:value-type="float" office:value="4"/>)~",
       "formula 1 0 0 0 B1*2 = n4"},
      {"a formula and its text",
       R"~(<table:table-cell table:formula="of:=&quot;a&quot;&amp;&quot;b&quot;" office:value-type="string"><text:p>ab</text:p></table:table-cell>)~",
       "formula 1 0 0 0 \"a\"&\"b\" = tab"},
      {"a formula and its error",
       R"~(<table:table-cell table:formula="of:=1/0" office:value-type="string" office:string-value="" calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>)~",
       "formula 1 0 0 0 1/0 = e7"},
      {"a formula the engine has no text for keeps its result",
       R"~(<table:table-cell table:formula="of:=SUM([.A2]~[.A3])" office:value-type="float" office:value="2"/>)~",
       "formula 1 0 0 0  = n2"},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.what);
    OdsRecordingTarget target;
    std::string error;
    // The cell stands alone in the first row of the only table, so its position is fixed and just
    // the kind of call and its value vary.
    ASSERT_EQ(
        ReadFlat(Flat("", Table("S", "<table:table-row>" + c.cell + "</table:table-row>")), target, error),
        rrOk)
        << error;
    // Has to stop the case here, because the two lines after it index the list.
    ASSERT_EQ(target.Cells().size(), 2u);
    EXPECT_EQ(target.Cells()[0], "sheet S");
    EXPECT_EQ(target.Cells()[1], c.call);
  }
}

// The first row element gives rows 0 and 1, and the empty one takes the next 65,532, so the last
// element starts at row 65534. Two of its 2^31 rows fit above the limit of 65,536. Its 254 empty
// columns leave columns 254 and 255 for the value, which makes four cells there and four at the
// top.
TEST(OdsReader, RepeatsFillTheirCellsInsideTheExtentOnly) {
  const std::string cell = R"~(<table:table-cell office:value-type="float" office:value="7"/>)~";
  const std::string rows =
      // two rows of three cells, a gap of 65,530 rows, and rows that would
      // run 2^31 past the last one
      R"~(<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="7"/>)~"
      R"~(<table:table-cell table:number-columns-repeated="2147483648"/>)~" +
      cell +
      "</table:table-row>"
      R"~(<table:table-row table:number-rows-repeated="65532"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>)~"
      R"~(<table:table-row table:number-rows-repeated="2147483648"><table:table-cell table:number-columns-repeated="254"/>)~"
      R"~(<table:table-cell table:number-columns-repeated="2147483648" office:value-type="float" office:value="1"/></table:table-row>)~";
  OdsRecordingTarget target;
  std::string error;
  ASSERT_EQ(ReadFlat(Flat("", Table("S", rows)), target, error), rrOk) << error;
  // The cell after the 2^31 repeat starts past the last column: left out.
  EXPECT_EQ(target.With("number "),
            (std::vector<std::string>{"number 1 0 0 0 7", "number 1 0 1 0 7", "number 1 1 0 0 7",
                                      "number 1 1 1 0 7", "number 1 65534 254 0 1", "number 1 65534 255 0 1",
                                      "number 1 65535 254 0 1", "number 1 65535 255 0 1"}));
  // Counted, not expanded: the 2 cells past IV of rows 1-2, and the 2^31
  // repeats of the last row.
  ASSERT_EQ(target.With("beyond ").size(), 1u);
  // Skips the seven characters of "beyond ". The count has to be read as 64 bits, since rows and
  // columns both repeat 2^31 times and their product is far above 32 bits.
  EXPECT_GT(std::stoull(target.With("beyond ")[0].substr(7)), uint64_t{1} << 31);
}

// Two rows by two columns give one plain formula and three copies. The text is not rewritten for
// the copies: D1 stays D1, and the origin row and column passed along tell the target which cell
// it was written for.
TEST(OdsReader, ARepeatedFormulaCellIsACopyOfItsFirst) {
  const std::string rows =
      R"~(<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="2" table:formula="of:=[.$C$1]+[.D1]" office:value-type="float" office:value="1"/></table:table-row>)~";
  OdsRecordingTarget target;
  std::string error;
  ASSERT_EQ(ReadFlat(Flat("", Table("S", rows)), target, error), rrOk) << error;
  EXPECT_EQ(target.Cells(),
            (std::vector<std::string>{
                "sheet S", "formula 1 0 0 0 $C$1+D1 = n1", "formula 1 0 1 0 $C$1+D1 = n1 from 0 0",
                "formula 1 1 0 0 $C$1+D1 = n1 from 0 0", "formula 1 1 1 0 $C$1+D1 = n1 from 0 0"}));
}

// The text of the covered cell must not reach the target. Covered cells still take up columns: the
// two in the second row push the number to column 2. The merge is reported after the cells, as
// first and last index for rows and for columns, so 2 by 2 from A1 is "0 1 0 1".
TEST(OdsReader, MergedAreasAndTheirCoveredCells) {
  const std::string rows =
      R"~(<table:table-row><table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="2" office:value-type="string"><text:p>top</text:p></table:table-cell>)~"
      R"~(<table:covered-table-cell office:value-type="string"><text:p>hidden</text:p></table:covered-table-cell></table:table-row>)~"
      R"~(<table:table-row><table:covered-table-cell table:number-columns-repeated="2"/>)~"
      R"~(<table:table-cell office:value-type="float" office:value="1"/></table:table-row>)~";
  OdsRecordingTarget target;
  std::string error;
  ASSERT_EQ(ReadFlat(Flat("", Table("S", rows)), target, error), rrOk) << error;
  EXPECT_EQ(target.Cells(),
            (std::vector<std::string>{"sheet S", "text 1 0 0 0 top", "number 1 1 2 0 1", "merge 1 0 1 0 1"}));
}

// The formula in A1 names a sheet not yet announced, so it comes last, after "sheet Second one"
// and that sheet's number. The one in B1 names no other sheet and is passed on at once, ahead of
// A1. A target must therefore not expect formulas in cell order.
TEST(OdsReader, FormulasNamingLaterSheetsWaitForThem) {
  const std::string tables =
      Table(
          "First",
          R"~(<table:table-row><table:table-cell table:formula="of:=[$'Second one'.A1]+[.B1]" office:value-type="float" office:value="3"/>)~"
          R"~(<table:table-cell table:formula="of:=[.B2]" office:value-type="float" office:value="0"/></table:table-row>)~") +
      Table(
          "Second one",
          R"~(<table:table-row><table:table-cell office:value-type="float" office:value="3"/></table:table-row>)~");
  OdsRecordingTarget target;
  std::string error;
  ASSERT_EQ(ReadFlat(Flat("", tables), target, error), rrOk) << error;
  EXPECT_EQ(target.Cells(),
            (std::vector<std::string>{"sheet First", "formula 1 0 1 0 B2 = n0", "sheet Second one",
                                      "number 2 0 0 0 3", "formula 1 0 0 0 'Second one'!A1+B1 = n3"}));
}

// The format code is put together from the parts of the date style: long year, the text "-" and
// long month give yyyy-mm. Alignment "end" becomes code 3.
TEST(OdsReader, CellStylesBecomeFormatsAndAlignments) {
  const std::string styles =
      R"~(<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text>)~"
      R"~(<number:month number:style="long"/></number:date-style>)~"
      R"~(<number:boolean-style style:name="N2"><number:boolean/></number:boolean-style>)~"
      R"~(<style:style style:name="date" style:family="table-cell" style:data-style-name="N1"/>)~"
      R"~(<style:style style:name="right" style:family="table-cell"><style:paragraph-properties fo:text-align="end"/></style:style>)~"
      R"~(<style:style style:name="truth" style:family="table-cell" style:data-style-name="N2"/>)~";
  // The first cell has no style of its own and takes "right" from its column. Format 16 is that
  // style though "date" is defined before it, so the numbers do not follow the order of the
  // definitions.
  const std::string rows =
      R"~(<table:table-column table:default-cell-style-name="right"/><table:table-column/>)~"
      R"~(<table:table-row><table:table-cell office:value-type="float" office:value="1"/>)~"
      R"~(<table:table-cell table:style-name="date" office:value-type="date" office:date-value="2000-01-01"/>)~"
      R"~(<table:table-cell table:style-name="truth" table:formula="of:=1&lt;2" office:value-type="float" office:value="1"/></table:table-row>)~";
  OdsRecordingTarget target;
  std::string error;
  ASSERT_EQ(ReadFlat(Flat(styles, Table("S", rows)), target, error), rrOk) << error;
  // A boolean style is the general format: the cell's number is a truth value instead.
  EXPECT_EQ(target.Formats(),
            (std::vector<std::string>{"xf 15 General 0", "xf 16 General 3", "xf 17 yyyy-mm 0"}));
  EXPECT_EQ(target.Cells(), (std::vector<std::string>{"sheet S", "number 1 0 0 16 1", "number 1 0 1 17 36526",
                                                      "formula 1 0 2 0 1<2 = b1"}));
}

// The date mode has to be told before the first sheet, because it decides what the day numbers
// mean. 1904-01-02 is 1 when counted from 1904-01-01; in the 1900 system the same day would be
// 1463.
TEST(OdsReader, The1904NullDateCountsFromThere) {
  const std::string body =
      R"~(<table:calculation-settings><table:null-date table:date-value="1904-01-01"/></table:calculation-settings>)~" +
      Table(
          "S",
          R"~(<table:table-row><table:table-cell office:value-type="date" office:date-value="1904-01-02"/></table:table-row>)~");
  OdsRecordingTarget target;
  std::string error;
  ASSERT_EQ(ReadFlat(Flat("", body), target, error), rrOk) << error;
  EXPECT_EQ(target.Cells(), (std::vector<std::string>{"datemode1904 1", "sheet S", "number 1 0 0 0 1"}));
}

TEST(OdsReader, HostileDocumentsFailWithAReason) {
  struct Case {
    const char* what;
    std::string document;
    const char* reason;  // a part of the error text
  };
  // Entity c is ten times b, which is ten times a, so "&c;" would grow to 1,000 characters. The
  // substr drops the XML declaration that Flat writes, with its line break: a declaration may
  // stand only at the very start, and this text brings its own ahead of the DOCTYPE.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE office:document [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
      Flat("", Table("S",
                     "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>&c;</text:p>"
                     "</table:table-cell></table:table-row>"))
          .substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n").size());
  // The second document has a table still open when the spreadsheet element closes. The third ends
  // at 200 bytes, which is inside the root's own start tag.
  const std::vector<Case> cases = {
      {"billion laughs", laughs, "line 1"},
      {"not well formed", Flat("", "<table:table>"), "line"},
      {"cut short", Flat("", Table("S", "")).substr(0, 200), "line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OdsRecordingTarget target;
    std::string error;
    // Three things must hold together: the damaged-part code, an error text that gives a line, and
    // no cell handed over before the failure.
    EXPECT_EQ(ReadFlat(c.document, target, error), rrDamagedPart);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(target.CellCalls(), 0u);
  }
}

// A ZIP archive in memory, its entries deflated.
std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<zip_test::Part> parts;
  for (const auto& [name, text] : entries) parts.push_back({name, text});
  return zip_test::BuildZip(parts);
}

// Turns the flat document into a content.xml by renaming its root. The first match from the front
// and the last from the back are the root's own tags, so the tables between them are untouched. 18
// is the length of "</office:document>".
std::string Content(const std::string& tables) {
  std::string flat = Flat("", tables);
  const std::string root = "<office:document ";
  flat.replace(flat.find(root), root.size(), "<office:document-content ");
  flat.replace(flat.rfind("</office:document>"), 18, "</office:document-content>");
  return flat;
}

TEST(OdsReader, ArchivesReadTheirContentAndFailWithoutIt) {
  const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
  const std::string cell =
      "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"5\"/>"
      "</table:table-row>";
  // The same renaming for a styles.xml, where 17 is the length of "<office:document " with its
  // space. The named style centres its cells, which shows up as alignment code 2.
  const std::string styles =
      std::string(kHead).replace(std::string(kHead).find("<office:document "), 17,
                                 "<office:document-styles ") +
      "<office:styles><style:style style:name=\"Default\" style:family=\"table-cell\">"
      "<style:paragraph-properties fo:text-align=\"center\"/></style:style></office:styles>"
      "</office:document-styles>";
  {
    // The column in content.xml names a style that is defined in styles.xml alone, so format 16
    // can appear only if both parts were read and joined.
    const std::vector<uint8_t> ods = Zip(
        {{"mimetype", mimetype},
         {"styles.xml", styles},
         {"content.xml",
          Content(Table("S", "<table:table-column table:default-cell-style-name=\"Default\"/>" + cell))}});
    std::string error;
    auto archive = TXLSZipArchive::OpenBytes(ods.data(), ods.size(), error);
    ASSERT_TRUE(archive) << error;
    OdsRecordingTarget target;
    ASSERT_EQ(ReadOdsWorkbook(*archive, target, error), rrOk) << error;
    // The column's style is a named one of styles.xml.
    EXPECT_EQ(target.Formats(), (std::vector<std::string>{"xf 15 General 0", "xf 16 General 2"}));
    EXPECT_EQ(target.Cells(), (std::vector<std::string>{"sheet S", "number 1 0 0 16 5"}));
  }
  {
    // The archive itself is sound and opens; the read is what fails, and the error has to name the
    // part it wanted.
    const std::vector<uint8_t> ods = Zip({{"mimetype", mimetype}, {"styles.xml", styles}});
    std::string error;
    auto archive = TXLSZipArchive::OpenBytes(ods.data(), ods.size(), error);
    ASSERT_TRUE(archive) << error;
    OdsRecordingTarget target;
    EXPECT_EQ(ReadOdsWorkbook(*archive, target, error), rrDamagedPart);
    EXPECT_NE(error.find("content.xml"), std::string::npos) << error;
  }
  {
    // Cut inside the compressed content: the directory at the end is gone.
    std::vector<uint8_t> ods = Zip({{"mimetype", mimetype}, {"content.xml", Content(Table("S", cell))}});
    ods.resize(ods.size() / 2);
    std::string error;
    auto archive = TXLSZipArchive::OpenBytes(ods.data(), ods.size(), error);
    // The cut may be noticed when opening or when reading. Both are accepted, as long as an error
    // text is left behind.
    if (archive) {
      OdsRecordingTarget target;
      EXPECT_EQ(ReadOdsWorkbook(*archive, target, error), rrDamagedPart);
    }
    EXPECT_FALSE(error.empty());
  }
}

// An archive's tables are parsed on several threads where the document
// allows it; what the target gets is what one parser in order gives (the
// flat reader's), also for documents that cannot be cut at their tables.
TEST(OdsReader, TablesParsedApartGiveWhatOneParserGives) {
  // Table T1 holds a formula naming T3, so its place in the calls depends on a table that may be
  // parsed elsewhere. The next two add a merged area and a row repeated three times.
  const std::string a =
      "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
      "<table:table-cell table:formula=\"of:=[$T3.A1]\" office:value-type=\"float\" office:value=\"3\"/>"
      "</table:table-row>";
  const std::string b =
      "<table:table-row><table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"string\">"
      "<text:p>b</text:p></table:table-cell><table:covered-table-cell/></table:table-row>";
  const std::string c =
      "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell office:value-type=\"float\" "
      "office:value=\"3\"/></table:table-row>";
  struct Case {
    const char* what;
    std::string tables;
  };
  // Looking for table tags alone would go wrong in these documents: one tag sits in a comment, one
  // table is nested in a cell, one lies inside a forms element. In the styles case T2 needs a
  // style that is defined after T1, so a parser given just the head of the document would miss it.
  const std::vector<Case> cases = {
      {"three tables", Table("T1", a) + Table("T2", b) + Table("T3", c)},
      {"a comment", Table("T1", a) + "<!-- <table:table> -->" + Table("T2", b) + Table("T3", c)},
      {"a table in a cell", Table("T1", a) +
                                Table("T2", "<table:table-row><table:table-cell>" + Table("inner", c) +
                                                "</table:table-cell></table:table-row>") +
                                Table("T3", c)},
      {"a table where no sheet starts",
       Table("T1", a) + "<office:forms>" + Table("T2", b) + "</office:forms>" + Table("T3", c)},
      {"styles after a table",
       Table("T1", a) +
           "<office:automatic-styles><style:style style:name=\"late\" "
           "style:family=\"table-cell\"><style:paragraph-properties fo:text-align=\"end\"/>"
           "</style:style></office:automatic-styles>" +
           Table("T2",
                 "<table:table-row><table:table-cell table:style-name=\"late\" "
                 "office:value-type=\"float\" office:value=\"2\"/></table:table-row>") +
           Table("T3", c)},
      {"a namespace declared again",
       Table("T1", a) +
           "<table:table xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" table:name=\"T2\">" +
           b + "</table:table>" + Table("T3", c)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flat reader's calls serve as the expected result, so no case needs a list written by
    // hand.
    OdsRecordingTarget flat;
    std::string error;
    ASSERT_EQ(ReadFlat(Flat("", c.tables), flat, error), rrOk) << error;
    const std::vector<uint8_t> ods = Zip(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", Content(c.tables)}});
    auto archive = TXLSZipArchive::OpenBytes(ods.data(), ods.size(), error);
    ASSERT_TRUE(archive) << error;
    OdsRecordingTarget split;
    ASSERT_EQ(ReadOdsWorkbook(*archive, split, error), rrOk) << error;
    EXPECT_EQ(split.Cells(), flat.Cells());
    // Just the number of formats is compared here, but the cell lines above contain the format
    // index, so the numbering has to agree for the cells as well.
    EXPECT_EQ(split.Formats().size(), flat.Formats().size());
  }
  // A damaged table fails the whole read and says which.
  const std::vector<uint8_t> ods =
      Zip({{"content.xml",
            Content(Table("T1", a) + Table("T2", "<table:table-row><table:table-cell>") + Table("T3", c))}});
  std::string error;
  auto archive = TXLSZipArchive::OpenBytes(ods.data(), ods.size(), error);
  ASSERT_TRUE(archive) << error;
  OdsRecordingTarget target;
  // The second table leaves a row and a cell open when its end tag comes, while the tables on both
  // sides are well formed. One bad table is enough to fail the read.
  EXPECT_EQ(ReadOdsWorkbook(*archive, target, error), rrDamagedPart);
  EXPECT_NE(error.find("content.xml"), std::string::npos) << error;
}

// A big table is cut into pieces at its rows, each parsed apart and moved
// down to where it starts: the same cells as one parser gives, the rows
// past the extent left out and counted alike, a merged area and a repeated
// formula across a cut included.
TEST(OdsReader, ABigTableInPiecesGivesWhatOneParserGives) {
  std::string rows;
  for (int r = 0; r < 70000; ++r) {
    // This pass writes one element that stands for three rows, so the table has 70,002 rows and
    // those after it lie two lower than r. The merged cell is four rows high and reaches into the
    // ordinary rows that follow.
    if (r == 30000) {
      rows +=
          "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell "
          "table:number-rows-spanned=\"4\" "
          "office:value-type=\"string\"><text:p>merged</text:p></table:table-cell></table:table-row>";
      continue;
    }
    // For r = 5 the row holds 5 and the formula [.A6]*2 with the stored result 10. Up to the
    // merged rows a formula points at its own row; after them it points two rows higher, as the
    // shift is not added.
    rows += "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"" +
            std::to_string(r) + "\"/><table:table-cell table:formula=\"of:=[.A" + std::to_string(r + 1) +
            "]*2\" office:value-type=\"float\" office:value=\"" + std::to_string(2 * r) +
            "\"/></table:table-row>";
  }
  // The small table after the big one shows that moving pieces down stays within their own sheet:
  // its cell must still be at row 0.
  const std::string tables =
      Table("Big", "<table:table-column table:number-columns-repeated=\"2\"/>" + rows) +
      Table("After",
            "<table:table-row><table:table-cell office:value-type=\"float\" "
            "office:value=\"1\"/></table:table-row>");
  OdsRecordingTarget flat;
  std::string error;
  ASSERT_EQ(ReadFlat(Flat("", tables), flat, error), rrOk) << error;
  const std::vector<uint8_t> ods = Zip({{"content.xml", Content(tables)}});
  auto archive = TXLSZipArchive::OpenBytes(ods.data(), ods.size(), error);
  ASSERT_TRUE(archive) << error;
  OdsRecordingTarget split;
  ASSERT_EQ(ReadOdsWorkbook(*archive, split, error), rrOk) << error;
  // The sizes are compared first because a mismatch then prints two counts, while the full
  // comparison below just reports false.
  EXPECT_EQ(split.Cells().size(), flat.Cells().size());
  EXPECT_TRUE(split.Cells() == flat.Cells());
  ASSERT_EQ(flat.With("beyond ").size(), 1u);
  EXPECT_EQ(flat.With("beyond ")[0], "beyond 8932");  // 70,002 rows: 4,466 of two cells past row 65,536
}

}  // namespace
}  // namespace xls
