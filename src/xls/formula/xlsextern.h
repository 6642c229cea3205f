// The workbook's table of 3-D sheet references. A 3-D reference carries a
// small positive key; the table maps the key to a span of sheets, stored by
// the sheets' lifelong ids. A key therefore keeps pointing to the same
// sheets when sheets are moved or renamed, and stops resolving once one of
// them is deleted. Keys are never removed while the workbook lives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "xls/base/xlshash.h"

namespace xls {

class TXLSExternSheetItem : public THashEntry {
 public:
  int32_t FirstSheetId = 0;
  int32_t LastSheetId = 0;  // == FirstSheetId for one sheet; never smaller
  int32_t Registered = 0;   // 1 once filled
};

class TXLSExternSheet : public THashOf<TXLSExternSheetItem> {
 public:
  // The workbook answers these from its sheet collection. A callback that
  // is not set answers -1 (or the empty name).
  //   name -> SheetId, -1 when no sheet has exactly that name
  using SheetIdOfNameFn = std::function<int32_t(std::u16string_view name)>;
  //   SheetId -> current 1-based position, -1 when no sheet has that id
  using SheetIndexOfIdFn = std::function<int32_t(int32_t sheet_id)>;
  //   1-based position -> name, empty when there is no such sheet
  using SheetNameOfIndexFn = std::function<std::u16string(int32_t position)>;

  TXLSExternSheet() = default;
  TXLSExternSheet(SheetIdOfNameFn id_of_name, SheetIndexOfIdFn index_of_id, SheetNameOfIndexFn name_of_index);

  void SetSheetIdOfName(SheetIdOfNameFn fn) { sheet_id_of_name_ = std::move(fn); }
  void SetSheetIndexOfId(SheetIndexOfIdFn fn) { sheet_index_of_id_ = std::move(fn); }
  void SetSheetNameOfIndex(SheetNameOfIndexFn fn) { sheet_name_of_index_ = std::move(fn); }

  // key: the wanted key, or 0 / -1 for a key the table chooses (equal spans
  // then share one key). Returns the key, or -1 when a name names no sheet.
  // An empty last name, or one equal to the first, means one sheet.
  int32_t RegisterByName(int32_t key, std::u16string_view first_name, std::u16string_view last_name);
  // The same by 1-based sheet positions.
  int32_t RegisterByPosition(int32_t key, int32_t first_position, int32_t last_position);
  // RegisterByPosition with a key the table chooses.
  int32_t RegisterSpan(int32_t first_position, int32_t last_position);

  // 1 with the current first and last 1-based positions (first <= last),
  // or -1 when the key is unknown or one of its sheets no longer exists.
  int32_t Resolve(int32_t key, int32_t& first_position, int32_t& last_position) const;
  // 1 with the span as formula text ('Jan' or 'Jan':'Mar'), or -1.
  int32_t SpanText(int32_t key, std::u16string& text) const;
  // The same as 8-bit (Windows-1252) text for the formula engine.
  int32_t SpanText(int32_t key, std::string& text) const;

  // The highest key handed out so far (0 at creation).
  int32_t LastKey() const noexcept { return last_key_; }
  const THashInteger& KeysBySpan() const noexcept { return keys_by_span_; }

 private:
  int32_t sheet_id_of_name(std::u16string_view name) const;
  int32_t sheet_index_of_id(int32_t id) const;
  std::u16string sheet_name_of_index(int32_t position) const;

  int32_t last_key_ = 0;
  THashInteger keys_by_span_;  // "id1:id2" (smaller first) -> key
  SheetIdOfNameFn sheet_id_of_name_;
  SheetIndexOfIdFn sheet_index_of_id_;
  SheetNameOfIndexFn sheet_name_of_index_;
};

}  // namespace xls
