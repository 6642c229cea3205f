// A worksheet's cell store and its row and column properties.
//
// The store keeps a record (TXLSCellRef) only for cells that something has
// written: a value, a format, a formula, a comment. A position without a
// record is empty and has no format of its own. Lookups by position go
// through a four-level sparse table, each level an indexed step with no
// search:
//   level 1  row / 256        256 row blocks, inside the store
//   level 2  row % 256        one row block: 256 row entries
//   level 3  column / 16      one row entry: 16 column groups
//   level 4  column % 16      one column group: 16 records
// Row entries, column groups and records live in pools of fixed-size
// chunks and refer to each other by 32-bit index, so a sheet costs one
// column group (64 bytes) per touched row and group of 16 columns, one row
// entry (64 bytes) per row that spans more than one group, and 16 bytes per
// record, with no allocation per cell; records never move, so
// a record pointer stays valid for the store's whole life. Blocks and
// records are never freed while the store lives and the used bounds only
// grow.
//
// Merged areas are kept as rectangles, not as marks on every position: an
// area costs a few bytes whatever its width, and a tall one one index entry
// per 256 rows. Records that exist inside an area
// are marked (and a record created later inside one is marked as it is
// made): the top-left record is the area's anchor and keeps its value;
// every other record of the area is covered, reads as empty and ignores
// stored values. Areas never overlap: marking a new one replaces every area
// it touches.
//
// Coordinates are 0-based: rows 0..MaxRow, columns 0..MaxCol. Callers check
// them against the sheet before they reach the store (outside it, lookups
// find nothing and GetOrCreateCell throws std::out_of_range).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "xls/base/xlslimits.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsxf.h"

namespace xls {

class TXLSCompiledFormula;
class TXLSRowInfoList;
class TXLSColumnInfoList;

// The kinds of content a record can hold.
enum CellKind : uint8_t {
  ckEmpty = 0,    // blank, cleared, or only a format, comment or merge mark
  ckString = 1,   // StringIndex in the workbook's string table
  ckNumber = 2,   // Number
  ckDate = 3,     // Number, a date-time serial stored as a date
  ckFormula = 4,  // Formula, computed when read
  ckBoolean = 5,  // a boolean constant (TRUE or FALSE)
  ckError = 6,    // an error constant: its code (ErrorCode, variant.h)
};

// A cell comment (note).
struct TXLSComment {
  std::u16string Text;
  uint8_t Flags = 0;
};

// One merged area, 0-based and inclusive.
struct TXLSMergedArea {
  int32_t FirstRow = 0, LastRow = 0;
  int32_t FirstCol = 0, LastCol = 0;

  int32_t Rows() const noexcept { return LastRow - FirstRow + 1; }
  int32_t Cols() const noexcept { return LastCol - FirstCol + 1; }
  bool Contains(int32_t row, int32_t col) const noexcept {
    return row >= FirstRow && row <= LastRow && col >= FirstCol && col <= LastCol;
  }
  bool Touches(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col) const noexcept {
    return FirstRow <= last_row && LastRow >= first_row && FirstCol <= last_col && LastCol >= first_col;
  }
  bool operator==(const TXLSMergedArea&) const = default;
};

// One cell record: 16 bytes. The content (number, text index, formula,
// boolean or error code) shares one slot, chosen by Kind. Reads are open to everybody; contents
// change only through the store, which keeps the string table's counts and
// the formula's ownership right.
class TXLSCellRef {
 public:
  uint16_t Row = 0;
  uint8_t Col = 0;

 private:
  uint8_t bits_ = 0;  // kind (bits 0-2), merged (3), merge anchor (4), on the formula list (5)

 public:
  // The cell's own format; 0 (or below) means none of its own. The store's
  // SetCellFormat keeps the format list's use counts; a caller that sets it
  // directly moves the use itself.
  int32_t XFIndex = 0;

  CellKind Kind() const noexcept { return static_cast<CellKind>(bits_ & kKindMask); }
  // The value of a ckNumber or ckDate record.
  double Number() const noexcept { return Kind() == ckNumber || Kind() == ckDate ? content_.number : 0.0; }
  // The text of a ckString record in the workbook's string table; -1 for
  // any other record.
  int32_t StringIndex() const noexcept { return Kind() == ckString ? content_.string_index : -1; }
  // The compiled formula of a ckFormula record (owned by the record), else
  // nullptr.
  TXLSCompiledFormula* Formula() const noexcept { return Kind() == ckFormula ? content_.formula : nullptr; }
  // The value of a ckBoolean record; false for any other.
  bool Boolean() const noexcept { return Kind() == ckBoolean && content_.code != 0; }
  // The error code of a ckError record; 0 for any other.
  uint8_t ErrorCode() const noexcept { return Kind() == ckError ? content_.code : 0; }

