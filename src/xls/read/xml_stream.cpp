/*
 * Drives expat over XML that arrives in chunks and passes elements and text to a handler, with
 * prefixes turned into namespace numbers. ParseEntry hands a ZIP entry to ParseSource, which
 * pushes the chunks through Feed; within Feed, expat calls the static on_ functions, which find
 * their parser through the user data pointer. They share depth_ and the bindings_ stack, which
 * on_start grows and on_end shrinks. The first failure sets failed_ for good, so a parser takes
 * one document and is not reused.
 */
#include "xls/read/xml_stream.h"

#include <expat.h>

#include <cstring>

#include "xls/read/zip_archive.h"

namespace xls {

TXmlParser::TXmlParser(TXmlHandler& handler, std::vector<std::pair<std::string, int>> namespaces,
                       int max_depth)
    : parser_(XML_ParserCreate(nullptr)),
      handler_(handler),
      namespaces_(std::move(namespaces)),
      max_depth_(max_depth) {
  if (parser_ == nullptr) {
    failed_ = true;
    error_ = "out of memory starting the XML parser";
    return;
  }
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, &TXmlParser::on_start, &TXmlParser::on_end);
  XML_SetCharacterDataHandler(parser_, &TXmlParser::on_text);
  XML_SetStartDoctypeDeclHandler(parser_, &TXmlParser::on_doctype);
  XML_SetEntityDeclHandler(parser_, &TXmlParser::on_entity);
  // No external DTD or parameter entity is ever read; with no external
  // entity handler set, expat loads no other file either.
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef XML_DTD
  // A second guard behind the refusal of entity declarations, where the
  // headers offer it.
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, 10.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, 1u << 20);
#endif
}

TXmlParser::~TXmlParser() {
  if (parser_) XML_ParserFree(parser_);
}

std::string TXmlParser::where() const {
  if (parser_ == nullptr) return {};
  // expat counts lines from 1 but columns from 0, so only the column is raised by one.
  return "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
         std::to_string(XML_GetCurrentColumnNumber(parser_) + 1);
}

// Ends the document from inside a callback. A reason left by Fail goes before the one given here,
// so "stopped by its reader" shows only when the handler gave none. The position is taken now,
// while expat stands at the event that failed. expat may still deliver some callbacks after
// XML_StopParser, which is why on_start, on_end and on_text test failed_ first.
void TXmlParser::stop(std::string reason) {
  if (failed_) return;
  failed_ = true;
  if (reason_.empty()) reason_ = std::move(reason);
  error_ = where() + ": " + reason_;
  XML_StopParser(parser_, XML_FALSE);
}

void TXmlParser::Fail(std::string reason) {
  if (reason_.empty()) reason_ = std::move(reason);
}

namespace {

// xmlns="..." or xmlns:p="...".
bool IsDeclaration(const char* name) {
  return name[0] == 'x' && std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
}

// Whether the NUL-terminated `name` is exactly `local`.
bool NameIs(const char* name, std::string_view local) {
  // strncmp ends at a NUL in `name`, so name[local.size()] is read only when that many characters
  // matched. For local "r", the name "row" matches one character but goes on with 'o', so it is
  // refused.
  return std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0';
}

}  // namespace

size_t TXmlAttributes::Count() const noexcept {
  size_t n = 0;
  for (const char** a = raw_; a && a[0] != nullptr; a += 2)
    if (!IsDeclaration(a[0])) ++n;
  return n;
}

TXmlAttributes::Attribute TXmlAttributes::At(size_t i) const {
  for (const char** a = raw_; a && a[0] != nullptr; a += 2) {
    if (IsDeclaration(a[0])) continue;
    // i counts down over real attributes only: with xmlns:r, r:id and s in the tag, At(0) gives
    // r:id and At(1) gives s. Past the last one the result is an empty Attribute.
    if (i-- == 0) return {parser_->resolve(a[0], true), std::string_view(a[1])};
  }
  return {};
}

std::optional<std::string_view> TXmlAttributes::Find(int ns, std::string_view local) const {
  for (const char** a = raw_; a && a[0] != nullptr; a += 2) {
    const char* n = a[0];
    if (ns == kXmlNoNamespace) {
      if (NameIs(n, local)) return std::string_view(a[1]);
      continue;
    }
    const char* colon = std::strchr(n, ':');
    // The cheap comparison of the local part comes first, so the bindings are searched only for a
    // candidate.
    if (colon == nullptr || !NameIs(colon + 1, local) || IsDeclaration(n)) continue;
    if (parser_->namespace_of(std::string_view(n, static_cast<size_t>(colon - n))) == ns)
      return std::string_view(a[1]);
  }
  return std::nullopt;
}

int TXmlParser::namespace_of(std::string_view prefix) const {
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (it->prefix == prefix) return it->ns;
  // Unbound: no namespace for the default, an unknown one for a prefix
  // ("xml:space" included).
  return prefix.empty() ? kXmlNoNamespace : kXmlOtherNamespace;
}

TXmlName TXmlParser::resolve(const char* qualified, bool is_attribute) const {
  const std::string_view q(qualified);
  TXmlName name;
  const size_t colon = q.find(':');
  if (colon == std::string_view::npos) {
    name.local = q;
    // An attribute without a prefix is in no namespace, whatever the
    // default namespace.
    name.ns = is_attribute ? kXmlNoNamespace : namespace_of({});
    return name;
  }
  name.local = q.substr(colon + 1);
  name.ns = namespace_of(q.substr(0, colon));
  return name;
}

