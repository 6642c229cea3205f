// Telling a workbook's kind by its bytes: the first bytes, then what a ZIP
// holds, then the root of a flat document.
#include "xls/read/format_detect.h"

#include <gtest/gtest.h>

#include <string>

#include "support/zip_builder.h"
#include "xls/read/zip_archive.h"

namespace {

using xls::TXLSFileKind;
using zip_test::BuildZip;
using zip_test::Part;

// Checks three detectors against bytes built in the test: the first bytes of a file, the parts
// inside a ZIP, and the root element of a flat XML document. Head passes a string's bytes and
// length to DetectByHead. For ZIPs, Types and Rels write the two package parts that point to a
// main part, BuildZip packs them, and the opened archive goes to DetectZip, which reports a kind
// and the workbook part's name. The flat check needs no archive and reads the text directly.
TXLSFileKind Head(const std::string& s) {
  return xls::DetectByHead(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// A byte order mark and white space before the XML declaration still count as XML. "PK\5\6" is how
// a ZIP with no entries begins, so it is a ZIP too. Three bytes of the compound signature are too
// few, and an empty input gives kUnknown.
TEST(FormatDetect, ByTheFirstBytes) {
  EXPECT_EQ(Head("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"), TXLSFileKind::kCompound);
  EXPECT_EQ(Head(std::string("PK\3\4", 4)), TXLSFileKind::kZip);
  EXPECT_EQ(Head(std::string("PK\5\6", 4)), TXLSFileKind::kZip);
  EXPECT_EQ(Head("\xEF\xBB\xBF \r\n<?xml version"), TXLSFileKind::kXml);
  EXPECT_EQ(Head("ID;PWXL;N;E"), TXLSFileKind::kUnknown);  // SYLK
  EXPECT_EQ(Head(""), TXLSFileKind::kUnknown);
  EXPECT_EQ(Head("\xD0\xCF\x11"), TXLSFileKind::kUnknown);
}

// The leading slash of PartName is added here, so callers pass "xl/workbook.xml", the same form
// the expected workbook_part has.
std::string Types(const std::string& part, const std::string& type) {
  return "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/" +
         part + "\" ContentType=\"" + type + "\"/></Types>";
}
// The target is pasted in as given, so a case can choose a relative or an absolute one. The strict
// flag changes the relationship type alone, not the namespace of the root.
std::string Rels(const std::string& target, bool strict = false) {
  return std::string(
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"") +
         (strict ? "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument"
                 : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument") +
         "\" Target=\"" + target + "\"/></Relationships>";
}

// This type and the macro one below must both lead to kOoxml; the binary one leads to kXlsb.
constexpr const char* kSheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char* kMacroType = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
constexpr const char* kBinaryType = "application/vnd.ms-excel.sheet.binary.macroEnabled.main";
constexpr const char* kDocxType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

TEST(FormatDetect, WhatAZipHolds) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    TXLSFileKind kind;
    // The expected workbook_part, without a leading slash even when the relationship's target has
    // one. It is empty for the OpenDocument kinds as well as for kZipOther.
    const char* part;
  } cases[] = {
      {"xlsx",
       {{"[Content_Types].xml", Types("xl/workbook.xml", kSheetType)},
        {"_rels/.rels", Rels("xl/workbook.xml")},
        {"xl/workbook.xml", "<workbook/>"}},
       TXLSFileKind::kOoxml,
       "xl/workbook.xml"},
      {"xlsm, Strict relationships, absolute target",
       {{"[Content_Types].xml", Types("xl/workbook.xml", kMacroType)},
        {"_rels/.rels", Rels("/xl/workbook.xml", true)},
        {"xl/workbook.xml", "<workbook/>"}},
       TXLSFileKind::kOoxml,
       "xl/workbook.xml"},
      {"without package relationships: the content types name it",
       {{"[Content_Types].xml", Types("Book/Main.xml", kSheetType)}, {"Book/Main.xml", "<workbook/>"}},
       TXLSFileKind::kOoxml,
       "Book/Main.xml"},
      {"xlsb",
       {{"[Content_Types].xml", Types("xl/workbook.bin", kBinaryType)},
        {"_rels/.rels", Rels("xl/workbook.bin")},
        {"xl/workbook.bin", "\x83\x01"}},
       TXLSFileKind::kXlsb,
       "xl/workbook.bin"},
      {"docx",
       {{"[Content_Types].xml", Types("word/document.xml", kDocxType)},
        {"_rels/.rels", Rels("word/document.xml")},
        {"word/document.xml", "<document/>"}},
       TXLSFileKind::kZipOther,
       ""},
      {"workbook part named but missing",
       {{"[Content_Types].xml", Types("xl/workbook.xml", kSheetType)},
        {"_rels/.rels", Rels("xl/workbook.xml")}},
       TXLSFileKind::kZipOther,
       ""},
      {"content types damaged",
       {{"[Content_Types].xml", "<Types"},
        {"_rels/.rels", Rels("xl/workbook.xml")},
        {"xl/workbook.xml", "<w/>"}},
       TXLSFileKind::kZipOther,
       ""},
      {"ods",
       {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true}, {"content.xml", "<a/>"}},
       TXLSFileKind::kOds,
       ""},
      {"ods template",
       {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet-template", true}},
       TXLSFileKind::kOds,
       ""},
      {"odt", {{"mimetype", "application/vnd.oasis.opendocument.text", true}}, TXLSFileKind::kZipOther, ""},
      {"plain zip", {{"readme.txt", "hello"}}, TXLSFileKind::kZipOther, ""},
  };
  for (const Case& c : cases) {
    // Declared before the archive, the bytes are destroyed after it, so they stay valid during
    // detection.
    const auto bytes = BuildZip(c.parts);
    std::string error;
    auto archive = xls::TXLSZipArchive::OpenBytes(bytes.data(), bytes.size(), error);
    // A failed open ends the whole test, since the next statement dereferences the archive.
    ASSERT_TRUE(archive) << c.name << ": " << error;
    const xls::TXLSZipKind kind = xls::DetectZip(*archive);
    EXPECT_EQ(kind.kind, c.kind) << c.name;
    EXPECT_EQ(kind.workbook_part, c.part) << c.name;
  }
}

TEST(FormatDetect, FlatOpenDocument) {
  const std::string fods =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">";
  EXPECT_TRUE(xls::IsFlatOpenDocumentSpreadsheet(fods.data(), fods.size()));  // the root is enough
  const std::string fodt =
      "<o:document xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "o:mimetype=\"application/vnd.oasis.opendocument.text\"/>";
  EXPECT_FALSE(xls::IsFlatOpenDocumentSpreadsheet(fodt.data(), fodt.size()));
  // The name of the root stands here as plain text, so a bare search of the bytes for it would
  // accept this page.
  const std::string html = "<html><body>office:document</body></html>";
  EXPECT_FALSE(xls::IsFlatOpenDocumentSpreadsheet(html.data(), html.size()));
}

}  // namespace
