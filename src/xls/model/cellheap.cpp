/*
 * Keeps a worksheet's cells in a sparse table and its row and column properties in two companion
 * lists. Writes go through get_or_create, which finds the row's slot, then extends the row's run
 * or places the record in a column group, and leaves initialising to create. A new record takes
 * its format from the column and row lists unless the caller gives one, and its merge mark from
 * the band index over areas_. Content changes release the old text or formula before the new one
 * is put in, so the string table's counts and formula ownership stay right. Format changes
 * likewise move a use in the shared format list.
 */
#include "xls/model/cellheap.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "xls/base/text.h"
#include "xls/formula/formula.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsxf.h"

namespace xls {

namespace {

// ROW records are taken for rows up to here only.
constexpr int32_t kMaxRowRecord = 64535;

// The casts turn a negative coordinate into a huge unsigned one (-1 becomes 4294967295), so one
// comparison per dimension rejects both ends.
bool in_sheet(int32_t row, int32_t col) noexcept {
  return static_cast<uint32_t>(row) <= static_cast<uint32_t>(MaxRow) &&
         static_cast<uint32_t>(col) <= static_cast<uint32_t>(MaxCol);
}

// A whole number kept in 16 bits the way 16-bit integer arithmetic keeps
// it (modulo 65536).
uint16_t wrap16(double v) noexcept {
  // Infinities and NaN give 0. The reduction has to come before the cast, because converting a
  // double outside the range of uint16_t is undefined. 70000 gives 4464. fmod keeps the sign of
  // its first argument, so -1 stays -1 there and the added 65536 makes it 65535.
  if (!std::isfinite(v)) return 0;
  double m = std::fmod(std::trunc(v), 65536.0);
  if (m < 0) m += 65536.0;
  return static_cast<uint16_t>(m);
}

// A row or column that now has a record of its own: the bounds and the
// count of those that have one.
void NotePresent(uint16_t at, uint16_t& first, uint16_t& last, uint16_t& count) noexcept {
  // Call this once for each new row or column, not on later changes, since it counts without
  // checking. With a count of 0 the bounds mean nothing yet, so both are set rather than compared.
  if (count == 0) {
    first = last = at;
  } else {
    first = std::min(first, at);
    last = std::max(last, at);
  }
  ++count;
}

}  // namespace

// ------------------------------------------------------------- the store

TXLSCellHeap::TXLSCellHeap(TXLSXFList& xf_list, const TXLSRowInfoList& rows,
                           const TXLSColumnInfoList& columns, TXLSStringSource strings)
    : xf_list_(xf_list), rows_(rows), columns_(columns), strings_(strings) {}

TXLSCellHeap::~TXLSCellHeap() {
  // Texts go back in row and column order while the workbook's table still
  // exists; a workbook that is going away drops its table first and so
  // skips this.
  if (TXLSStringTable* table = strings()) {
    for_each_in(0, MaxRow, 0, MaxCol, [table](TXLSCellRef& cell) {
      if (cell.Kind() == ckString) table->ReleaseText(cell.content_.string_index);
    });
  }
  // A listed record may hold something else by now, hence the test of its kind. StoreFormula lists
  // a record once only, so no formula is deleted twice.
  for (TXLSCellRef* cell : formula_records_)
    if (cell->Kind() == ckFormula) delete cell->content_.formula;
}

TXLSCellRef& TXLSCellHeap::GetOrCreateCell(int32_t row, int32_t col) {
  return get_or_create(row, col, nullptr);
}

// Finds or makes the record in one pass, with xf null when the caller gives no format. The row's
// slot decides the road: an untouched row starts a run, a run grows by its next column, and
// anything else goes through column groups.
TXLSCellRef& TXLSCellHeap::get_or_create(int32_t row, int32_t col, const int32_t* xf) {
  // An existing record only changes its own format.
  const auto found = [&](TXLSCellRef& cell) -> TXLSCellRef& {
    if (xf != nullptr) {
      // An XFIndex of 0 or below stands for no format, so 0 is passed as the old one and no use is
      // given up for it.
      xf_list_.ChangeUse(cell.XFIndex > 0 ? cell.XFIndex : 0, *xf);
      cell.XFIndex = *xf;
    }
    return cell;
  };
  // This must precede row_slot, which uses row >> 8 as an index into blocks_ without checking it.
  if (!in_sheet(row, col)) throw std::out_of_range("cell position outside the sheet");
  // Blocks and pool elements never move, so these references survive the
  // additions below.
  RowSlot* slot = const_cast<RowSlot*>(row_slot(row));
  if (slot == nullptr) {
    std::unique_ptr<RowBlock>& block = blocks_[static_cast<size_t>(row >> 8)];
    block = std::make_unique<RowBlock>();  // zero-filled
    slot = &(*block)[static_cast<size_t>(row & 255)];
    cached_row_ = row;
    cached_slot_ = slot;
  }
  // Where the new record goes: the row's run after it (the next record of
  // the pool is the next column of the run), or else a level-4 slot.
  const uint32_t next = records_.size();
  // Say the row holds a run of 3 records from column 2, starting at pool index 40. Column 5
  // extends it if the next pool index is 43. Column 3 already exists as record 41 and is returned
  // below. Column 9, or column 5 once another row has taken index 43, makes the run spill into
  // groups.
  const RowSlot grown = run_taking(*slot, col, next);
  if (grown == 0 && (*slot & kRun) != 0) {
    const Run run = run_of(*slot);
    const int32_t at = col - run.first_col;
    if (at >= 0 && at < run.count) return found(records_[run.first_record + static_cast<uint32_t>(at)]);
    spill_run(*slot);
  }
  uint32_t* record = nullptr;
  if (grown == 0) {
    // The reference stays good while create adds to the pools, because their chunks do not move.
    // If create throws, the slot still holds 0 and reads as no record.
    record = &group_slot(*slot, col);
    if (*record != 0) return found(records_[*record - 1]);
  }
  // The slot is set only once the record exists: create may throw.
  TXLSCellRef& cell = create(row, col, xf);
  if (grown != 0) {
    *slot = grown;
  } else {
    *record = next + 1;
  }
  return cell;
}

// Records stay where they are; only the way to them changes. A run of 3 from column 14 with first
// record 40 puts 41 and 42 into slots 14 and 15 of group 0, and 43 into slot 0 of group 1.
void TXLSCellHeap::spill_run(RowSlot& row) {
  const Run run = run_of(row);
  // Every group the run needs is made before the slot changes form, so a
  // failing allocation leaves the run as it was.
  RowSlot spilled = 0;
  for (int32_t i = 0; i < run.count; ++i)
    group_slot(spilled, run.first_col + i) = run.first_record + static_cast<uint32_t>(i) + 1;
  row = spilled;
}

// Column 37 is slot 5 of group 2. The first group of a row is packed into the row slot itself, its
// number in bits 27-30 and its index plus one below them. Only a second group costs a row entry,
// which takes over the first group's link.
uint32_t& TXLSCellHeap::group_slot(RowSlot& row, int32_t col) {
  const auto g = static_cast<uint32_t>(col >> 4);
  // Add runs before the assignment, so if it throws the row still reads as untouched. New slot
  // arrays start zeroed, which means empty.
  if (row == 0) row = kSingleGroup | (g << 27) | (slots_.Add() + 1);
  auto low = static_cast<uint32_t>(row);
  uint32_t group = 0;
  if ((low & kSingleGroup) != 0) {
    if (((low >> 27) & 15) == g) {
      group = low & kIndexMask;
    } else {
      // A second group: the row gets its entry.
      const uint32_t entry = slots_.Add();
      slots_[entry][(low >> 27) & 15] = low & kIndexMask;
      // Without the kSingleGroup bit this value now names a row entry. group is still 0, so the
      // step below makes the second group in that entry.
      low = entry + 1;
      row = low;
    }
  }
  if (group == 0) {
    uint32_t& in_entry = slots_[low - 1][g];
    if (in_entry == 0) in_entry = slots_.Add() + 1;
    group = in_entry;
  }
  return slots_[group - 1][static_cast<size_t>(col & 15)];
}

// Requires that the position has no record yet; get_or_create has checked this and links the
// result into the row afterwards. The new record's index is the pool's size before the call.
TXLSCellRef& TXLSCellHeap::create(int32_t row, int32_t col, const int32_t* xf) {
  TXLSCellRef& cell = records_[records_.Add()];
  // A new record without a format given takes the column's, else the row's.
  init_record(cell, row, col, xf != nullptr ? *xf : inherited_xf(row, col));

  // MarkMergedArea marks only records that exist at the time, so one made later inside an area has
  // to get its mark here.
  if (!areas_.empty()) {
    const int32_t area = area_index_at(row, col);
    if (area >= 0) mark(cell, areas_[static_cast<size_t>(area)]);
  }
  return cell;
}

// The shared walk behind the destructor, the public visits and the merge marks. The rectangle is
// clamped to the sheet, and an inverted one visits nothing. Missing blocks, rows and groups are
// skipped whole, so the cost follows what exists rather than the rectangle's size.
template <class Fn>
void TXLSCellHeap::for_each_in(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col,
                               Fn&& fn) {
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, MaxRow);
  first_col = std::max(first_col, 0);
  last_col = std::min(last_col, MaxCol);
  if (first_row > last_row || first_col > last_col) return;
  for (int32_t b = first_row >> 8; b <= last_row >> 8; ++b) {
    const RowBlock* block = blocks_[static_cast<size_t>(b)].get();
    if (block == nullptr) continue;
    const int32_t r0 = std::max(first_row, b << 8);
    const int32_t r1 = std::min(last_row, (b << 8) | 255);
    for (int32_t row = r0; row <= r1; ++row) {
      const RowSlot entry = (*block)[static_cast<size_t>(row & 255)];
      if (entry == 0) continue;
      if ((entry & kRun) != 0) {
        const Run run = run_of(entry);
        const int32_t c0 = std::max(first_col, run.first_col);
        const int32_t c1 = std::min(last_col, run.first_col + run.count - 1);
        for (int32_t col = c0; col <= c1; ++col)
          fn(records_[run.first_record + static_cast<uint32_t>(col - run.first_col)]);
        continue;
      }
      for (int32_t g = first_col >> 4; g <= last_col >> 4; ++g) {
        const uint32_t group = group_in_row(entry, static_cast<uint32_t>(g));
        if (group == 0) continue;
        // Only the first and last groups are cut short: columns 10 to 20 visit 10-15 in group 0
        // and 16-20 in group 1.
        const int32_t c0 = std::max(first_col, g << 4);
        const int32_t c1 = std::min(last_col, (g << 4) | 15);
        for (int32_t col = c0; col <= c1; ++col) {
          const uint32_t record = slots_[group - 1][static_cast<size_t>(col & 15)];
          if (record != 0) fn(records_[record - 1]);
        }
      }
    }
  }
}

