// The streaming XML parser: events with resolved namespaces whatever the
// chunking, and the refusals that keep hostile documents bounded.
#include "xls/read/xml_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using xls::TXmlAttributes;
using xls::TXmlName;
using xls::TXmlParser;

// These ids are the caller's choice. The parser itself reports 0 for a name without a namespace
// and -1 for a namespace not in the list, so an id here must differ from both.
constexpr int kMain = 1;
constexpr int kRel = 2;

// Writes every event as text: "<ns:local a=v>", "</ns:local>", "[text]".
class Recorder final : public xls::TXmlHandler {
 public:
  std::string events;
  // Text is gathered here until the next tag, because the parser may deliver one run in several
  // pieces depending on the chunks. Recording each piece would make the events vary with the chunk
  // size.
  std::string text;
  bool StartElement(const TXmlName& name, const TXmlAttributes& a) override {
    flush();
    events += "<" + std::to_string(name.ns) + ":" + std::string(name.local);
    for (size_t i = 0; i < a.Count(); ++i)
      events += " " + std::to_string(a.At(i).name.ns) + ":" + std::string(a.At(i).name.local) + "=" +
                std::string(a.At(i).value);
    events += ">";
    return true;
  }
  bool EndElement(const TXmlName& name) override {
    flush();
    events += "</" + std::to_string(name.ns) + ":" + std::string(name.local) + ">";
    return true;
  }
  bool Text(std::string_view t) override {
    text += t;
    return true;
  }

 private:
  // Both tag handlers call this before adding their own event, which keeps text ahead of the tag
  // that ends it. Empty text leaves no brackets.
  void flush() {
    if (!text.empty()) events += "[" + text + "]";
    text.clear();
  }
};

// Two URIs share kMain, so documents using either one produce the same events.
const std::vector<std::pair<std::string, int>> kNamespaces = {
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", kMain},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", kMain},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", kRel},
};

// chunk must be above 0, or the loop never advances. Feeding stops at the first refusal.
std::string Parse(const std::string& doc, size_t chunk, std::string* error = nullptr) {
  Recorder recorder;
  TXmlParser parser(recorder, kNamespaces);
  bool ok = true;
  for (size_t i = 0; ok && i < doc.size(); i += chunk)
    ok = parser.Feed(doc.data() + i, std::min(chunk, doc.size() - i), false);
  // The empty last call marks the end of the document; an element left open is detected here and
  // not earlier.
  if (ok) ok = parser.Feed(nullptr, 0, true);
  if (error) *error = parser.Error();
  return ok ? recorder.events : "FAILED";
}

TEST(XmlStream, NamespacesResolveAndChunkingDoesNotMatter) {
  const std::string doc =
      "<?xml version=\"1.0\"?>\n"
      "<x:worksheet xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" xmlns:o=\"urn:other\">"
      "<x:c r=\"A1\" r:id=\"rId1\" o:z=\"1\"><x:v>1&amp;2 &#x4E2D;</x:v></x:c>"
      "<c xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/></x:worksheet>";
  // An attribute without a prefix has no namespace even when its element has one, hence 0:r.
  // Namespace declarations are not reported as attributes, and an empty element gives both a start
  // and an end event. The character reference arrives as its three UTF-8 bytes.
  const std::string expected =
      "<1:worksheet><1:c 0:r=A1 2:id=rId1 -1:z=1><1:v>[1&2 "
      "\xE4\xB8\xAD]</1:v></1:c><1:c></1:c></1:worksheet>";
  EXPECT_EQ(Parse(doc, doc.size()), expected);
  EXPECT_EQ(Parse(doc, 1), expected);
  EXPECT_EQ(Parse(doc, 7), expected);
}

// Each hostile or broken document fails, with a reason and where.
TEST(XmlStream, RefusesWhatOnlyAnAttackNeeds) {
  // Each of the nine levels names the one below ten times, so expanding lol9 would give 10^9
  // copies of a three-byte text, about 3 GB. The parser refuses at the declaration, before any
  // expansion.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<lolz>&lol9;</lolz>";
  // The 300 elements are properly closed, so depth is the sole reason left to refuse them.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  // Lines and columns count from 1: in the mismatched case column 8 is the name in the closing
  // tag, after two spaces, <b> and </.
  struct Case {
    const char* name;
    std::string doc;
    const char* reason;
  } cases[] = {
      {"billion laughs", laughs, "document type declaration"},
      {"external entity", "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", "document type declaration"},
      {"too deep", deep, "nested deeper than 256"},
      {"mismatched tag", "<a>\n  <b></a>", "line 2, column 8: mismatched tag"},
      {"undefined entity", "<a>&nbsp;</a>", "undefined entity"},
      {"unclosed at the end", "<a><b/>", "no element found"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Parse(c.doc, 16, &error), "FAILED") << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  // A plain document type without a subset is harmless and allowed.
  EXPECT_EQ(Parse("<!DOCTYPE a><a/>", 100), "<0:a></0:a>");
}

TEST(XmlStream, HandlerStopsTheDocumentWithItsReason) {
  class Stopper final : public xls::TXmlHandler {
   public:
    // Set after construction, since the parser needs the handler first and the handler needs the
    // parser to report its reason.
    TXmlParser* parser = nullptr;
    bool StartElement(const TXmlName& name, const TXmlAttributes&) override {
      if (name.local != "bad") return true;
      // Fail records the reason and the false return stops the parse; the parser adds the
      // position, here where <bad/> starts.
      parser->Fail("a bad element");
      return false;
    }
    bool EndElement(const TXmlName&) override { return true; }
  } stopper;
  TXmlParser parser(stopper, {});
  stopper.parser = &parser;
  // 14 is the length of the whole document, passed as a single final chunk.
  EXPECT_FALSE(parser.Feed("<a>\n<bad/></a>", 14, true));
  EXPECT_EQ(parser.Error(), "line 2, column 1: a bad element");
}

}  // namespace
