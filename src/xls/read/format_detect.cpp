/*
 * Tells what a file holds from its content, in steps the caller chains: its leading bytes first,
 * then the entries of a ZIP or the root element of an XML document. The XML handlers only gather
 * what they meet into public fields, and the functions judge those fields once parsing is over.
 * Names are matched by small namespace numbers, so the number a handler tests must be the one its
 * parser was given for that URI. No step reports an error: whatever is absent or unreadable leads
 * to a less specific kind.
 */
#include "xls/read/format_detect.h"

#include <cstring>
#include <map>
#include <string_view>

#include "xls/read/xml_stream.h"
#include "xls/read/zip_archive.h"

namespace xls {

namespace {

constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

constexpr int kContentTypesNs = 1;
constexpr int kRelationshipsNs = 2;
constexpr int kOfficeNs = 3;

constexpr std::string_view kOdsMimetype = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kOdsTemplateMimetype = "application/vnd.oasis.opendocument.spreadsheet-template";

bool IsOdsMimetype(std::string_view text) { return text == kOdsMimetype || text == kOdsTemplateMimetype; }

// The main-part content types of the Open XML spreadsheets we read:
// workbook, template, macro-enabled workbook, template and add-in.
bool IsWorkbookContentType(std::string_view type) {
  static constexpr std::string_view kTypes[] = {
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
      "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
      "application/vnd.ms-excel.template.macroEnabled.main+xml",
      "application/vnd.ms-excel.addin.macroEnabled.main+xml",
  };
  for (std::string_view t : kTypes)
    if (t == type) return true;
  return false;
}
bool IsBinaryWorkbookContentType(std::string_view type) {
  return type == "application/vnd.ms-excel.sheet.binary.macroEnabled.main";
}

// Changes only A to Z, whatever the locale, and leaves the bytes of UTF-8 sequences alone. Keys
// and lookups both pass through it, which makes part names and extensions match without regard to
// case.
std::string AsciiLowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// [Content_Types].xml: the content type of each part, by override and by
// extension.
class TContentTypes final : public TXmlHandler {
 public:
  std::map<std::string, std::string> overrides;  // part name (lower case, no leading '/') -> type
  std::map<std::string, std::string> defaults;   // extension (lower case) -> type

  bool StartElement(const TXmlName& name, const TXmlAttributes& a) override {
    if (name.Is(kContentTypesNs, "Override")) {
      std::string_view part = a.Get(kXmlNoNamespace, "PartName");
      // Drops the leading slash so that "/xl/Workbook.xml" is stored as "xl/workbook.xml", the
      // form TypeOf looks up. A part listed twice keeps its later type.
      if (!part.empty() && part.front() == '/') part.remove_prefix(1);
      overrides[AsciiLowerCopy(part)] = std::string(a.Get(kXmlNoNamespace, "ContentType"));
    } else if (name.Is(kContentTypesNs, "Default")) {
      defaults[AsciiLowerCopy(a.Get(kXmlNoNamespace, "Extension"))] =
          std::string(a.Get(kXmlNoNamespace, "ContentType"));
    }
    return true;
  }
  bool EndElement(const TXmlName&) override { return true; }

  // An override wins over the default of the extension, even when its type is empty. The result is
  // empty when neither is there.
  std::string TypeOf(const std::string& part) const {
    const std::string lower = AsciiLowerCopy(part);
    if (auto it = overrides.find(lower); it != overrides.end()) return it->second;
    const size_t dot = lower.rfind('.');
    if (dot != std::string::npos) {
      if (auto it = defaults.find(lower.substr(dot + 1)); it != defaults.end()) return it->second;
    }
    return {};
  }
};

// _rels/.rels: the target of the package's officeDocument relationship.
class TPackageRels final : public TXmlHandler {
 public:
  std::string office_document;