void TXLSCellHeap::ForEachCell(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col,
                               const std::function<void(TXLSCellRef&)>& fn) {
  for_each_in(first_row, last_row, first_col, last_col, fn);
}

void TXLSCellHeap::ForEachStoredCell(const std::function<void(const TXLSCellRef&)>& fn) const {
  // The walk itself changes nothing; it is shared with the writers' visits.
  const_cast<TXLSCellHeap*>(this)->for_each_in(0, MaxRow, 0, MaxCol,
                                               [&fn](const TXLSCellRef& cell) { fn(cell); });
}

// --------------------------------------------------------------- formats

int32_t TXLSCellHeap::EffectiveXF(int32_t row, int32_t col, bool* own) const {
  const TXLSCellRef* cell = record_at(row, col);
  // A record whose XFIndex is 0 or below is treated like a missing one, so a cell with only a
  // value still shows its column's or row's format.
  if (cell != nullptr && cell->XFIndex > 0) {
    if (own != nullptr) *own = true;
    return cell->XFIndex;
  }
  if (own != nullptr) *own = false;
  return inherited_xf(row, col);
}

int32_t TXLSCellHeap::inherited_xf(int32_t row, int32_t col) const noexcept {
  // The column's format wins over the row's.
  if (const TXLSColumnInfo* column = columns_.Find(col); column != nullptr && column->XFIndex != 0)
    return column->XFIndex;
  // Also reached when the column has a record whose format is 0. A row without a record gives the
  // default row's format, which is 0.
  return rows_.RowXF(row);
}