  // Inside a merged area.
  bool Merged() const noexcept { return (bits_ & kMerged) != 0; }
  // The top-left record of its merged area.
  bool IsMergeAnchor() const noexcept { return (bits_ & kAnchor) != 0; }
  // Inside a merged area but not its anchor: reads as empty and ignores
  // stored values.
  bool IsCovered() const noexcept { return (bits_ & (kMerged | kAnchor)) == kMerged; }

 private:
  friend class TXLSCellHeap;
  static constexpr uint8_t kKindMask = 0x07;
  static constexpr uint8_t kMerged = 0x08;
  static constexpr uint8_t kAnchor = 0x10;
  static constexpr uint8_t kListed = 0x20;

  void set_kind(CellKind k) noexcept { bits_ = static_cast<uint8_t>((bits_ & ~kKindMask) | k); }
  void set_merge(bool merged, bool anchor) noexcept {
    bits_ = static_cast<uint8_t>((bits_ & (kKindMask | kListed)) | (merged ? kMerged : 0) |
                                 (anchor ? kAnchor : 0));
  }

  union Content {
    double number;
    int32_t string_index;
    TXLSCompiledFormula* formula;  // owned while Kind is ckFormula
    uint8_t code;                  // ckBoolean: 0 or 1; ckError: the error code
  } content_{0.0};
};
static_assert(sizeof(TXLSCellRef) == 16, "cell records are kept small");

// How the store reaches the workbook's string table: the owner's own
// pointer to it. The workbook may drop or replace its table while the sheets
// live, so the store reads that pointer each time it adds or releases a
// text, and once when it is destroyed; when it is null (or there is no
// owner's pointer at all) texts are not handed back.
using TXLSStringSource = const std::unique_ptr<TXLSStringTable>*;

class TXLSCellHeap {
 public:
  // xf_list: the workbook's formats, where the store keeps use counts; rows
  // and columns: the sheet's properties, consulted for the format of new
  // records. All three must outlive the store.
  TXLSCellHeap(TXLSXFList& xf_list, const TXLSRowInfoList& rows, const TXLSColumnInfoList& columns,
               TXLSStringSource strings);
  TXLSCellHeap(const TXLSCellHeap&) = delete;
  TXLSCellHeap& operator=(const TXLSCellHeap&) = delete;
  // Hands every text back to the string table (when there still is one)
  // in row and column order, then frees formulas and comments.
  ~TXLSCellHeap();

  // --- lookup ---
  // The record at a position, or nullptr. Never allocates.
  TXLSCellRef* FindCell(int32_t row, int32_t col) noexcept { return record_at(row, col); }
  const TXLSCellRef* FindCell(int32_t row, int32_t col) const noexcept { return record_at(row, col); }
  // The record at a position when it lies in the run a lookup went through
  // last (the next column of a row being read); nullptr otherwise, when
  // FindCell tells. Two comparisons and no call.
  const TXLSCellRef* FindCellQuick(int32_t row, int32_t col) const noexcept {
    const uint32_t in_seen = static_cast<uint32_t>(col) - seen_first_col_;
    return row == seen_row_ && in_seen < seen_count_ ? seen_base_ + in_seen : nullptr;
  }
  // The record at a position, made (with the blocks above it) when missing.
  // A new record is empty, takes the column's format (else the row's) and is
  // marked when it lies inside a merged area.
  TXLSCellRef& GetOrCreateCell(int32_t row, int32_t col);
  // The same with the record's own format then set to xf, as SetCellFormat
  // would (one use moves from its own format, if any, to xf). A new record
  // takes xf at once rather than the column's or the row's format first:
  // the reader's road, once per cell of a file.
  TXLSCellRef& GetOrCreateCell(int32_t row, int32_t col, int32_t xf);
  // GetOrCreateCell's own road, inline and without a call: a new record
  // for the next column of a row being filled (or the first of a row of a
  // block that exists), with room in the pool and no merged area about.
  // nullptr, with nothing changed, for any other position: then
  // GetOrCreateCell does the same in full.
  TXLSCellRef* AppendCell(int32_t row, int32_t col, int32_t xf) noexcept;