  bool StartElement(const TXmlName& name, const TXmlAttributes& a) override {
    // The first matching relationship with a target wins; later ones are passed over once the
    // field is filled.
    if (!name.Is(kRelationshipsNs, "Relationship") || !office_document.empty()) return true;
    const std::string_view type = a.Get(kXmlNoNamespace, "Type");
    // The Transitional and the Strict relationship types end alike.
    constexpr std::string_view kEnd = "/officeDocument";
    // The length test comes first because the unsigned subtraction would wrap for a shorter type
    // and make substr throw. An external target is no part of this archive.
    if (type.size() >= kEnd.size() && type.substr(type.size() - kEnd.size()) == kEnd &&
        a.Get(kXmlNoNamespace, "TargetMode") != "External") {
      std::string_view target = a.Get(kXmlNoNamespace, "Target");
      if (!target.empty() && target.front() == '/') target.remove_prefix(1);
      office_document = std::string(target);
    }
    return true;
  }
  bool EndElement(const TXmlName&) override { return true; }
};

// False means either that the entry is missing or that its XML failed; in the second case the
// handler may already hold part of the data.
bool ParsePart(const TXLSZipArchive& archive, const char* name, TXmlHandler& handler,
               std::vector<std::pair<std::string, int>> namespaces) {
  const TXLSZipEntry* entry = archive.Find(name);
  if (entry == nullptr) return false;
  TXmlParser parser(handler, std::move(namespaces));
  return parser.ParseEntry(archive, *entry);
}

// The root element of a flat OpenDocument file, and nothing after it.
class TRootSniffer final : public TXmlHandler {
 public:
  bool seen = false;
  bool spreadsheet = false;
  bool StartElement(const TXmlName& name, const TXmlAttributes& a) override {
    seen = true;
    spreadsheet = name.Is(kOfficeNs, "document") && IsOdsMimetype(a.Get(kOfficeNs, "mimetype"));
    return false;  // the root is all it needs
  }
  bool EndElement(const TXmlName&) override { return true; }
};

}  // namespace

TXLSFileKind DetectByHead(const uint8_t* data, size_t size) {
  if (size >= sizeof kCompoundSignature &&
      std::memcmp(data, kCompoundSignature, sizeof kCompoundSignature) == 0)
    return TXLSFileKind::kCompound;
  if (LooksLikeZip(data, size)) return TXLSFileKind::kZip;
  size_t i = 0;
  // Steps over the byte-order mark: for EF BB BF 0D 0A 3C, i goes from 3 to 5 and finds the "<".
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) i = 3;
  while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  if (i < size && data[i] == '<') return TXLSFileKind::kXml;
  return TXLSFileKind::kUnknown;
}

TXLSZipKind DetectZip(const TXLSZipArchive& archive) {
  // Starts as kZipOther, so each early return below gives that answer.
  TXLSZipKind result;
  if (const TXLSZipEntry* mimetype = archive.Find("mimetype"); mimetype && mimetype->size < 256) {
    std::string text, error;
    if (archive.ReadAll(*mimetype, text, error, 256)) {
      // The type is compared exactly, so a line end or space after it has to go first.
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
      if (IsOdsMimetype(text)) {
        result.kind = TXLSFileKind::kOds;
        return result;
      }
    }
  }
  TContentTypes types;
  if (!ParsePart(archive, "[Content_Types].xml", types,
                 {{"http://schemas.openxmlformats.org/package/2006/content-types", kContentTypesNs}}))
    return result;
  TPackageRels rels;
  // The result is not checked: without a usable target, the search through the content types takes
  // over.
  ParsePart(archive, "_rels/.rels", rels,
            {{"http://schemas.openxmlformats.org/package/2006/relationships", kRelationshipsNs}});
  std::string main = rels.office_document;
  if (main.empty() || archive.Find(main) == nullptr) {
    // Without the package's relationships, the content types name it.
    main.clear();
    for (const auto& [part, type] : types.overrides) {
      if (IsWorkbookContentType(type) || IsBinaryWorkbookContentType(type)) {
        // The keys are lower case, so the name is taken from the entry, as the archive spells it.
        if (const TXLSZipEntry* e = archive.Find(part)) main = e->name;
        break;
      }
    }
  }
  if (main.empty() || archive.Find(main) == nullptr) return result;
  const std::string type = types.TypeOf(main);
  const std::string lower = AsciiLowerCopy(main);
  // The extension counts only when no type is declared: "xl/workbook.bin" without one is kXlsb,
  // but with a presentation's type it stays kZipOther.
  if (IsBinaryWorkbookContentType(type) || (type.empty() && lower.size() > 4 && lower.ends_with(".bin"))) {
    result.kind = TXLSFileKind::kXlsb;
  } else if (IsWorkbookContentType(type)) {
    result.kind = TXLSFileKind::kOoxml;
  } else {
    return result;  // a document or a presentation
  }
  result.workbook_part = archive.Find(main)->name;
  return result;
}

bool IsFlatOpenDocumentSpreadsheet(const char* data, size_t size) {
  TRootSniffer sniffer;
  TXmlParser parser(sniffer, {{"urn:oasis:names:tc:opendocument:xmlns:office:1.0", kOfficeNs}});
  // Passing false says more bytes may follow, so a document cut off after its root tag can still
  // be judged. The return value is ignored because the sniffer itself stops the parse at the root.
  parser.Feed(data, size, false);
  return sniffer.seen && sniffer.spreadsheet;
}

}  // namespace xls