// A record made here first takes the inherited format and counts a use of it; the ChangeUse below
// then moves that same use to xf.
void TXLSCellHeap::SetCellFormat(int32_t row, int32_t col, int32_t xf) {
  TXLSCellRef& cell = GetOrCreateCell(row, col);
  // Only a format of the cell's own gives its use up.
  xf_list_.ChangeUse(cell.XFIndex > 0 ? cell.XFIndex : 0, xf);
  cell.XFIndex = xf;
}

// -------------------------------------------------------------- contents

void TXLSCellHeap::release_text(TXLSCellRef& cell) {
  if (TXLSStringTable* table = strings()) table->ReleaseText(cell.content_.string_index);
}

// Leaves the record ckEmpty with its merge bits and its kListed bit untouched. ClearValue calls
// this for texts and formulas only; the other kinds own nothing outside the record.
void TXLSCellHeap::release_value(TXLSCellRef& cell) {
  switch (cell.Kind()) {
    case ckString:
      release_text(cell);
      cell.content_.string_index = -1;
      cell.set_kind(ckEmpty);
      break;
    case ckFormula:
      delete cell.content_.formula;
      cell.content_.formula = nullptr;
      cell.set_kind(ckEmpty);
      break;
    default:
      break;
  }
}

void TXLSCellHeap::StoreText(TXLSCellRef& cell, std::u16string_view text) {
  ClearValue(cell);
  TXLSStringTable* table = strings();
  // The kind is set only after AddText has returned, so a throw cannot leave a ckString record
  // without its index. Without a table the record still becomes a ckString with index -1, and
  // TextOf gives an empty text for it.
  cell.content_.string_index = table != nullptr ? table->AddText(text) : -1;
  cell.set_kind(ckString);
}

TXLSCellRef& TXLSCellHeap::StoreStringIndex(int32_t row, int32_t col, int32_t string_index) {
  TXLSCellRef& cell = GetOrCreateCell(row, col);
  if (!cell.IsCovered()) StoreStringIndex(cell, string_index);
  return cell;
}