  // --- formats ---
  // The format that applies to a position: the record's own when it has one
  // (*own set), else the column's, else the row's; 0 when none is set.
  int32_t EffectiveXF(int32_t row, int32_t col, bool* own = nullptr) const;
  // The same for a record already at hand (one lookup less).
  int32_t EffectiveXF(const TXLSCellRef& cell) const noexcept {
    return cell.XFIndex > 0 ? cell.XFIndex : inherited_xf(cell.Row, cell.Col);
  }
  // The reader's cell format: moves one use in the format list to xf.
  void SetCellFormat(int32_t row, int32_t col, int32_t xf);

  // --- contents ---
  // Takes the formula: the cell's old text or formula goes. A null formula
  // leaves the cell empty.
  void SetCellFormula(int32_t row, int32_t col, std::unique_ptr<TXLSCompiledFormula> formula);
  // The first step of storing a value: a text is handed back and a formula
  // freed, leaving the record empty; a number or date stays.
  // Inline with the stores of numbers: the reader makes one call for each
  // of many thousand cells.
  void ClearValue(TXLSCellRef& cell) {
    if (cell.Kind() == ckString || cell.Kind() == ckFormula) release_value(cell);
  }
  // Each replaces the content (as ClearValue first). They do not look at
  // merge marks: a range checks IsCovered before it stores.
  void StoreEmpty(TXLSCellRef& cell) { store_number(cell, ckEmpty, 0); }
  void StoreNumber(TXLSCellRef& cell, double value) { store_number(cell, ckNumber, value); }
  void StoreDate(TXLSCellRef& cell, double serial) { store_number(cell, ckDate, serial); }
  void StoreBoolean(TXLSCellRef& cell, bool value) { store_code(cell, ckBoolean, value ? 1 : 0); }
  void StoreError(TXLSCellRef& cell, uint8_t code) { store_code(cell, ckError, code); }
  void StoreText(TXLSCellRef& cell, std::u16string_view text);  // one use in the string table
  // StoreText of the text the string table holds at string_index, taking
  // one more reference to that entry instead of hashing its text again (a
  // reader that knows the index of a shared string). An index not in use
  // stores its text as StoreText would: empty.
  void StoreStringIndex(TXLSCellRef& cell, int32_t string_index);
  // The same at a position, through GetOrCreateCell: a covered cell of a
  // merged area keeps what it holds. Returns the record.
  TXLSCellRef& StoreStringIndex(int32_t row, int32_t col, int32_t string_index);
  void StoreFormula(TXLSCellRef& cell, std::unique_ptr<TXLSCompiledFormula> formula);
  // The text of a ckString record; empty for any other. The view is good
  // until the cell's text changes.
  std::u16string_view TextOf(const TXLSCellRef& cell) const;
  // The same as the string table's shared text, for a value that keeps it
  // (take a reference); nullptr for the empty text and any other record.
  const SharedText* SharedTextOf(const TXLSCellRef& cell) const;

  // --- comments ---
  TXLSComment* CommentAt(int32_t row, int32_t col) noexcept;
  // The cell's comment, made (with its record) when missing.
  TXLSComment& GetOrCreateComment(int32_t row, int32_t col);

  // --- merged areas ---
  // Merges the rectangle: one area, or with `across` one area per row.
  // Areas it touches are replaced (their records outside it lose their
  // marks); existing records inside are marked and every covered one loses
  // its value (its format stays). The used bounds grow over the rectangle.
  void MarkMergedArea(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col, bool across);
  // Removes the area whose anchor is at (row, col), if any; its records lose
  // their marks. Values are not restored.
  void ClearMergedArea(int32_t anchor_row, int32_t anchor_col);
  // The area that holds a position, or nullptr. The pointer is good until
  // the next merge change.
  const TXLSMergedArea* MergedAreaAt(int32_t row, int32_t col) const noexcept;
  // Every area that shares a cell with the rectangle.
  std::vector<TXLSMergedArea> MergedAreasTouching(int32_t first_row, int32_t last_row, int32_t first_col,
                                                  int32_t last_col) const;
  // Removes every area that shares a cell with the rectangle (UnMerge).
  void ClearMergedAreasTouching(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col);
  // Widens the rectangle until no merged area crosses its border (the
  // growth of Merge and of a selection).
  void GrowOverMergedAreas(int32_t& first_row, int32_t& last_row, int32_t& first_col,
                           int32_t& last_col) const;
  const std::vector<TXLSMergedArea>& MergedAreas() const noexcept { return areas_; }

