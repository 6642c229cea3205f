/*
 * Keeps names in vectors in arrival order, so positions serve as the indexes that callers hold.
 * Defined names are searched linearly by uppercased text. External names take two steps, from
 * entry to book and from book to name, and a bad index at either step gives an empty view.
 */
#include "xls/formula/xlsnames.h"

#include <utility>

#include "xls/base/text.h"
#include "xls/formula/formula.h"

namespace xls {

// Defined here because deleting the unique_ptr trees needs the complete TXLSSyntaxItem, which the
// header only forward-declares.
TXLSNames::TXLSNames() = default;
TXLSNames::~TXLSNames() = default;

void TXLSNames::Clear() {
  defined_.clear();
  books_.clear();
  entry_books_.clear();
}

int32_t TXLSNames::Add(TXLSDefinedName name) {
  defined_.push_back(std::move(name));
  return Count();
}

// The pointer is good only until the next Add or Clear, since growing the vector moves its
// elements.
const TXLSDefinedName* TXLSNames::At(int32_t index) const {
  if (index < 1 || index > Count()) return nullptr;
  return &defined_[static_cast<size_t>(index - 1)];
}

TXLSDefinedName* TXLSNames::MutableAt(int32_t index) {
  if (index < 1 || index > Count()) return nullptr;
  return &defined_[static_cast<size_t>(index - 1)];
}

int32_t TXLSNames::Find(std::u16string_view name, int32_t sheet) const {
  const std::u16string wanted = TextUpper(name);
  int32_t global = 0;
  for (int32_t i = 1; i <= Count(); ++i) {
    const TXLSDefinedName& d = defined_[static_cast<size_t>(i - 1)];
    if (d.builtin || TextUpper(d.name) != wanted) continue;
    if (d.sheet == sheet && sheet != 0) return i;
    // The scan goes on because the sheet's own name may come later: with global "Rate" at 1 and
    // sheet 2's "RATE" at 2, sheet 2 gets 2 and sheet 3 gets 1.
    if (d.sheet == 0 && global == 0) global = i;
  }
  return global;
}

bool TXLSNames::Known(std::u16string_view name) const {
  const std::u16string wanted = TextUpper(name);
  for (const TXLSDefinedName& d : defined_) {
    if (!d.builtin && TextUpper(d.name) == wanted) return true;
  }
  return false;
}

void TXLSNames::AddExternName(std::u16string name) {
  if (books_.empty()) books_.emplace_back();  // an EXTERNNAME before any SUPBOOK (BIFF5/BIFF7)
  books_.back().push_back(std::move(name));
}

void TXLSNames::SetEntryBook(int32_t entry, int32_t book) {
  if (entry < 0 || entry > 0xFFFF) return;
  // Skipped entries become -1, which ExternNameOfBook answers with an empty view.
  if (entry_books_.size() <= static_cast<size_t>(entry))
    entry_books_.resize(static_cast<size_t>(entry) + 1, -1);
  entry_books_[static_cast<size_t>(entry)] = book;
}

std::u16string_view TXLSNames::ExternName(int32_t entry, int32_t index) const {
  if (entry < 0 || static_cast<size_t>(entry) >= entry_books_.size()) return {};
  return ExternNameOfBook(entry_books_[static_cast<size_t>(entry)], index);
}

std::u16string_view TXLSNames::ExternNameOfBook(int32_t book, int32_t index) const {
  if (book < 0 || static_cast<size_t>(book) >= books_.size()) return {};
  const std::vector<std::u16string>& names = books_[static_cast<size_t>(book)];
  if (index < 1 || static_cast<size_t>(index) > names.size()) return {};
  return names[static_cast<size_t>(index - 1)];
}

}  // namespace xls