void TXLSCellHeap::StoreFormula(TXLSCellRef& cell, std::unique_ptr<TXLSCompiledFormula> formula) {
  ClearValue(cell);
  if (!formula) {
    // ClearValue leaves a number, date, boolean or error in place, so a null formula needs this to
    // empty the cell.
    StoreEmpty(cell);
    return;
  }
  // The kListed bit outlives the formula. A cell that goes from formula to number and back is not
  // listed again, which would make the destructor delete its formula twice. If push_back throws,
  // the unique_ptr still owns the formula.
  if ((cell.bits_ & TXLSCellRef::kListed) == 0) {
    formula_records_.push_back(&cell);  // before the record owns anything
    cell.bits_ |= TXLSCellRef::kListed;
  }
  cell.content_.formula = formula.release();
  cell.set_kind(ckFormula);
}

void TXLSCellHeap::SetCellFormula(int32_t row, int32_t col, std::unique_ptr<TXLSCompiledFormula> formula) {
  StoreFormula(GetOrCreateCell(row, col), std::move(formula));
}

std::u16string_view TXLSCellHeap::TextOf(const TXLSCellRef& cell) const {
  if (cell.Kind() != ckString) return {};
  const TXLSStringTable* table = strings();
  return table != nullptr ? table->GetText(cell.content_.string_index) : std::u16string_view();
}

const SharedText* TXLSCellHeap::SharedTextOf(const TXLSCellRef& cell) const {
  if (cell.Kind() != ckString) return nullptr;
  const TXLSStringTable* table = strings();
  return table != nullptr ? table->GetSharedText(cell.content_.string_index) : nullptr;
}

// -------------------------------------------------------------- comments

TXLSComment* TXLSCellHeap::CommentAt(int32_t row, int32_t col) noexcept {
  // The check also keeps keys unique: column 256 of row 2 would otherwise share key 768 with
  // column 0 of row 3.
  if (!in_sheet(row, col)) return nullptr;
  auto it = comments_.find(static_cast<uint32_t>(row) * 256 + static_cast<uint32_t>(col));
  return it != comments_.end() ? it->second.get() : nullptr;
}

TXLSComment& TXLSCellHeap::GetOrCreateComment(int32_t row, int32_t col) {
  // Comes first so that a position outside the sheet throws before comments_ is touched. It also
  // gives the commented cell a record, so the used bounds and the visits include it.
  GetOrCreateCell(row, col);
  std::unique_ptr<TXLSComment>& comment =
      comments_[static_cast<uint32_t>(row) * 256 + static_cast<uint32_t>(col)];
  if (!comment) comment = std::make_unique<TXLSComment>();
  return *comment;
}

// ----------------------------------------------------------- merged areas

namespace {
// Small means touching at most two bands of 16 rows: rows 0-31 do, while rows 15-32 reach three.
// The answer depends on the rectangle alone, so adding and removing an area pick the same lists.
bool is_small_area(const TXLSMergedArea& a) noexcept { return (a.LastRow >> 4) - (a.FirstRow >> 4) <= 1; }
}  // namespace

// The area's rows must be in order and inside the sheet, since they index the band arrays
// directly; MarkMergedArea sees to that.
template <class Fn>
void TXLSCellHeap::for_each_band_of(const TXLSMergedArea& area, Fn&& fn) {
  if (is_small_area(area)) {
    if (!fine_bands_) fine_bands_ = std::make_unique<FineBands>();
    for (int32_t b = area.FirstRow >> kFineShift; b <= area.LastRow >> kFineShift; ++b)
      fn((*fine_bands_)[static_cast<size_t>(b)]);
  } else {
    for (int32_t b = area.FirstRow >> kCoarseShift; b <= area.LastRow >> kCoarseShift; ++b)
      fn(coarse_bands_[static_cast<size_t>(b)]);
  }
}

// Looks through the one fine and the one coarse band that cover the row. Areas do not overlap, so
// the first hit is the only one.
int32_t TXLSCellHeap::area_index_at(int32_t row, int32_t col) const noexcept {
  if (!in_sheet(row, col)) return -1;
  if (fine_bands_)
    for (uint32_t id : (*fine_bands_)[static_cast<size_t>(row >> kFineShift)])
      if (areas_[id].Contains(row, col)) return static_cast<int32_t>(id);
  for (uint32_t id : coarse_bands_[static_cast<size_t>(row >> kCoarseShift)])
    if (areas_[id].Contains(row, col)) return static_cast<int32_t>(id);
  return -1;
}

const TXLSMergedArea* TXLSCellHeap::MergedAreaAt(int32_t row, int32_t col) const noexcept {
  const int32_t id = area_index_at(row, col);
  return id >= 0 ? &areas_[static_cast<size_t>(id)] : nullptr;
}