  // --- used bounds: every record ever created and every merged area ---
  int32_t FirstRow() const noexcept { return first_row_; }
  int32_t LastRow() const noexcept { return last_row_; }
  int32_t RowCount() const noexcept { return row_count_; }
  int32_t FirstCol() const noexcept { return first_col_; }
  int32_t LastCol() const noexcept { return last_col_; }
  int32_t ColCount() const noexcept { return col_count_; }

  // --- size ---
  size_t RecordCount() const noexcept { return records_.size(); }
  // Bytes held by the table, the records and the merged areas.
  size_t MemoryUsage() const noexcept;

  // Calls fn(record) for every record inside the rectangle, row by row and
  // left to right, visiting only what exists.
  void ForEachCell(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col,
                   const std::function<void(TXLSCellRef&)>& fn);
  // Calls fn(record) for every record of the store, read-only, in the same
  // order: the cost follows the records and the rows that hold them, not
  // the area of the used bounds (one merged area over a whole sheet is a
  // single record). fn must not add records to the store.
  void ForEachStoredCell(const std::function<void(const TXLSCellRef&)>& fn) const;

 private:
  // A pool of fixed-size chunks: elements never move, indexes are stable.
  // An element is constructed when it is added, not when its chunk is
  // made, so a new chunk costs no pass over memory nothing has used yet.
  template <class T, int kChunkBits>
  class Pool {
    static_assert(std::is_trivially_destructible_v<T>, "chunks are freed without destructors");

   public:
    static constexpr uint32_t kChunk = 1u << kChunkBits;
    uint32_t Add() {
      if (!HasRoom()) {
        chunks_.push_back(std::make_unique_for_overwrite<Chunk>());
        next_ = chunks_.back()->items;
        end_ = next_ + kChunk;
      }
      AddInRoom();
      return size_ - 1;
    }
    T& operator[](uint32_t i) noexcept { return *at(i); }
    const T& operator[](uint32_t i) const noexcept { return *at(i); }
    uint32_t size() const noexcept { return size_; }
    size_t Bytes() const noexcept { return chunks_.size() * sizeof(Chunk); }
    // Whether Add can construct in a chunk that exists (and so cannot throw).
    bool HasRoom() const noexcept { return next_ != end_; }
    T& AddInRoom() noexcept {
      T* item = ::new (static_cast<void*>(next_)) T();
      ++next_;
      ++size_;
      return *item;
    }

   private:
    struct Chunk {
      union {
        T items[kChunk];  // the first size() of the pool's elements live here
      };
      Chunk() {}
    };
    T* at(uint32_t i) const noexcept { return chunks_[i >> kChunkBits]->items + (i & (kChunk - 1)); }

    std::vector<std::unique_ptr<Chunk>> chunks_;
    // Where the next element goes in the last chunk, and that chunk's end.
    T* next_ = nullptr;
    T* end_ = nullptr;
    uint32_t size_ = 0;
  };

  // Levels 3 and 4 share one shape: 16 slots of (index + 1), 0 = none.
  using Slots = std::array<uint32_t, 16>;
  // Level 2, by row % 256, one of:
  //   0                  an untouched row;
  //   a run (kRun)       the row's records are adjacent columns made one
  //                      after another (how files store their rows), so
  //                      they are adjacent in the record pool too: the
  //                      first record's index, the first column and the
  //                      count say where each one is, with no level 3 or 4;
  //   one group          (kSingleGroup) a row whose records all lie in one
  //                      group of 16 columns: that group's index + 1, with
  //                      its number in bits 27-30;
  //   otherwise          the row entry's index + 1.
  // A run that cannot take a new record is spilled into groups first.
  using RowSlot = uint64_t;
  using RowBlock = std::array<RowSlot, 256>;
  static constexpr RowSlot kRun = RowSlot{1} << 63;
  static constexpr uint32_t kSingleGroup = 1u << 31;
  static constexpr uint32_t kIndexMask = (1u << 27) - 1;
  struct Run {
    uint32_t first_record;
    int32_t first_col;
    int32_t count;
  };
  static Run run_of(RowSlot slot) noexcept {
    return {static_cast<uint32_t>(slot), static_cast<int32_t>((slot >> 32) & 0xFF),
            static_cast<int32_t>((slot >> 40) & 0x1FF)};
  }
  static RowSlot make_run(uint32_t first_record, int32_t first_col, int32_t count) noexcept {
    return kRun | (RowSlot{static_cast<uint32_t>(count)} << 40) |
           (RowSlot{static_cast<uint32_t>(first_col)} << 32) | first_record;
  }

