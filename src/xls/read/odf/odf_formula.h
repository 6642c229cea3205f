// OpenDocument formulas into the engine's own formula text.
//
// A spreadsheet document writes a cell's formula as `of:=SUM([.A1:.B3])`:
// a namespace prefix, "=", and references in brackets with a "." before
// the cell ("[.A1]", "[$Sheet1.A1:.B2]", "['My sheet'.C3]"). The engine's
// parser reads "SUM(A1:B3)", "Sheet1!A1:B2", "'My sheet'!C3", with the
// same ";" between arguments. The translation is textual and keeps
// everything it does not recognise as written, so that the engine's parser
// is the one judge of what it can compute; a formula it refuses keeps the
// result the document stored with it.
#pragma once

#include <string>
#include <string_view>

namespace xls {

// The engine's text (no leading "=") for the document formula `formula`
// (with its namespace prefix: "of:", "oooc:" or "msoxl:", or none). False,
// with `out` unspecified, for a formula that has no such text: an empty
// one, an unclosed string or bracket, a reference into another document,
// and forms the engine has no syntax for (union "~", intersection "!").
bool TranslateOpenFormula(std::u16string_view formula, std::u16string& out);

}  // namespace xls