void TXLSCellHeap::add_area(const TXLSMergedArea& area) {
  const auto id = static_cast<uint32_t>(areas_.size());
  areas_.push_back(area);
  for_each_band_of(area, [id](std::vector<uint32_t>& band) { band.push_back(id); });
}

// Ids are positions in areas_, and removal keeps them dense by moving the last area. With areas 0
// to 4, removing 1 drops id 1 from its bands, moves area 4 to place 1 and renames 4 to 1 in its
// bands. Indexes and pointers into areas_ held across this call may therefore name another area.
void TXLSCellHeap::remove_area(int32_t index) {
  const auto id = static_cast<uint32_t>(index);
  // Must run while areas_[id] still holds the old rectangle, which tells the bands to visit. The
  // result of find is used unchecked: every band an area reaches lists it exactly once.
  for_each_band_of(
      areas_[id], [id](std::vector<uint32_t>& band) { band.erase(std::find(band.begin(), band.end(), id)); });
  // The last area takes the freed place.
  const auto last = static_cast<uint32_t>(areas_.size() - 1);
  if (id != last) {
    areas_[id] = areas_[last];
    for_each_band_of(areas_[id], [id, last](std::vector<uint32_t>& band) {
      *std::find(band.begin(), band.end(), last) = id;
    });
  }
  areas_.pop_back();
}

// Returns copies, so a caller can remove areas while going through the result. Fine and coarse
// bands are searched separately, and an area is listed in only one of the two sets.
std::vector<TXLSMergedArea> TXLSCellHeap::MergedAreasTouching(int32_t first_row, int32_t last_row,
                                                              int32_t first_col, int32_t last_col) const {
  std::vector<TXLSMergedArea> found;
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, MaxRow);
  if (first_row > last_row || areas_.empty()) return found;
  auto search = [&](const std::vector<uint32_t>* bands, int shift) {
    for (int32_t b = first_row >> shift; b <= last_row >> shift; ++b) {
      for (uint32_t id : bands[b]) {
        const TXLSMergedArea& a = areas_[id];
        // An area in several bands is reported from the first band searched.
        if (std::max(a.FirstRow >> shift, first_row >> shift) != b) continue;
        if (a.Touches(first_row, last_row, first_col, last_col)) found.push_back(a);
      }
    }
  };
  if (fine_bands_) search(fine_bands_->data(), kFineShift);
  search(coarse_bands_.data(), kCoarseShift);
  return found;
}

void TXLSCellHeap::GrowOverMergedAreas(int32_t& first_row, int32_t& last_row, int32_t& first_col,
                                       int32_t& last_col) const {
  if (areas_.empty()) return;
  // Growing over one area can bring the rectangle into contact with another, so the search repeats
  // until a pass changes nothing. From row 0, columns 0-1, an area over rows 0-1, columns 1-3
  // widens it to rows 0-1, columns 0-3; that now touches an area over rows 1-2 of column 0, and
  // the next pass extends it to row 2.
  for (bool grew = true; grew;) {
    grew = false;
    for (const TXLSMergedArea& a : MergedAreasTouching(first_row, last_row, first_col, last_col)) {
      if (a.FirstRow < first_row) first_row = a.FirstRow, grew = true;
      if (a.LastRow > last_row) last_row = a.LastRow, grew = true;
      if (a.FirstCol < first_col) first_col = a.FirstCol, grew = true;
      if (a.LastCol > last_col) last_col = a.LastCol, grew = true;
    }
  }
}

void TXLSCellHeap::mark(TXLSCellRef& cell, const TXLSMergedArea& area) {
  const bool anchor = cell.Row == area.FirstRow && cell.Col == area.FirstCol;
  cell.set_merge(true, anchor);
  // A covered cell has no value of its own; its format stays.
  if (!anchor) StoreEmpty(cell);
}

void TXLSCellHeap::ClearMergedAreasTouching(int32_t first_row, int32_t last_row, int32_t first_col,
                                            int32_t last_col) {
  // Areas are looked up again by their anchor because each removal can change the indexes of the
  // others.
  for (const TXLSMergedArea& a : MergedAreasTouching(first_row, last_row, first_col, last_col))
    ClearMergedArea(a.FirstRow, a.FirstCol);
}

void TXLSCellHeap::ClearMergedArea(int32_t anchor_row, int32_t anchor_col) {
  const int32_t id = area_index_at(anchor_row, anchor_col);
  if (id < 0) return;
  // A copy, since remove_area overwrites or drops the element. The marks have to be cleared first,
  // while the rectangle is known. A position inside the area but off its anchor removes nothing.
  const TXLSMergedArea area = areas_[static_cast<size_t>(id)];
  if (area.FirstRow != anchor_row || area.FirstCol != anchor_col) return;
  for_each_in(area.FirstRow, area.LastRow, area.FirstCol, area.LastCol,
              [](TXLSCellRef& cell) { cell.set_merge(false, false); });
  remove_area(id);
}