  TXLSCellRef* record_at(int32_t row, int32_t col) const noexcept;
  // The level-2 slot of a row, or nullptr when its block does not exist;
  // remembers the last row asked for, since cells are read and written row
  // by row.
  const RowSlot* row_slot(int32_t row) const noexcept;
  // The column group (index + 1, 0 = none) of column group g in a row whose
  // level-2 slot (not a run) holds `row`.
  uint32_t group_in_row(RowSlot row, uint32_t g) const noexcept;
  // The level-4 slot of a column in a row that is not a run, made (with its
  // group and row entry) when missing.
  uint32_t& group_slot(RowSlot& row, int32_t col);
  // Turns a run into groups.
  void spill_run(RowSlot& row);
  // The row slot with a record for `col` made next (pool index `next`) in
  // it as a run: a new run for an untouched row, or the row's run one
  // longer when col and next follow it; 0 when neither.
  static RowSlot run_taking(RowSlot row, int32_t col, uint32_t next) noexcept {
    if (row == 0) return make_run(next, col, 1);
    if ((row & kRun) == 0) return 0;
    const Run run = run_of(row);
    if (col != run.first_col + run.count || next != run.first_record + static_cast<uint32_t>(run.count))
      return 0;
    return row + (RowSlot{1} << 40);  // the count one more, in place
  }
  // The fields of a new record: its position, its format (one use
  // counted) and the used bounds it widens.
  void init_record(TXLSCellRef& cell, int32_t row, int32_t col, int32_t xf) noexcept {
    cell.Row = static_cast<uint16_t>(row);
    cell.Col = static_cast<uint8_t>(col);
    cell.XFIndex = xf;
    if (xf > 0) xf_list_.AddUse(xf);
    grow_bounds(row, col);
  }
  // A new record at (row, col), the next of the pool, with format xf, or
  // (xf null) the column's, else the row's.
  TXLSCellRef& create(int32_t row, int32_t col, const int32_t* xf);
  TXLSCellRef& get_or_create(int32_t row, int32_t col, const int32_t* xf);
  void grow_bounds(int32_t row, int32_t col) noexcept;
  // The format a position takes from its column, else its row.
  int32_t inherited_xf(int32_t row, int32_t col) const noexcept;
  TXLSStringTable* strings() const noexcept { return strings_ != nullptr ? strings_->get() : nullptr; }
  void release_text(TXLSCellRef& cell);
  // ClearValue of a text or a formula.
  void release_value(TXLSCellRef& cell);
  void store_number(TXLSCellRef& cell, CellKind kind, double value) {
    ClearValue(cell);
    cell.set_kind(kind);
    cell.content_.number = value;
  }
  void store_code(TXLSCellRef& cell, CellKind kind, uint8_t code) {
    ClearValue(cell);
    cell.set_kind(kind);
    cell.content_.number = 0;  // the whole slot, so that no old bits remain
    cell.content_.code = code;
  }
  void mark(TXLSCellRef& cell, const TXLSMergedArea& area);
  template <class Fn>
  void for_each_in(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col, Fn&& fn);
  // Index of the area that holds a position, or -1.
  int32_t area_index_at(int32_t row, int32_t col) const noexcept;
  void add_area(const TXLSMergedArea& area);
  void remove_area(int32_t index);
  // Calls fn(list) for every band list that holds (or is to hold) an area.
  template <class Fn>
  void for_each_band_of(const TXLSMergedArea& area, Fn&& fn);

  std::array<std::unique_ptr<RowBlock>, 256> blocks_;  // level 1
  Pool<Slots, 8> slots_;                               // row entries and column groups
  Pool<TXLSCellRef, 10> records_;

  TXLSXFList& xf_list_;
  const TXLSRowInfoList& rows_;
  const TXLSColumnInfoList& columns_;
  TXLSStringSource strings_;