// The parser runs without expat's own namespace processing, which costs
// about a third of the parse on a large sheet: the declarations of a
// document are few (nearly always all on its root), so the bindings are a
// short stack searched from the top.
void TXmlParser::on_start(void* self_ptr, const char* name, const char** attributes) {
  auto* self = static_cast<TXmlParser*>(self_ptr);
  if (self->failed_) return;
  // The root is depth 1. Raising the depth first files the declarations below under this element's
  // own depth, by which on_end finds them again.
  if (++self->depth_ > self->max_depth_) {
    self->stop("elements nested deeper than " + std::to_string(self->max_depth_) + " levels");
    return;
  }
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    const char* n = a[0];
    if (!IsDeclaration(n)) continue;
    const std::string_view uri(a[1]);
    int ns = uri.empty() ? kXmlNoNamespace : kXmlOtherNamespace;
    for (const auto& [known, number] : self->namespaces_) {
      if (known == uri) {
        ns = number;
        break;
      }
    }
    self->bindings_.push_back({std::string(n[5] == ':' ? n + 6 : ""), ns, self->depth_});
  }
  self->attributes_.raw_ = attributes;
  self->attributes_.parser_ = self;
  // The name is resolved only now because the tag's own declarations, just pushed, apply to the
  // tag itself.
  if (!self->handler_.StartElement(self->resolve(name, false), self->attributes_))
    self->stop("stopped by its reader");
}

void TXmlParser::on_end(void* self_ptr, const char* name) {
  auto* self = static_cast<TXmlParser*>(self_ptr);
  if (self->failed_) return;
  // The name is resolved before the bindings are popped, as an end tag may use a prefix that its
  // own start tag declared. The pops compare with depth_, so it is lowered only after them.
  const bool ok = self->handler_.EndElement(self->resolve(name, false));
  while (!self->bindings_.empty() && self->bindings_.back().depth == self->depth_) self->bindings_.pop_back();
  --self->depth_;
  if (!ok) self->stop("stopped by its reader");
}

void TXmlParser::on_text(void* self_ptr, const char* text, int length) {
  auto* self = static_cast<TXmlParser*>(self_ptr);
  if (self->failed_) return;
  if (!self->handler_.Text(std::string_view(text, static_cast<size_t>(length))))
    self->stop("stopped by its reader");
}

void TXmlParser::on_doctype(void* self_ptr, const char* name, const char* system_id, const char* public_id,
                            int has_internal_subset) {
  (void)name;
  auto* self = static_cast<TXmlParser*>(self_ptr);
  // A declaration that gives nothing but the root's name passes.
  if (has_internal_subset || system_id != nullptr || public_id != nullptr)
    self->stop("a document type declaration, which a workbook part never has (refused)");
}

void TXmlParser::on_entity(void* self_ptr, const char* name, int is_parameter, const char* value, int length,
                           const char* base, const char* system_id, const char* public_id,
                           const char* notation) {
  (void)name, (void)is_parameter, (void)value, (void)length, (void)base, (void)system_id, (void)public_id,
      (void)notation;
  static_cast<TXmlParser*>(self_ptr)->stop("an entity declaration (refused)");
}

bool TXmlParser::Feed(const char* data, size_t size, bool last) {
  if (failed_) return false;
  // expat takes int lengths: a larger chunk goes in pieces.
  constexpr size_t kMaxChunk = size_t{1} << 30;
  // The body runs at least once, so the empty closing chunk from ParseSource still reaches expat,
  // which then reports unclosed elements. Given 2.5 GiB with `last` set, the pieces are 1, 1 and
  // 0.5 GiB, and the third alone is marked final.
  do {
    const size_t n = size < kMaxChunk ? size : kMaxChunk;
    const bool final_piece = last && n == size;
    if (XML_Parse(parser_, data, static_cast<int>(n), final_piece ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      // After stop(), expat reports only that it was aborted, so the fuller message already in
      // error_ is kept.
      if (!failed_) {
        failed_ = true;
        error_ = where() + ": " + XML_ErrorString(XML_GetErrorCode(parser_));
      }
      return false;
    }
    data += n;
    size -= n;
  } while (size > 0);
  return !failed_;
}

bool TXmlParser::ParseEntry(const TXLSZipArchive& archive, const TXLSZipEntry& entry) {
  return ParseSource([&](const std::function<bool(const char*, size_t)>& sink,
                         std::string& error) { return archive.Read(entry, sink, error); },
                     entry.name);
}

bool TXmlParser::ParseSource(const TXmlByteSource& source, std::string_view name) {
  std::string read_error;
  const bool read =
      source([&](const char* data, size_t size) { return Feed(data, size, false); }, read_error);
  if (read) Feed(nullptr, 0, true);
  // The source returns false for two reasons. If Feed refused a chunk, failed_ is set and the XML
  // error tells more than the source's; otherwise the bytes could not be read, and the source's
  // error is passed on unchanged.
  if (!failed_ && !read) {
    failed_ = true;
    error_ = read_error;
    return false;
  }
  if (failed_) {
    // The XML's own error names the place; the part's name leads it.
    const std::string quoted = "'" + std::string(name) + "'";
    // rfind at position 0 is a prefix test; it keeps the name from being added twice when a failed
    // parser is called again.
    if (error_.rfind(quoted, 0) != 0) error_ = quoted + ", " + error_;
    return false;
  }
  return true;
}

}  // namespace xls
