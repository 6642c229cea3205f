/*
 * Keeps a table of sheet spans under integer keys, so that a key still finds its sheets after they
 * are reordered. Registration turns names or positions into sheet ids through the callbacks and
 * stores the ids. Resolve turns them back into current positions on each call, and SpanText builds
 * on Resolve to give the quoted names. A span must be registered before its key resolves, and
 * failures return -1.
 */
#include "xls/formula/xlsextern.h"

#include <limits>
#include <utility>

#include "xls/base/text.h"

namespace xls {

TXLSExternSheet::TXLSExternSheet(SheetIdOfNameFn id_of_name, SheetIndexOfIdFn index_of_id,
                                 SheetNameOfIndexFn name_of_index)
    : sheet_id_of_name_(std::move(id_of_name)),
      sheet_index_of_id_(std::move(index_of_id)),
      sheet_name_of_index_(std::move(name_of_index)) {}

// An empty callback acts like an unknown sheet, so registering and resolving then fail with -1
// instead of calling an empty function.
int32_t TXLSExternSheet::sheet_id_of_name(std::u16string_view name) const {
  return sheet_id_of_name_ ? sheet_id_of_name_(name) : -1;
}

int32_t TXLSExternSheet::sheet_index_of_id(int32_t id) const {
  return sheet_index_of_id_ ? sheet_index_of_id_(id) : -1;
}

std::u16string TXLSExternSheet::sheet_name_of_index(int32_t position) const {
  return sheet_name_of_index_ ? sheet_name_of_index_(position) : std::u16string();
}

int32_t TXLSExternSheet::RegisterByName(int32_t key, std::u16string_view first_name,
                                        std::u16string_view last_name) {
  int32_t id1 = sheet_id_of_name(first_name);
  if (id1 <= 0) return -1;
  int32_t id2 = id1;
  if (!last_name.empty() && last_name != first_name) {
    id2 = sheet_id_of_name(last_name);
    if (id2 <= 0) return -1;
  }
  // Ordering by id makes both directions one span: ids 5 and 2 give the text "2:5", as do 2 and 5.
  if (id2 < id1) std::swap(id1, id2);

  std::u16string span = IntToWide(id1);
  span += u':';
  span += IntToWide(id2);

  const bool wanted = key > 0;
  if (!wanted) {
    // Equal spans share one key.
    if (const THashIntEntry* known = keys_by_span_.Find(span)) return known->Value;
    // Checked before the increment, which would otherwise overflow a signed integer.
    if (last_key_ == std::numeric_limits<int32_t>::max()) return -1;  // no key left
    key = ++last_key_;
  } else if (key > last_key_) {
    // Keeps last_key_ at the highest key in use: after a requested key 7, the next automatic key
    // is 8 and cannot overwrite it.
    last_key_ = key;
  }

  TXLSExternSheetItem& item = FindOrAdd(DecimalKey(key));
  item.FirstSheetId = id1;
  item.LastSheetId = id2;
  item.Registered = 1;
  keys_by_span_.Set(span, key);
  return key;
}

int32_t TXLSExternSheet::RegisterByPosition(int32_t key, int32_t first_position, int32_t last_position) {
  // A position that names no sheet (the file's 0xFFFE / 0xFFFF markers
  // among them) registers nothing; it must not shrink the span to one sheet.
  const std::u16string first_name = sheet_name_of_index(first_position);
  if (first_name.empty()) return -1;
  const std::u16string last_name =
      last_position == first_position ? first_name : sheet_name_of_index(last_position);
  if (last_name.empty()) return -1;
  return RegisterByName(key, first_name, last_name);
}

int32_t TXLSExternSheet::RegisterSpan(int32_t first_position, int32_t last_position) {
  return RegisterByPosition(-1, first_position, last_position);
}

// On failure both outputs keep their old values, since they are assigned only after both ids have
// given a position of at least 1.
int32_t TXLSExternSheet::Resolve(int32_t key, int32_t& first_position, int32_t& last_position) const {
  const TXLSExternSheetItem* item = Find(DecimalKey(key));
  if (item == nullptr || item->Registered != 1) return -1;
  const int32_t first = sheet_index_of_id(item->FirstSheetId);
  if (first < 1) return -1;
  int32_t last = first;
  if (item->LastSheetId != item->FirstSheetId) {
    last = sheet_index_of_id(item->LastSheetId);
    if (last < 1) return -1;
  }
  // Sheets may have been reordered since the span was registered.
  first_position = first < last ? first : last;
  // Ids at positions 4 and 2 come out as 2 to 4, so callers can walk upwards.
  last_position = first < last ? last : first;
  return 1;
}

// Gives 'Jan' for one sheet and 'Jan':'Mar' for a span. The text is built aside, so a failure
// leaves the caller's string unchanged.
int32_t TXLSExternSheet::SpanText(int32_t key, std::u16string& text) const {
  int32_t first = 0;
  int32_t last = 0;
  if (Resolve(key, first, last) != 1) return -1;
  const std::u16string name1 = sheet_name_of_index(first);
  if (name1.empty()) return -1;
  std::u16string out = u"'" + name1 + u"'";
  if (last != first) {
    const std::u16string name2 = sheet_name_of_index(last);
    if (name2.empty()) return -1;
    out += u":'" + name2 + u"'";
  }
  text = std::move(out);
  return 1;
}

int32_t TXLSExternSheet::SpanText(int32_t key, std::string& text) const {
  std::u16string wide;
  if (SpanText(key, wide) != 1) return -1;
  text = WideToAnsi(wide);
  return 1;
}

}  // namespace xls