  mutable int32_t cached_row_ = -1;
  mutable const RowSlot* cached_slot_ = nullptr;
  // The last run a lookup went through, when its records lie in one
  // chunk: its row, first column, length and first record. A row read
  // column by column then reaches each record with one comparison. A
  // position keeps the record it was given (records never move and are
  // never taken away), so what is noted here stays true however the store
  // grows, also once the run has grown or been spilled into groups.
  mutable int32_t seen_row_ = -1;
  mutable uint32_t seen_first_col_ = 0;
  mutable uint32_t seen_count_ = 0;
  mutable const TXLSCellRef* seen_base_ = nullptr;

  // Where AppendCell made its last record: that row, the column after it
  // (-1 past the last one), the row's slot, and the pool's size then. A
  // record made anywhere else changes the size, so the next one goes the
  // full way and the note cannot go stale; the slot never moves.
  int32_t fill_row_ = -1;
  int32_t fill_col_ = -1;
  RowSlot* fill_slot_ = nullptr;
  uint32_t fill_next_ = 0;

  int32_t first_row_ = 0, last_row_ = 0, row_count_ = 0;
  int32_t first_col_ = 0, last_col_ = 0, col_count_ = 0;

  // Merged areas, with an index of the areas that reach into each band of
  // rows, so a position is checked against the few areas near it. Areas
  // within two bands of 16 rows (nearly all of them) are listed by bands of
  // 16 rows, taller ones by bands of 256 rows, so that neither many small
  // areas nor a few tall ones make long lists.
  static constexpr int kFineShift = 4;
  static constexpr int kCoarseShift = 8;
  using FineBands = std::array<std::vector<uint32_t>, 4096>;
  std::vector<TXLSMergedArea> areas_;
  std::unique_ptr<FineBands> fine_bands_;  // made with the first small area
  std::array<std::vector<uint32_t>, 256> coarse_bands_;

  std::unordered_map<uint32_t, std::unique_ptr<TXLSComment>> comments_;  // by row * 256 + col

