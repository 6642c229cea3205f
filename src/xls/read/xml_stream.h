// A streaming XML parser over expat for the parts of .xlsx and .ods
// workbooks: fed in chunks (straight from a ZIP entry), it reports elements
// and text to a handler as they come, so a part is never held whole.
//
// The documents are untrusted, so the parser refuses what only an attack
// needs: a document type with an internal subset or an external one
// (entity declarations are how "billion laughs" expands a few hundred
// bytes into gigabytes, and external entities read other files), and
// nesting deeper than the depth bound. Open XML and OpenDocument parts
// never have either.
//
// Names come with their namespace resolved: the handler lists the
// namespace URIs it knows and the number it gives each (several URIs may
// share one, such as the Transitional and the Strict spreadsheet
// namespaces), and every element and attribute arrives as that number and
// its local name. A namespace not listed is kXmlOtherNamespace; a name
// without one is kXmlNoNamespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct XML_ParserStruct;

namespace xls {

class TXLSZipArchive;
struct TXLSZipEntry;

inline constexpr int kXmlNoNamespace = 0;
inline constexpr int kXmlOtherNamespace = -1;
// Elements nested deeper than this fail the document.
inline constexpr int kXmlMaxDepth = 256;

struct TXmlName {
  int ns = kXmlNoNamespace;
  std::string_view local;
  bool Is(int n, std::string_view l) const { return ns == n && local == l; }
};

class TXmlParser;

// The attributes of one start tag, valid during the StartElement call.
// Names are compared where they lie, without copying or resolving the ones
// not asked for: a large sheet has millions of attributes.
class TXmlAttributes {
 public:
  struct Attribute {
    TXmlName name;
    std::string_view value;
  };
  // Namespace declarations (xmlns, xmlns:p) are not attributes here.
  size_t Count() const noexcept;
  Attribute At(size_t i) const;
  // The value of the attribute, or nothing when the tag has none of that
  // name.
  std::optional<std::string_view> Find(int ns, std::string_view local) const;
  // The value, or `fallback` when absent.
  std::string_view Get(int ns, std::string_view local, std::string_view fallback = {}) const {
    const std::optional<std::string_view> v = Find(ns, local);
    return v ? *v : fallback;
  }

 private:
  friend class TXmlParser;
  const char** raw_ = nullptr;  // expat's name, value, ..., null
  const TXmlParser* parser_ = nullptr;
};

class TXmlHandler {
 public:
  virtual ~TXmlHandler() = default;
  // Returning false stops the document with the error the handler gives
  // through TXmlParser::Fail (or "stopped by its reader").
  virtual bool StartElement(const TXmlName& name, const TXmlAttributes& attributes) = 0;
  virtual bool EndElement(const TXmlName& name) = 0;
  // Character data in UTF-8, in pieces: one text may come in several calls.
  virtual bool Text(std::string_view text) {
    (void)text;
    return true;
  }
};

// The bytes of a document in chunks (a file read piece by piece): calls
// `sink` with each chunk up to the end and returns true, or false with
// `error` when the bytes cannot be read or the sink returned false.
using TXmlByteSource =
    std::function<bool(const std::function<bool(const char* data, size_t size)>& sink, std::string& error)>;

class TXmlParser {
 public:
  // `handler` must outlive the parser. `namespaces` pairs each URI the
  // handler knows with its number (positive).
  TXmlParser(TXmlHandler& handler, std::vector<std::pair<std::string, int>> namespaces,
             int max_depth = kXmlMaxDepth);
  ~TXmlParser();
  TXmlParser(const TXmlParser&) = delete;
  TXmlParser& operator=(const TXmlParser&) = delete;

  // One chunk of the document; `last` on the final one (which may be
  // empty). False once the document has failed: Error() says why, with
  // the line and column.
  bool Feed(const char* data, size_t size, bool last);
  // The whole of one ZIP entry, streamed; the error names the part.
  bool ParseEntry(const TXLSZipArchive& archive, const TXLSZipEntry& entry);
  // The whole document from `source`; `name` leads the error (a file name).
  bool ParseSource(const TXmlByteSource& source, std::string_view name);

  // Called by the handler before it returns false: the reason, to which
  // the parser adds where in the document it stopped.
  void Fail(std::string reason);
  const std::string& Error() const noexcept { return error_; }
  int Depth() const noexcept { return depth_; }

 private:
  friend class TXmlAttributes;
  static void on_start(void* self, const char* name, const char** attributes);
  static void on_end(void* self, const char* name);
  static void on_text(void* self, const char* text, int length);
  static void on_doctype(void* self, const char* name, const char* system_id, const char* public_id,
                         int has_internal_subset);
  static void on_entity(void* self, const char* name, int is_parameter, const char* value, int length,
                        const char* base, const char* system_id, const char* public_id, const char* notation);

  TXmlName resolve(const char* qualified, bool is_attribute) const;
  int namespace_of(std::string_view prefix) const;

  struct Binding {
    std::string prefix;
    int ns;
    int depth;  // of the element that declares it
  };
  std::vector<Binding> bindings_;
  void stop(std::string reason);
  std::string where() const;

  XML_ParserStruct* parser_;
  TXmlHandler& handler_;
  std::vector<std::pair<std::string, int>> namespaces_;
  int max_depth_;
  int depth_ = 0;
  bool failed_ = false;
  std::string reason_;  // from the handler or the guards, before the position is added
  std::string error_;
  TXmlAttributes attributes_;
};

}  // namespace xls