void TXLSCellHeap::MarkMergedArea(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col,
                                  bool across) {
  // Corners may come in any order. Swapping and clamping make the rectangle valid for the band
  // indexes used below.
  if (first_row > last_row) std::swap(first_row, last_row);
  if (first_col > last_col) std::swap(first_col, last_col);
  first_row = std::clamp(first_row, 0, MaxRow);
  last_row = std::clamp(last_row, 0, MaxRow);
  first_col = std::clamp(first_col, 0, MaxCol);
  last_col = std::clamp(last_col, 0, MaxCol);

  // Areas never overlap: whatever the new rectangle touches is replaced.
  ClearMergedAreasTouching(first_row, last_row, first_col, last_col);

  if (across) {
    for (int32_t row = first_row; row <= last_row; ++row) add_area({row, row, first_col, last_col});
  } else {
    add_area({first_row, last_row, first_col, last_col});
  }
  // The bounds cover the area as if each of its cells had a record.
  grow_bounds(first_row, first_col);
  grow_bounds(last_row, last_col);

  for_each_in(first_row, last_row, first_col, last_col, [&](TXLSCellRef& cell) {
    // With across, each row is an area of its own, so the record in first_col is an anchor in
    // every row and keeps its value. Otherwise only the top-left record does.
    const TXLSMergedArea area = across ? TXLSMergedArea{cell.Row, cell.Row, first_col, last_col}
                                       : TXLSMergedArea{first_row, last_row, first_col, last_col};
    mark(cell, area);
  });
}

// An estimate: each comment counts a flat 32 bytes besides its structure, while comment texts,
// formula objects and the list of formula records are left out.
size_t TXLSCellHeap::MemoryUsage() const noexcept {
  size_t bytes = sizeof(*this) + slots_.Bytes() + records_.Bytes();
  for (const auto& block : blocks_)
    if (block) bytes += sizeof(RowBlock);
  bytes += areas_.capacity() * sizeof(TXLSMergedArea);
  for (const auto& band : coarse_bands_) bytes += band.capacity() * sizeof(uint32_t);
  if (fine_bands_) {
    bytes += sizeof(FineBands);
    for (const auto& band : *fine_bands_) bytes += band.capacity() * sizeof(uint32_t);
  }
  bytes += comments_.size() * (sizeof(TXLSComment) + 32);
  return bytes;
}

// ------------------------------------------------------- row properties

TXLSRowInfoList::TXLSRowInfoList(TXLSXFList& xf_list) : xf_list_(xf_list) {
  // Rows without a record: 12.75 points, no format.
  default_row_.XFIndex = 0;
  default_row_.Height = 255;
  // Because of this, RowHasCustomHeight is true for a row without a record, while a record made by
  // get_or_create starts with the flag off.
  default_row_.CustomHeight = 1;
}

TXLSRowInfoList::~TXLSRowInfoList() = default;

// Whole points and the fraction are rounded apart: 12.8 keeps 12, its 0.8 becomes three quarters,
// and 12.75 * 20 gives 255. A quarter point is 5 twips. Heights too large for 16 bits wrap, so
// 4000 points give 14464.
uint16_t TXLSRowInfoList::PointsToTwips(double points) {
  const double whole = std::trunc(points);
  const double quarters = RoundHalfEven((points - whole) * 4) / 4;
  return wrap16(RoundHalfEven((whole + quarters) * 20));
}

// While a block has no array, every present row gets the same pointer to the shared record. It is
// for reading only; changes go through own_record.
const TXLSRowInfo* TXLSRowInfoList::Find(int32_t row) const noexcept {
  if (static_cast<uint32_t>(row) > static_cast<uint32_t>(MaxRow)) return nullptr;
  const Block* block = blocks_[static_cast<size_t>(row >> 8)].get();
  const auto pos = static_cast<size_t>(row & 255);
  if (block == nullptr || !block->present[pos]) return nullptr;
  return block->rows ? &(*block->rows)[pos] : &block->shared;
}

const TXLSRowInfo& TXLSRowInfoList::info(int32_t row) const noexcept {
  const TXLSRowInfo* own = Find(row);
  return own != nullptr ? *own : default_row_;
}

namespace {

// Decides whether rows may share one record, so it has to compare every field of TXLSRowInfo. A
// field left out here would let a row silently take its neighbours' value.
bool SameRow(const TXLSRowInfo& a, const TXLSRowInfo& b) noexcept {
  return a.XFIndex == b.XFIndex && a.Height == b.Height && a.CustomHeight == b.CustomHeight &&
         a.HasFormat == b.HasFormat && a.Hidden == b.Hidden;
}

}  // namespace