  // Every record that has ever held a formula, once each, so that the
  // store's end frees formulas without visiting every record.
  std::vector<TXLSCellRef*> formula_records_;
};

// Lookups are inline: every cell read goes through them.
inline const TXLSCellHeap::RowSlot* TXLSCellHeap::row_slot(int32_t row) const noexcept {
  if (row == cached_row_) return cached_slot_;
  const RowBlock* block = blocks_[static_cast<size_t>(row >> 8)].get();
  if (block == nullptr) return nullptr;
  cached_row_ = row;
  cached_slot_ = &(*block)[static_cast<size_t>(row & 255)];
  return cached_slot_;
}

inline uint32_t TXLSCellHeap::group_in_row(RowSlot row, uint32_t g) const noexcept {
  if (row == 0) return 0;
  const auto low = static_cast<uint32_t>(row);
  if ((low & kSingleGroup) != 0) return ((low >> 27) & 15) == g ? (low & kIndexMask) : 0;
  return slots_[low - 1][g];
}

inline TXLSCellRef* TXLSCellHeap::record_at(int32_t row, int32_t col) const noexcept {
  if (const TXLSCellRef* seen = FindCellQuick(row, col)) return const_cast<TXLSCellRef*>(seen);
  if (static_cast<uint32_t>(row) > uint32_t{MaxRow} || static_cast<uint32_t>(col) > uint32_t{MaxCol}) {
    return nullptr;
  }
  const RowSlot* slot = row_slot(row);
  if (slot == nullptr) return nullptr;
  if ((*slot & kRun) != 0) {
    const Run run = run_of(*slot);
    const int32_t at = col - run.first_col;
    if (at < 0 || at >= run.count) return nullptr;
    const uint32_t first = run.first_record;
    // Records that share a chunk are an array.
    if ((first & (decltype(records_)::kChunk - 1)) + static_cast<uint32_t>(run.count) >
        decltype(records_)::kChunk)
      return const_cast<TXLSCellRef*>(&records_[first + static_cast<uint32_t>(at)]);
    seen_row_ = row;
    seen_first_col_ = static_cast<uint32_t>(run.first_col);
    seen_count_ = static_cast<uint32_t>(run.count);
    seen_base_ = &records_[first];
    return const_cast<TXLSCellRef*>(seen_base_ + at);
  }
  const uint32_t group = group_in_row(*slot, static_cast<uint32_t>(col >> 4));
  if (group == 0) return nullptr;
  const uint32_t record = slots_[group - 1][static_cast<size_t>(col & 15)];
  if (record == 0) return nullptr;
  return const_cast<TXLSCellRef*>(&records_[record - 1]);
}

// One comparison a dimension while a position lies inside the bounds
// (count 0 when there are none, and last = first + count - 1 otherwise).
inline void TXLSCellHeap::grow_bounds(int32_t row, int32_t col) noexcept {
  const auto grow = [](int32_t at, int32_t& first, int32_t& last, int32_t& count) {
    if (static_cast<uint32_t>(at - first) < static_cast<uint32_t>(count)) return;
    if (count == 0) {
      first = last = at;
    } else if (at < first) {
      first = at;
    } else {
      last = at;
    }
    count = last - first + 1;
  };
  grow(row, first_row_, last_row_, row_count_);
  grow(col, first_col_, last_col_, col_count_);
}

// The reader's road, inline for nearly every cell of a file: a new record
// for the next column of a row being filled (or the first of a row of a
// block that exists), with room in the pool and no merged area about.
// Anything else takes the general road, which does the same in full.
inline TXLSCellRef* TXLSCellHeap::AppendCell(int32_t row, int32_t col, int32_t xf) noexcept {
  if (!areas_.empty() || !records_.HasRoom()) return nullptr;
  RowSlot* slot = nullptr;
  RowSlot grown = 0;
  if (row == fill_row_ && col == fill_col_ && records_.size() == fill_next_) {
    // The next column of the row filled last, with nothing added to the
    // store since: its run takes one more record.
    slot = fill_slot_;
    grown = *slot + (RowSlot{1} << 40);
  } else {
    if (static_cast<uint32_t>(row) > uint32_t{MaxRow} || static_cast<uint32_t>(col) > uint32_t{MaxCol}) {
      return nullptr;
    }
    slot = const_cast<RowSlot*>(row_slot(row));
    grown = slot != nullptr ? run_taking(*slot, col, records_.size()) : 0;
    if (grown == 0) return nullptr;
  }
  TXLSCellRef& cell = records_.AddInRoom();
  init_record(cell, row, col, xf);
  *slot = grown;
  fill_row_ = row;
  fill_col_ = col < 255 ? col + 1 : -1;
  fill_slot_ = slot;
  fill_next_ = records_.size();
  return &cell;
}

// Inline: every shared string of a file read into the store comes here.
inline void TXLSCellHeap::StoreStringIndex(TXLSCellRef& cell, int32_t string_index) {
  // The new reference first: the old text may be the same entry, which
  // must not be freed in between. An index not in use stores the empty
  // text, as its text reads.
  TXLSStringTable* table = strings();
  if (table == nullptr || !table->AddReference(string_index)) {
    StoreText(cell, std::u16string_view());
    return;
  }
  ClearValue(cell);
  cell.content_.string_index = string_index;
  cell.set_kind(ckString);
}

inline TXLSCellRef& TXLSCellHeap::GetOrCreateCell(int32_t row, int32_t col, int32_t xf) {
  if (TXLSCellRef* cell = AppendCell(row, col, xf)) return *cell;
  return get_or_create(row, col, &xf);
}

// ---------------------------------------------------------------------------
// Row properties

// Eight bytes a row: a sheet may have a ROW record for each of 65,536.
struct TXLSRowInfo {
  int32_t XFIndex = 15;
  uint16_t Height = 255;  // twips
  uint8_t CustomHeight : 1 = 0;
  uint8_t HasFormat : 1 = 0;
  uint8_t Hidden : 1 = 0;
};
static_assert(sizeof(TXLSRowInfo) == 8, "row records are kept small");

class TXLSRowInfoList {
 public:
  // xf_list must outlive the list; it keeps the use counts of row formats.
  explicit TXLSRowInfoList(TXLSXFList& xf_list);
  TXLSRowInfoList(const TXLSRowInfoList&) = delete;
  TXLSRowInfoList& operator=(const TXLSRowInfoList&) = delete;
  ~TXLSRowInfoList();

  // The row's format; the default row's (0) for a row without a record or
  // outside the sheet.
  int32_t RowXF(int32_t row) const noexcept;
  // From a ROW record: rows above 64535 are ignored. The format is kept only
  // with has_format; use counts do not change.
  void SetRowInfo(int32_t row, uint16_t height, bool hidden, bool has_format, int32_t xf, bool custom_height);
  // Height rounded to a quarter point; shows the row and marks its height
  // as custom.
  void SetRowHeight(int32_t row, double points);
  void SetRowHidden(int32_t row, bool hidden);
  // Moves one use from the row's old format to xf.
  void SetRowXF(int32_t row, int32_t xf);
  // Points, single precision; 0 for a hidden row.
  float RowHeight(int32_t row) const noexcept;
  bool RowHidden(int32_t row) const noexcept;
  bool RowHasCustomHeight(int32_t row) const noexcept;
  void SetDefaultRowHeight(double points);

