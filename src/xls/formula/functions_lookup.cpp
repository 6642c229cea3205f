/*
 * Supplies the ordering and matching rules that the search templates in the header call for each
 * cell. Values are first ranked by class and compared by content only within one class. Exact keys
 * prepare their text and wildcard pattern once, at construction, so that Matches can be called
 * repeatedly.
 */
#include "xls/formula/functions_lookup.h"

#include "xls/base/text.h"
#include "xls/formula/criteria.h"

namespace xls::fn {

namespace {

// Numbers, then texts, then truth values; error values and blanks last.
int rank_of(const Variant& v) {
  if (v.IsNumericKind() || v.Type() == varDate) return 0;
  if (v.IsText()) return 1;
  if (v.Type() == varBoolean) return 2;
  if (v.Type() == varError) return 3;
  return 4;
}

// The view may point into `buffer`, so the buffer must outlive it.
std::u16string_view text_of(const Variant& v, std::u16string& buffer) {
  if (v.Type() == varOleStr) return v.WideText();
  buffer = v.TextAsWide();
  return buffer;
}

}  // namespace

int CompareLookup(const Variant& a, const Variant& b) {
  const int ra = rank_of(a);
  const int rb = rank_of(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0: {
      const double x = a.AsDouble();
      const double y = b.AsDouble();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 1: {
      std::u16string ba;
      std::u16string bb;
      return CollateIgnoreCase(text_of(a, ba), text_of(b, bb));
    }
    case 2:
      return static_cast<int>(a.AsBool()) - static_cast<int>(b.AsBool());
    default:
      // Errors tie with errors and blanks with blanks; SameLookupClass then keeps such ties from
      // counting as a match.
      return 0;
  }
}

bool SameLookupClass(const Variant& a, const Variant& b) {
  const int r = rank_of(a);
  return r == rank_of(b) && r < 3;
}

TExactKey::TExactKey(const Variant& key) : key_(key) {
  if (key.IsText()) {
    text_key_ = true;
    std::u16string buffer;
    text_ = std::u16string(text_of(key, buffer));
    wildcards_ = HasWildcards(text_);
    if (wildcards_) pattern_ = TPattern(text_);
  }
}

bool TExactKey::Matches(const Variant& cell) const {
  if (text_key_) {
    // A text key matches only text cells, so "5" does not find the number 5.
    if (!cell.IsText()) return false;
    std::u16string buffer;
    const std::u16string_view text = text_of(cell, buffer);
    return wildcards_ ? pattern_.Matches(text) : CompareIgnoreCase(text, text_) == 0;
  }
  return SameLookupClass(cell, key_) && CompareLookup(cell, key_) == 0;
}

}  // namespace xls::fn