TXLSRowInfo& TXLSRowInfoList::own_record(Block& block, size_t pos) {
  if (!block.rows) {
    block.rows = std::make_unique<std::array<TXLSRowInfo, 256>>();
    // All 256 places get the copy, also those of rows not present; the present bits still decide
    // which ones count. Once made, the array stays for the block's life.
    block.rows->fill(block.shared);
  }
  return (*block.rows)[pos];
}

// A row already present is returned unchanged and fresh is ignored. If row 3 opens a block with
// height 255, an equal row 4 only sets its bit. A row 5 with height 300 then spreads the block
// into an array, where rows 3 and 4 keep their copies.
inline TXLSRowInfoList::Block& TXLSRowInfoList::present_block(int32_t row, const TXLSRowInfo& fresh) {
  std::unique_ptr<Block>& block = blocks_[static_cast<size_t>(row >> 8)];
  const auto pos = static_cast<size_t>(row & 255);
  if (!block) {
    // Blocks are made for a row and never lose one: the first row's record
    // is the block's.
    block = std::make_unique<Block>();
    block->shared = fresh;
  } else if (block->present[pos]) {
    return *block;
  } else if (block->rows || !SameRow(block->shared, fresh)) {
    own_record(*block, pos) = fresh;  // rows apart, or the first that differs
  }
  block->present[pos] = true;
  NotePresent(static_cast<uint16_t>(row), first_row_, last_row_, count_);
  return *block;
}

// The returned record is the caller's to change, so the block is spread out even if the change
// turns out to make no difference. The row must already be checked against the sheet.
TXLSRowInfo& TXLSRowInfoList::get_or_create(int32_t row) {
  TXLSRowInfo fresh;  // format 15, no custom height
  fresh.Height = default_row_.Height;
  return own_record(present_block(row, fresh), static_cast<size_t>(row & 255));
}

int32_t TXLSRowInfoList::RowXF(int32_t row) const noexcept { return info(row).XFIndex; }

void TXLSRowInfoList::SetRowInfo(int32_t row, uint16_t height, bool hidden, bool has_format, int32_t xf,
                                 bool custom_height) {
  if (row < 0 || row > kMaxRowRecord) return;
  TXLSRowInfo info;
  info.Height = height;
  info.CustomHeight = custom_height ? 1 : 0;
  info.XFIndex = has_format ? xf : 0;
  info.HasFormat = has_format ? 1 : 0;
  info.Hidden = hidden ? 1 : 0;
  // A new row takes the record at once; one already there keeps the
  // block's shared record while it is the same.
  const auto pos = static_cast<size_t>(row & 255);
  Block* block = blocks_[static_cast<size_t>(row >> 8)].get();
  if (block == nullptr || !block->present[pos]) {
    present_block(row, info);
    return;
  }
  // Reading a repeated, equal record must not spread the block, or the saving of the shared record
  // would be lost. Once an array exists, the row is simply overwritten.
  if (!block->rows && SameRow(block->shared, info)) return;
  own_record(*block, pos) = info;
}

void TXLSRowInfoList::SetRowHeight(int32_t row, double points) {
  if (row < 0 || row > MaxRow) return;
  TXLSRowInfo& info = get_or_create(row);
  info.Hidden = 0;
  info.CustomHeight = 1;
  info.Height = PointsToTwips(points);
}

void TXLSRowInfoList::SetRowHidden(int32_t row, bool hidden) {
  if (row < 0 || row > MaxRow) return;
  get_or_create(row).Hidden = hidden ? 1 : 0;
}

void TXLSRowInfoList::SetRowXF(int32_t row, int32_t xf) {
  if (row < 0 || row > MaxRow) return;
  TXLSRowInfo& info = get_or_create(row);
  // The old index is needed to give its use up, so this comes before the assignment.
  xf_list_.ChangeUse(info.XFIndex, xf);
  info.XFIndex = xf;
  info.HasFormat = 1;
}

float TXLSRowInfoList::RowHeight(int32_t row) const noexcept {
  const TXLSRowInfo& i = info(row);
  if (i.Hidden != 0) return 0.0f;
  // Twips are rounded to quarter points: both 255 and 257 give 51 quarters, which is 12.75 points.
  return static_cast<float>(RoundHalfEven(i.Height / 5.0) / 4);
}

bool TXLSRowInfoList::RowHidden(int32_t row) const noexcept { return info(row).Hidden != 0; }

bool TXLSRowInfoList::RowHasCustomHeight(int32_t row) const noexcept { return info(row).CustomHeight != 0; }

// Rows without a record follow at once. Rows that have one keep their height, since get_or_create
// copied the default when the record was made.
void TXLSRowInfoList::SetDefaultRowHeight(double points) {
  default_row_.Hidden = 0;
  default_row_.CustomHeight = 1;
  default_row_.Height = PointsToTwips(points);
}

// ---------------------------------------------------- column properties

