// The workbook's names as formulas use them: the defined names of its NAME
// records (names of cells, areas, constants and formulas, workbook-wide or
// of one sheet) and the external names of its EXTERNNAME records, through
// which files call add-in and newer functions (IFERROR, EDATE, ...).
//
// Tokens name a defined name by its position among the NAME records
// (ptgName), and an external name by an EXTERNSHEET entry, which leads to
// one SUPBOOK record, and its position among that SUPBOOK's EXTERNNAMEs
// (ptgNameX). Both are filled while the workbook globals are read, before
// any cell formula is decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

class TXLSSyntaxItem;

struct TXLSDefinedName {
  std::u16string name;  // a built-in name by its usual name ("Print_Area")
  int32_t sheet = 0;    // 0: workbook-wide; else the 1-based sheet it belongs to
  bool builtin = false;
  // The name's formula; null when its tokens did not decode (the name then
  // gives #NAME?, and a formula using it its stored result).
  std::unique_ptr<TXLSSyntaxItem> tree;
};

class TXLSNames {
 public:
  TXLSNames();
  ~TXLSNames();
  TXLSNames(const TXLSNames&) = delete;
  TXLSNames& operator=(const TXLSNames&) = delete;

  void Clear();

  // Defined names, counted from 1 in the order of their records.
  int32_t Add(TXLSDefinedName name);
  int32_t Count() const { return static_cast<int32_t>(defined_.size()); }
  const TXLSDefinedName* At(int32_t index) const;
  TXLSDefinedName* MutableAt(int32_t index);
  // The index of the name a formula on sheet `sheet` (1-based) means by
  // `name` (case-insensitive): the sheet's own name first, then the
  // workbook-wide one; built-in names are never meant. 0 when none.
  int32_t Find(std::u16string_view name, int32_t sheet) const;
  // Some name of any scope is called `name`.
  bool Known(std::u16string_view name) const;

  // External names. A SUPBOOK record starts a book (0-based, in record
  // order); EXTERNNAMEs that follow belong to it.
  void AddBook() { books_.emplace_back(); }
  void AddExternName(std::u16string name);
  // EXTERNSHEET entry `entry` (0-based) refers to book `book`.
  void SetEntryBook(int32_t entry, int32_t book);
  // The name a ptgNameX means: EXTERNSHEET entry (0-based) and name index
  // (1-based); empty when there is none.
  std::u16string_view ExternName(int32_t entry, int32_t index) const;
  // The same for BIFF5/BIFF7 files, whose ptgNameX counts EXTERNNAMEs from
  // the book of a 1-based EXTERNSHEET position.
  std::u16string_view ExternNameOfBook(int32_t book, int32_t index) const;

 private:
  std::vector<TXLSDefinedName> defined_;
  std::vector<std::vector<std::u16string>> books_;
  std::vector<int32_t> entry_books_;  // by EXTERNSHEET entry; -1: none
};

}  // namespace xls