  // The row's own record, or nullptr. The pointer is good until a row of
  // the same block of 256 is changed or added.
  const TXLSRowInfo* Find(int32_t row) const noexcept;
  const TXLSRowInfo& DefaultRow() const noexcept { return default_row_; }
  uint16_t FirstRow() const noexcept { return first_row_; }
  uint16_t LastRow() const noexcept { return last_row_; }
  uint16_t Count() const noexcept { return count_; }

  // Quarter points to twips: Round((Trunc(p) + Round(Frac(p) * 4) / 4) * 20).
  static uint16_t PointsToTwips(double points);

 private:
  // 256 rows. Files often give every row a ROW record and all of them the
  // same: while every present row of a block holds the same record, that
  // record is kept once and the block has no array of rows.
  struct Block {
    std::bitset<256> present;
    TXLSRowInfo shared;                                  // without rows
    std::unique_ptr<std::array<TXLSRowInfo, 256>> rows;  // once rows differ
  };
  const TXLSRowInfo& info(int32_t row) const noexcept;
  // The block of a row, made when missing, with the row marked present
  // (a new row starting as `fresh`).
  Block& present_block(int32_t row, const TXLSRowInfo& fresh);
  // A row's own record to change: the block's rows are spread out first.
  TXLSRowInfo& get_or_create(int32_t row);
  // The record of the row at pos of a block, its own: a block whose rows
  // share one record gives each of them a copy first.
  static TXLSRowInfo& own_record(Block& block, size_t pos);

  TXLSXFList& xf_list_;
  std::array<std::unique_ptr<Block>, 256> blocks_;
  TXLSRowInfo default_row_;
  uint16_t first_row_ = 0, last_row_ = 0, count_ = 0;
};

// ---------------------------------------------------------------------------
// Column properties

struct TXLSColumnInfo {
  uint16_t Width = 2340;  // 1/256 of a character
  int32_t XFIndex = 15;
  uint8_t Hidden = 0;
};

class TXLSColumnInfoList {
 public:
  // xf_list must outlive the list; it keeps the use counts of column formats.
  explicit TXLSColumnInfoList(TXLSXFList& xf_list);
  TXLSColumnInfoList(const TXLSColumnInfoList&) = delete;
  TXLSColumnInfoList& operator=(const TXLSColumnInfoList&) = delete;
  ~TXLSColumnInfoList();

  // Every operation ignores columns outside 0..255.
  // The column's format; the default column's (0) without a record.
  int32_t ColumnXF(int32_t col) const noexcept;
  // From a COLINFO record: width in 1/256 of a character.
  void SetColumnInfo(int32_t col, uint16_t width, int32_t xf, bool hidden);
  void SetColumnXF(int32_t col, int32_t xf);
  void SetColumnHidden(int32_t col, bool hidden);
  void SetColumnWidth(int32_t col, double characters);
  // Characters, single precision, rounded to hundredths.
  float ColumnWidth(int32_t col) const noexcept;
  bool ColumnHidden(int32_t col) const noexcept;
  void SetDefaultColumnWidth(double characters);

  // The column's own record, or nullptr.
  const TXLSColumnInfo* Find(int32_t col) const noexcept;
  const TXLSColumnInfo& DefaultColumn() const noexcept { return default_column_; }
  uint16_t FirstCol() const noexcept { return first_col_; }
  uint16_t LastCol() const noexcept { return last_col_; }
  uint16_t Count() const noexcept { return count_; }

  // Raw width units and characters: 8.43 <-> 2340, 0.5 <-> 230.
  static uint16_t CharactersToWidth(double characters);
  static float WidthToCharacters(uint16_t width);

 private:
  TXLSColumnInfo& get_or_create(int32_t col);

  TXLSXFList& xf_list_;
  std::array<TXLSColumnInfo, 256> items_;
  std::array<bool, 256> present_{};
  TXLSColumnInfo default_column_;
  uint16_t first_col_ = 0, last_col_ = 0, count_ = 0;
};

}  // namespace xls