TXLSColumnInfoList::TXLSColumnInfoList(TXLSXFList& xf_list) : xf_list_(xf_list) {
  default_column_.XFIndex = 0;
  default_column_.Width = 2340;
}

TXLSColumnInfoList::~TXLSColumnInfoList() = default;

// From one character up, 182 units of padding are added: 8.43 gives 110 + 2048 + 182 = 2340. Below
// one character the fraction is scaled by 1.8 instead, so 0.5 gives 230. Reducing whole modulo
// 65536 does not alter the 16-bit result and keeps the product small.
uint16_t TXLSColumnInfoList::CharactersToWidth(double characters) {
  const double whole = std::trunc(characters);
  const double fraction = characters - whole;
  if (whole == 0) return wrap16(RoundHalfEven(fraction * 256 * 1.8));
  return wrap16(RoundHalfEven(fraction * 256) + std::fmod(whole, 65536.0) * 256 + 182);
}

// Reverses CharactersToWidth. The limit 438 is one character with its padding (256 + 182), and
// 460.8 is 256 * 1.8. A width of 2340 gives 2158 / 256, rounded to 8.43.
float TXLSColumnInfoList::WidthToCharacters(uint16_t width) {
  // Narrow columns have no padding to take off.
  if (width < 438) return static_cast<float>(RoundHalfEven(width / 460.8 * 100) / 100);
  return static_cast<float>(RoundHalfEven((width - 182) / 256.0 * 100) / 100);
}

const TXLSColumnInfo* TXLSColumnInfoList::Find(int32_t col) const noexcept {
  if (static_cast<uint32_t>(col) > static_cast<uint32_t>(MaxCol)) return nullptr;
  return present_[static_cast<size_t>(col)] ? &items_[static_cast<size_t>(col)] : nullptr;
}

// Callers check col first, as it is used as an index here. items_ is a fixed array, so the
// returned reference stays valid through later calls.
TXLSColumnInfo& TXLSColumnInfoList::get_or_create(int32_t col) {
  const auto pos = static_cast<size_t>(col);
  TXLSColumnInfo& info = items_[pos];
  if (!present_[pos]) {
    present_[pos] = true;
    info = TXLSColumnInfo{};  // format 15, 8.43 characters
    // ...then the default column's format and width; 15 and 0 are never
    // use-counted, so the move costs nothing.
    xf_list_.ChangeUse(info.XFIndex, default_column_.XFIndex);
    info.XFIndex = default_column_.XFIndex;
    info.Width = default_column_.Width;
    NotePresent(static_cast<uint16_t>(col), first_col_, last_col_, count_);
  }
  return info;
}

int32_t TXLSColumnInfoList::ColumnXF(int32_t col) const noexcept {
  const TXLSColumnInfo* own = Find(col);
  return own != nullptr ? own->XFIndex : default_column_.XFIndex;
}

void TXLSColumnInfoList::SetColumnInfo(int32_t col, uint16_t width, int32_t xf, bool hidden) {
  if (col < 0 || col > MaxCol) return;
  TXLSColumnInfo& info = get_or_create(col);
  info.Hidden = hidden ? 1 : 0;
  info.Width = width;
  // Goes through SetColumnXF so that the format's use is moved too, unlike SetRowInfo, which
  // leaves the counts alone. The second get_or_create there finds the record just made.
  SetColumnXF(col, xf);
}

void TXLSColumnInfoList::SetColumnXF(int32_t col, int32_t xf) {
  if (col < 0 || col > MaxCol) return;
  TXLSColumnInfo& info = get_or_create(col);
  xf_list_.ChangeUse(info.XFIndex, xf);
  info.XFIndex = xf;
}

void TXLSColumnInfoList::SetColumnHidden(int32_t col, bool hidden) {
  if (col < 0 || col > MaxCol) return;
  get_or_create(col).Hidden = hidden ? 1 : 0;
}

void TXLSColumnInfoList::SetColumnWidth(int32_t col, double characters) {
  if (col < 0 || col > MaxCol) return;
  get_or_create(col).Width = CharactersToWidth(characters);
}

// A hidden column still reports its stored width, whereas RowHeight gives 0 for a hidden row.
float TXLSColumnInfoList::ColumnWidth(int32_t col) const noexcept {
  const TXLSColumnInfo* own = Find(col);
  return WidthToCharacters(own != nullptr ? own->Width : default_column_.Width);
}

bool TXLSColumnInfoList::ColumnHidden(int32_t col) const noexcept {
  const TXLSColumnInfo* own = Find(col);
  return own != nullptr ? own->Hidden != 0 : default_column_.Hidden != 0;
}

// Reaches only columns without a record; the others took a copy of the default width when their
// record was made.
void TXLSColumnInfoList::SetDefaultColumnWidth(double characters) {
  default_column_.Width = CharactersToWidth(characters);
}

}  // namespace xls
