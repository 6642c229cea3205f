// The searches of VLOOKUP, HLOOKUP, LOOKUP and MATCH.
//
// A sorted search bisects, so a column of any length costs a few dozen
// reads: values order numbers before texts before truth values (texts
// without regard to case), blank cells after everything, and among equal
// values the last one is found. An exact search walks from the first
// value and takes the first match; a text key matches with wildcards.
#pragma once

#include <cstddef>
#include <string>

#include "xls/base/variant.h"
#include "xls/formula/criteria.h"

namespace xls::fn {

inline constexpr size_t kNotFound = static_cast<size_t>(-1);

// -1, 0 or 1: `a` against `b` in the order of a sorted search.
int CompareLookup(const Variant& a, const Variant& b);
// Both are of the same class (number, text, truth value).
bool SameLookupClass(const Variant& a, const Variant& b);

// The key of an exact search.
class TExactKey {
 public:
  explicit TExactKey(const Variant& key);
  bool Matches(const Variant& cell) const;

 private:
  Variant key_;
  std::u16string text_;
  bool text_key_ = false;
  bool wildcards_ = false;
  TPattern pattern_{u""};
};

// Sorted ascending: the last position whose value is at most `key` and of
// its class, or kNotFound. `at(i)` gives the value at position i of n.
template <class At>
size_t SearchSorted(size_t n, const Variant& key, At&& at) {
  // The first position whose value lies above the key.
  size_t lo = 0;
  size_t hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (CompareLookup(at(mid), key) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return kNotFound;
  return SameLookupClass(at(lo - 1), key) ? lo - 1 : kNotFound;
}

// Sorted descending (MATCH with -1): the last position whose value is at
// least `key` and of its class, or kNotFound.
template <class At>
size_t SearchSortedDescending(size_t n, const Variant& key, At&& at) {
  size_t lo = 0;
  size_t hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const Variant& v = at(mid);
    // Blanks sort after everything in either direction.
    const bool blank = v.IsNull() || v.IsEmpty();
    if (!blank && CompareLookup(v, key) >= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return kNotFound;
  return SameLookupClass(at(lo - 1), key) ? lo - 1 : kNotFound;
}

template <class At>
size_t SearchExact(size_t n, const TExactKey& key, At&& at) {
  for (size_t i = 0; i < n; ++i) {
    if (key.Matches(at(i))) return i;
  }
  return kNotFound;
}

}  // namespace xls::fn
