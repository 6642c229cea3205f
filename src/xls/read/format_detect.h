// What kind of workbook a file holds, told by its bytes alone: a file saved
// under another name (an .xlsx renamed .xls, an .ods mailed as .dat) is
// read as what it is, and a file that is no workbook we read is named for
// what it is.
//
//   compound document        -> BIFF (.xls); an EncryptedPackage inside it
//                               is an encrypted workbook (the entry point
//                               looks, it needs the compound file)
//   ZIP with [Content_Types].xml and a workbook part -> Office Open XML
//                               (.xlsx, .xlsm, .xltx); its main part is
//                               .bin -> .xlsb, not read
//   ZIP whose `mimetype` entry is the OpenDocument spreadsheet type -> .ods
//   XML whose root is office:document of that type -> flat .fods
//   anything else            -> not a workbook (another ZIP: "a ZIP file
//                               without a workbook")
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xls {

class TXLSZipArchive;

enum class TXLSFileKind {
  kUnknown,   // none of the below
  kCompound,  // an OLE2 compound document
  kZip,       // a ZIP archive, not yet looked into
  kXml,       // starts like an XML document, not yet looked into
  kOoxml,     // Office Open XML spreadsheet (workbook part in OoxmlInfo)
  kXlsb,      // Office Open XML binary spreadsheet
  kOds,       // OpenDocument spreadsheet in a ZIP
  kFods,      // flat OpenDocument spreadsheet (one XML file)
  kZipOther,  // a ZIP archive of something else
};

// The first bytes of a file (at least 8 where the file has them): compound
// document, ZIP, XML (also after a UTF-8 byte-order mark and white space),
// or unknown.
TXLSFileKind DetectByHead(const uint8_t* data, size_t size);

struct TXLSZipKind {
  TXLSFileKind kind = TXLSFileKind::kZipOther;
  std::string workbook_part;  // kOoxml, kXlsb: the main part's name in the archive
};

// Looks into a ZIP archive: the package's relationships and content types
// for Open XML, the `mimetype` entry for OpenDocument. A part that is
// missing or damaged makes it "something else"; the reader then says so.
TXLSZipKind DetectZip(const TXLSZipArchive& archive);

// Whether an XML document (its first bytes; a few KB are enough) is a flat
// OpenDocument spreadsheet: its root element office:document with the
// spreadsheet mimetype.
bool IsFlatOpenDocumentSpreadsheet(const char* data, size_t size);

// The text an open failure of each kind gives, for the operator.
inline constexpr const char* kEncryptedWorkbookText = "an encrypted workbook";
inline constexpr const char* kBinaryWorkbookText = "a binary .xlsb workbook, which is not read";
inline constexpr const char* kZipWithoutWorkbookText = "a ZIP file without a workbook";

}  // namespace xls
