// The model side of the record handlers: each decoded record becomes the
// model's own operations on the workbook.
#include "xls/model/xlsread_model.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "xls/base/text.h"
#include "xls/formula/xlscalc.h"
#include "xls/formula/xlsextern.h"
#include "xls/formula/xlsnames.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsxf.h"
#include "xls/read/biff/xlsread_reader.h"

namespace xls {

namespace {

// Applies what the handlers decode to one workbook, through the model's own
// operations: the sheet collection, the format tables, ranges for merges,
// selections and comments, the sheets' settings; cell values go straight
// to the cell store with the effect of a one-cell range's SetValue followed
// by the sheet's SetCellFormat.
class TXLSModelTarget final : public IXLSReadTarget {
 public:
  // `book` must outlive the target.
  explicit TXLSModelTarget(TXLSWorkbook& book) : book_(book) {}

  void AddWorksheet(const std::u16string& name) override {
    if (IXLSWorksheet* s = book_.Sheets()->Add()) s->SetSheetName(name);
  }
  int SheetCount() override { return book_.Sheets()->Count(); }
  void SetFont(int position, const std::u16string* key) override {
    TXLSFontList& fonts = book_.XFList->Fonts();
    fonts.SetAt(position, key ? std::u16string_view(*key) : std::u16string_view(fonts.DefaultKey()));
  }
  void SetXF(int position, const std::u16string& key) override { book_.XFList->SetAt(position, key); }
  void SetNumberFormat(uint16_t index, const std::u16string& text) override {
    book_.XFList->NumFormats().SetAt(index, text);
  }
  void AddBuiltInStyle(uint8_t number, uint16_t xf) override {
    book_.XFList->Styles().AddBuiltIn(number, xf);
  }
  void AddNamedStyle(const std::u16string& name, uint16_t xf) override {
    book_.XFList->Styles().AddNamed(name, xf);
  }
  void SetPaletteColor(int index, uint32_t colour) override {
    book_.SetColor(index, static_cast<int32_t>(colour));
  }
  void Protect(int sheet) override {
    if (sheet == 0) {
      book_.Protect();
    } else if (IXLSWorksheet* s = Sheet(sheet)) {
      s->Protection.Protect();
    }
  }
  void SetPasswordVerifier(int sheet, uint16_t verifier) override {
    if (sheet == 0) {
      book_.Protection.SetFromVerifier(verifier);
    } else if (IXLSWorksheet* s = Sheet(sheet)) {
      s->Protection.SetFromVerifier(verifier);
    }
  }
  void RegisterExternSheet(int number, int first, int last) override {
    book_.ExternSheets->RegisterByPosition(number, first, last);
  }
  // A defined name's formula is decoded at once, with the tokens of a cell
  // formula: its references name their cells as they stand.
  // A defined name takes its place at once (formulas name it by its
  // position); its formula is decoded once the workbook globals have ended,
  // since BIFF5/BIFF7 files write their names before the sheets their
  // references lead to.
  void AddDefinedName(const std::u16string& name, int sheet, bool builtin, const TXLSRecordBody& body,
                      size_t tokens_offset, size_t tokens_length, uint16_t biff_version) override {
    TXLSNames& names = book_.EnsureCalculator().Parser().Names();
    TXLSDefinedName defined;
    defined.name = name;
    defined.sheet = sheet;
    defined.builtin = builtin;
    const int32_t index = names.Add(std::move(defined));
    if (tokens_length == 0) return;
    // The decoder reads the token count first: the tokens with their count
    // before them.
    TPendingName pending{index, biff_version, std::vector<uint8_t>(2 + tokens_length)};
    pending.tokens[0] = static_cast<uint8_t>(tokens_length & 0xFF);
    pending.tokens[1] = static_cast<uint8_t>(tokens_length >> 8);
    std::copy(body.Data() + tokens_offset, body.Data() + tokens_offset + tokens_length,
              pending.tokens.begin() + 2);
    pending_names_.push_back(std::move(pending));
  }
  void EndGlobals() override {
    TXLSCalculator& calc = book_.EnsureCalculator();
    calc.Parser().TextCodePage = text_code_page_;
    for (const TPendingName& pending : pending_names_) {
      formula_body_.Assign(pending.tokens.data(), pending.tokens.size());
      if (TXLSDefinedName* name = calc.Parser().Names().MutableAt(pending.index)) {
        name->tree = calc.Parser().DecodeNameTokens(formula_body_, 0, pending.version);
      }
    }
    calc.Parser().TextCodePage = nullptr;
    pending_names_.clear();
  }
  void AddDefinedNameText(const std::u16string& name, int sheet, bool builtin,
                          std::u16string_view text) override {
    TXLSCalculator& calc = book_.EnsureCalculator();
    TXLSDefinedName defined;
    defined.name = name;
    defined.sheet = sheet;
    defined.builtin = builtin;
    if (!text.empty()) defined.tree = calc.Parser().ParseText(text);
    calc.Parser().Names().Add(std::move(defined));
  }
  void AddExternBook() override { book_.EnsureCalculator().Parser().Names().AddBook(); }
  void AddExternName(const std::u16string& name) override {
    book_.EnsureCalculator().Parser().Names().AddExternName(name);
  }
  void SetExternSheetBook(int entry, int book) override {
    book_.EnsureCalculator().Parser().Names().SetEntryBook(entry, book);
  }
  void SetFirstVisibleTab(uint16_t tab) override { book_.FirstVisibleTab = tab; }
  void SetDateMode1904(bool on) override { book_.DateMode1904 = on ? 1 : 0; }
  void SetCodePage(uint16_t code_page, const TXLSCodePage* decoder) override {
    book_.CodePage = code_page;
    text_code_page_ = decoder;
  }
  void ActivateSheet(int sheet) override {
    if (IXLSWorksheet* s = Sheet(sheet)) s->Activate();
  }

  // Cell values take the store's own road: what a one-cell range's
  // SetValue does (find or create the record, leave a covered cell of a
  // merged area alone, replace the content, move the change stamp on),
  // without building a range and a Variant for each of many thousand cells.
  //
  // Nearly every number and shared string of a file is a new record for
  // the next column of a row of the sheet filled last: that road is inline
  // and makes no call of its own; anything else takes the general one.
  void SetNumber(int sheet, uint16_t row, uint16_t col, uint16_t xf, double value) override {
    if (TXLSCellRef* cell = AppendedCell(sheet, row, col, xf)) {
      heap_->StoreNumber(*cell, value);
      return;
    }
    set_number(sheet, row, col, xf, value);
  }
  // A text goes in as the value rules store an apostrophe followed by the
  // text: as text, also when it starts with "=" or with an apostrophe.
  void SetText(int sheet, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text) override {
    if (TXLSCellRef* cell = CellFor(sheet, row, col, xf)) {
      if (!cell->IsCovered()) heap_->StoreText(*cell, text);
    }
  }
  // Each shared string goes into the string table as it is decoded, and
  // the target holds one reference to it until the read ends, so a cell of
  // that string takes a reference to its entry without hashing or comparing
  // its text again, and the entry cannot be freed (nor its index given to
  // another text) while cells still arrive.
  bool AddSharedString(uint32_t number, std::u16string_view text) override {
    TXLSStringTable* table = book_.StringTable.get();
    if (table == nullptr) return false;
    if (number >= shared_index_.size()) shared_index_.resize(number + 1, 0);
    int32_t& held = shared_index_[number];
    const int32_t index = table->AddText(text);
    if (held > 0) table->ReleaseText(held);  // a number given twice keeps its last text
    held = index;
    return true;
  }
  void SetSharedText(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint32_t number,
                     std::u16string_view text) override {
    if (number < shared_index_.size() && shared_index_[number] > 0) {
      if (TXLSCellRef* cell = AppendedCell(sheet, row, col, xf)) {
        heap_->StoreStringIndex(*cell, shared_index_[number]);
        return;
      }
    }
    set_shared_text(sheet, row, col, xf, number, text);
  }
  // The references held for the shared strings go when the read ends:
  // strings no cell uses leave the table then. Last first, so that a run of
  // unused strings at the end shrinks the table instead of filling its
  // list of free indexes.
  ~TXLSModelTarget() override {
    TXLSStringTable* table = book_.StringTable.get();
    if (table == nullptr) return;
    for (auto it = shared_index_.rbegin(); it != shared_index_.rend(); ++it)
      if (*it > 0) table->ReleaseText(*it);
  }
  void SetBlank(int sheet, uint16_t row, uint16_t col, uint16_t xf) override {
    if (TXLSCellRef* cell = CellFor(sheet, row, col, xf)) {
      if (!cell->IsCovered()) heap_->StoreEmpty(*cell);
    }
  }
  void SetBoolean(int sheet, uint16_t row, uint16_t col, uint16_t xf, bool value) override {
    if (TXLSCellRef* cell = CellFor(sheet, row, col, xf)) {
      if (!cell->IsCovered()) heap_->StoreBoolean(*cell, value);
    }
  }
  void SetError(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint8_t code) override {
    if (TXLSCellRef* cell = CellFor(sheet, row, col, xf)) {
      if (!cell->IsCovered()) heap_->StoreError(*cell, code);
    }
  }
  // A formula cell keeps the result its record stores beside its tokens. A
  // cell of a shared formula (its tokens only a ptgExp naming the formula's
  // first cell) gets the shared tokens decoded for its own position, now or
  // when the SHRFMLA arrives; cells of array formulas and data tables, and
  // tokens the decoder rejects, keep only their stored result.
  void SetFormula(int sheet, uint16_t row, uint16_t col, uint16_t xf, const TXLSRecordBody& body,
                  size_t tokens_offset, uint16_t biff_version, const TXLSStoredResult& result) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr || col > MaxCol) return;
    TXLSCalculator& calc = book_.EnsureCalculator();
    formula_body_.Assign(body.Data(), body.Length());
    // String tokens are the file's 8-bit texts; the decoder is the
    // reader's, so the parser holds it only for the call.
    calc.Parser().TextCodePage = text_code_page_;
    std::unique_ptr<TXLSCompiledFormula> f = calc.CompileTokens(formula_body_, tokens_offset, biff_version);
    calc.Parser().TextCodePage = nullptr;
    TXLSCellPosition master;
    if (!f && SharedReference(body, tokens_offset, master)) {
      const uint64_t key = Key(sheet, master.row, master.col);
      if (shared_.count(key) != 0) {
        f = compile_shared(sheet, master, row, col);
      } else {
        pending_members_.emplace(key, TXLSCellPosition{row, col});  // its SHRFMLA comes later
      }
    }
    if (result.kind != TXLSStoredResult::kNone) {
      if (!f) f = std::make_unique<TXLSCompiledFormula>(nullptr);
      f->SetStoredResult(StoredValue(result));
    }
    if (f) s->SetCellFormula(row, col, std::move(f));
    s->SetCellFormat(row, col, xf);
  }
  void SetSharedFormula(int sheet, uint16_t first_row, uint16_t last_row, uint8_t first_col, uint8_t last_col,
                        const TXLSRecordBody& body, size_t tokens_offset, uint16_t biff_version) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr) return;
    const uint64_t key = Key(sheet, first_row, first_col);
    TShared& shared = shared_[key];
    shared.first_row = first_row;
    shared.last_row = last_row;
    shared.first_col = first_col;
    shared.last_col = last_col;
    shared.tokens_offset = tokens_offset;
    shared.version = biff_version;
    shared.body.Assign(body.Data(), body.Length());
    // Cells read before it (its first cell always is) get it now.
    auto [begin, end] = pending_members_.equal_range(key);
    for (auto it = begin; it != end;) {
      const TXLSCellPosition cell = it->second;
      std::unique_ptr<TXLSCompiledFormula> f =
          compile_shared(sheet, TXLSCellPosition{first_row, first_col}, cell.row, cell.col);
      if (!f) {
        ++it;
        continue;
      }
      // A record written to the cell since (a hostile file) wins.
      const TXLSCellRef* ref = s->CellHeap->FindCell(cell.row, cell.col);
      if (ref != nullptr && (ref->Kind() == ckFormula || ref->Kind() == ckEmpty)) {
        if (TXLSCompiledFormula* old = ref->Formula(); old && old->HasStoredResult)
          f->SetStoredResult(std::move(old->CachedValue));
        s->SetCellFormula(cell.row, cell.col, std::move(f));
      }
      it = pending_members_.erase(it);
    }
  }
  // Formula text compiles with the engine's parser; what it refuses keeps
  // the stored result alone, as tokens the decoder rejects do.
  void SetFormulaText(int sheet, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text,
                      const TXLSStoredResult& result) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr || col > MaxCol) return;
    std::unique_ptr<TXLSCompiledFormula> f;
    if (!text.empty()) f = book_.EnsureCalculator().CompileText(text);
    store_formula(*s, row, col, xf, std::move(f), result);
  }
  // Each origin's text is parsed once; its cells get copies moved by their
  // distance from it, as the cells of a SHRFMLA get its tokens.
  void SetSharedFormulaText(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint16_t origin_row,
                            uint16_t origin_col, std::u16string_view text,
                            const TXLSStoredResult& result) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr || col > MaxCol) return;
    auto [it, added] = shared_text_.try_emplace(Key(sheet, origin_row, origin_col));
    if (added && !text.empty()) it->second = book_.EnsureCalculator().CompileText(text);
    std::unique_ptr<TXLSCompiledFormula> f;
    if (it->second) f = it->second->CopyShifted(int32_t{row} - origin_row, int32_t{col} - origin_col);
    store_formula(*s, row, col, xf, std::move(f), result);
  }
  void SetCellsBeyondExtent(uint64_t count) override { book_.CellsBeyondExtent = count; }

  void Merge(int sheet, uint16_t first_row, uint16_t last_row, uint16_t first_col,
             uint16_t last_col) override {
    if (IXLSWorksheet* s = Sheet(sheet)) {
      XLSRef<IXLSRange> r = s->Range(first_row + 1, first_col + 1, last_row + 1, last_col + 1);
      if (r) r->Merge(Variant::Boolean(false));
    }
  }
  void SetRowInfo(int sheet, uint16_t row, uint16_t height, bool hidden, bool has_format, uint16_t xf,
                  bool custom_height) override {
    if (IXLSWorksheet* s = Sheet(sheet)) {
      s->RowInfo->SetRowInfo(row, height, hidden, has_format, xf, custom_height);
    }
  }
  void SetColumnInfo(int sheet, uint16_t col, uint16_t width, uint16_t xf, bool hidden) override {
    if (IXLSWorksheet* s = Sheet(sheet)) s->ColumnInfo->SetColumnInfo(col, width, xf, hidden);
  }
  void SetDefaultRowHeight(int sheet, float points) override {
    if (IXLSWorksheet* s = Sheet(sheet)) s->RowInfo->SetDefaultRowHeight(points);
  }
  void SetDefaultColumnWidth(int sheet, float characters) override {
    if (IXLSWorksheet* s = Sheet(sheet)) s->ColumnInfo->SetDefaultColumnWidth(characters);
  }

  void SetHeader(int sheet, const std::u16string& left, const std::u16string& centre,
                 const std::u16string& right) override {
    if (IXLSWorksheet* s = Sheet(sheet)) {
      s->PageSetup.LeftHeader = left;
      s->PageSetup.CenterHeader = centre;
      s->PageSetup.RightHeader = right;
    }
  }
  void SetFooter(int sheet, const std::u16string& left, const std::u16string& centre,
                 const std::u16string& right) override {
    if (IXLSWorksheet* s = Sheet(sheet)) {
      s->PageSetup.LeftFooter = left;
      s->PageSetup.CenterFooter = centre;
      s->PageSetup.RightFooter = right;
    }
  }
  void SetMargin(int sheet, TMargin which, double inches) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr) return;
    switch (which) {
      case TMargin::kLeft:
        s->PageSetup.LeftMargin = inches;
        break;
      case TMargin::kRight:
        s->PageSetup.RightMargin = inches;
        break;
      case TMargin::kTop:
        s->PageSetup.TopMargin = inches;
        break;
      case TMargin::kBottom:
        s->PageSetup.BottomMargin = inches;
        break;
    }
  }
  void SetPrintFlag(int sheet, TPrintFlag which, bool on) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr) return;
    switch (which) {
      case TPrintFlag::kHeadings:
        s->PageSetup.PrintHeadings = on;
        break;
      case TPrintFlag::kGridlines:
        s->PageSetup.PrintGridlines = on;
        break;
      case TPrintFlag::kHCenter:
        s->PageSetup.CenterHorizontally = on;
        break;
      case TPrintFlag::kVCenter:
        s->PageSetup.CenterVertically = on;
        break;
    }
  }
  void SetPageSetup(int sheet, const TXLSSetupValues& v) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr) return;
    TXLSPageSetup& p = s->PageSetup;
    p.PaperSize = v.paper_size;
    p.Zoom = Variant::Integer(v.scale);
    p.FitToPagesWide = Variant::Integer(v.fit_wide);
    p.FitToPagesTall = Variant::Integer(v.fit_tall);
    p.Orientation = v.orientation;
    p.HeaderMargin = v.header_margin;
    p.FooterMargin = v.footer_margin;
    // A page fitted to pages has the zoom False. The opposite, True, is not
    // a zoom: the scale just read stays.
    if (!v.zoom_flag) p.Zoom = Variant::Boolean(false);
  }
  void SetZoom(int sheet, int32_t percent) override {
    if (IXLSWorksheet* s = Sheet(sheet)) s->SetZoom(percent);
  }
  void SetWindow(int sheet, bool show_gridlines, bool selected, int32_t first_row,
                 int32_t first_col) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr) return;
    s->ShowGridlines = show_gridlines;
    s->Selected = selected;
    if (first_row >= 0) s->FirstVisibleRow = first_row;
    if (first_col >= 0) s->FirstVisibleColumn = first_col;
  }
  void FreezePanes(int sheet, uint16_t rows, uint16_t cols, uint16_t top_row, uint16_t left_col) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr) return;
    TXLSPanes& p = s->Panes.emplace();
    p.Frozen = true;
    p.FrozenRows = rows;
    p.FrozenColumns = cols;
    p.TopRow = top_row;
    p.LeftColumn = left_col;
    s->PanesFrozen = true;
  }
  void SplitPanes(int sheet, float x, float y, uint16_t top_row, uint16_t left_col) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr) return;
    TXLSPanes& p = s->Panes.emplace();
    p.Frozen = false;
    p.SplitColumn = x;
    p.SplitRow = y;
    p.TopRow = top_row;
    p.LeftColumn = left_col;
  }
  void Select(int sheet, int32_t first_row, int32_t first_col, int32_t last_row, int32_t last_col) override {
    if (IXLSWorksheet* s = Sheet(sheet)) {
      XLSRef<IXLSRange> r = s->Range(first_row, first_col, last_row, last_col);
      if (r) r->Select();
    }
  }
  void AddHorizontalPageBreak(int sheet, int32_t row) override {
    if (IXLSWorksheet* s = Sheet(sheet)) s->HPageBreaks.push_back(TXLSPageBreak{row, 1});
  }
  void AddVerticalPageBreak(int sheet, int32_t col) override {
    if (IXLSWorksheet* s = Sheet(sheet)) s->VPageBreaks.push_back(TXLSPageBreak{1, col});
  }
  void AddComment(int sheet, uint16_t row, uint16_t col, const std::u16string& text) override {
    IXLSWorksheet* s = Sheet(sheet);
    if (s == nullptr) return;
    XLSRef<IXLSRange> cell = s->Cells()->Item(row + 1, col + 1);
    if (cell) cell->AddComment(text);
  }
  void AddHyperlink(int sheet, const TXLSRecordBody& body) override {
    IXLSWorksheet* s = Sheet(sheet);
    TXLSHyperlinkFields f;
    if (s == nullptr || !DecodeHyperlink(body, f)) return;
    TXLSHyperlink h;
    h.FirstRow = f.first_row;
    h.LastRow = f.last_row;
    h.FirstColumn = f.first_col;
    h.LastColumn = f.last_col;
    h.Address = std::move(f.address);
    h.SubAddress = std::move(f.sub_address);
    h.Description = std::move(f.description);
    s->Hyperlinks.push_back(std::move(h));
  }
  void AddHyperlinkTooltip(int sheet, const TXLSRecordBody& body) override {
    IXLSWorksheet* s = Sheet(sheet);
    TXLSHyperlinkFields f;
    if (s == nullptr || !DecodeHyperlinkTooltip(body, f)) return;
    // The tooltip belongs to the hyperlink of the same area read last.
    for (auto it = s->Hyperlinks.rbegin(); it != s->Hyperlinks.rend(); ++it) {
      if (it->FirstRow == f.first_row && it->LastRow == f.last_row && it->FirstColumn == f.first_col &&
          it->LastColumn == f.last_col) {
        it->Tooltip = std::move(f.tooltip);
        return;
      }
    }
  }

 private:
  // The inline road of SetNumber and SetSharedText: a new record for the
  // next column of a row of the sheet filled last, made as CellFor makes
  // it, or nullptr. No merged area is about when the store makes one, so
  // the record is never covered.
  TXLSCellRef* AppendedCell(int sheet, uint16_t row, uint16_t col, uint16_t xf) {
    if (sheet != cached_position_ || heap_ == nullptr) return nullptr;
    TXLSCellRef* cell = heap_->AppendCell(row, col, xf);
    if (cell != nullptr) book_.AdvanceChangeStamp();
    return cell;
  }
  // The general roads of SetNumber and SetSharedText.
  [[gnu::noinline]] void set_number(int sheet, uint16_t row, uint16_t col, uint16_t xf, double value) {
    if (TXLSCellRef* cell = CellFor(sheet, row, col, xf)) {
      if (!cell->IsCovered()) heap_->StoreNumber(*cell, value);
    }
  }
  [[gnu::noinline]] void set_shared_text(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint32_t number,
                                         std::u16string_view text) {
    TXLSCellRef* cell = CellFor(sheet, row, col, xf);
    if (cell == nullptr || cell->IsCovered()) return;
    if (number < shared_index_.size() && shared_index_[number] > 0) {
      heap_->StoreStringIndex(*cell, shared_index_[number]);
    } else {
      heap_->StoreText(*cell, text);
    }
  }

  struct TShared {
    uint16_t first_row = 0, last_row = 0;
    uint8_t first_col = 0, last_col = 0;
    uint16_t version = 0;
    size_t tokens_offset = 0;
    TXLSBlob body;
  };
  static uint64_t Key(int sheet, int32_t row, int32_t col) {
    return (uint64_t(uint32_t(sheet)) << 24) | (uint64_t(uint32_t(row) & 0xFFFF) << 8) |
           (uint32_t(col) & 0xFF);
  }
  // A token array that is one ptgExp: the first cell of the shared or array
  // formula the cell belongs to.
  static bool SharedReference(const TXLSRecordBody& body, size_t tokens_offset, TXLSCellPosition& master) {
    uint16_t length = 0, row = 0, col = 0;
    uint8_t token = 0;
    if (!body.ReadU16(tokens_offset, length) || length < 5 || !body.ReadU8(tokens_offset + 2, token) ||
        token != 0x01 || !body.ReadU16(tokens_offset + 3, row) || !body.ReadU16(tokens_offset + 5, col)) {
      return false;
    }
    master = TXLSCellPosition{row, col};
    return true;
  }
  // The shared formula whose first cell is `master`, decoded for the cell
  // at row, col; null when there is none yet, the cell lies outside it or
  // its tokens are rejected.
  std::unique_ptr<TXLSCompiledFormula> compile_shared(int sheet, TXLSCellPosition master, int32_t row,
                                                      int32_t col) {
    const auto it = shared_.find(Key(sheet, master.row, master.col));
    if (it == shared_.end()) return nullptr;
    const TShared& shared = it->second;
    if (row < shared.first_row || row > shared.last_row || col < shared.first_col || col > shared.last_col)
      return nullptr;
    const TXLSCellPosition base{row, col};
    TXLSCalculator& calc = book_.EnsureCalculator();
    calc.Parser().TextCodePage = text_code_page_;
    std::unique_ptr<TXLSCompiledFormula> f =
        calc.CompileTokens(shared.body, shared.tokens_offset, shared.version, &base);
    calc.Parser().TextCodePage = nullptr;
    return f;
  }
  void store_formula(IXLSWorksheet& s, uint16_t row, uint16_t col, uint16_t xf,
                     std::unique_ptr<TXLSCompiledFormula> f, const TXLSStoredResult& result) {
    if (result.kind != TXLSStoredResult::kNone) {
      if (!f) f = std::make_unique<TXLSCompiledFormula>(nullptr);
      f->SetStoredResult(StoredValue(result));
    }
    if (f) s.SetCellFormula(row, col, std::move(f));
    s.SetCellFormat(row, col, xf);
  }
  // A defined name whose formula waits for the end of the globals.
  struct TPendingName {
    int32_t index;
    uint16_t version;
    std::vector<uint8_t> tokens;  // count and tokens, as the decoder reads them
  };
  std::vector<TPendingName> pending_names_;

  static Variant StoredValue(const TXLSStoredResult& result) {
    switch (result.kind) {
      case TXLSStoredResult::kNumber:
        return Variant::Double(result.number);
      case TXLSStoredResult::kText:
        return Variant::Wide(result.text);
      case TXLSStoredResult::kBoolean:
        return Variant::Boolean(result.code != 0);
      case TXLSStoredResult::kError:
        return Variant::Error(result.code);
      case TXLSStoredResult::kNone:
        break;
    }
    return Variant::Null();
  }

  IXLSWorksheet* Sheet(int position) {
    if (position != cached_position_) {
      cached_position_ = position;
      cached_sheet_ = book_.Sheets()->Item(position);
      heap_ = cached_sheet_ ? cached_sheet_->CellHeap.get() : nullptr;
    }
    return cached_sheet_;
  }

  // The record of a cell inside the sheet, made when missing, with its own
  // format set to xf as SetCellFormat sets it; nullptr past the last
  // column, where a record stores nothing and no format. The change stamp
  // moves on as for any write through a range.
  TXLSCellRef* CellFor(int sheet, uint16_t row, uint16_t col, uint16_t xf) {
    if (Sheet(sheet) == nullptr || col > MaxCol) return nullptr;
    book_.AdvanceChangeStamp();
    return &heap_->GetOrCreateCell(row, col, xf);
  }

  TXLSWorkbook& book_;
  int cached_position_ = -1;
  IXLSWorksheet* cached_sheet_ = nullptr;
  TXLSCellHeap* heap_ = nullptr;  // the cached sheet's store
  TXLSBlob formula_body_;
  const TXLSCodePage* text_code_page_ = nullptr;  // the reader's, while it reads
  // Per shared string number: its index in the string table, where the
  // target holds one reference (0: none).
  std::vector<int32_t> shared_index_;
  // Shared formulas by their first cell, and the cells that named one
  // before its SHRFMLA was read; both by Key.
  std::unordered_map<uint64_t, TShared> shared_;
  std::unordered_multimap<uint64_t, TXLSCellPosition> pending_members_;
  // Formulas given as text for an origin cell, compiled there (null: the
  // text did not parse), by Key of the origin.
  std::unordered_map<uint64_t, std::unique_ptr<TXLSCompiledFormula>> shared_text_;
};

}  // namespace

std::unique_ptr<IXLSReadTarget> NewModelTarget(TXLSWorkbook& book) {
  return std::make_unique<TXLSModelTarget>(book);
}

}  // namespace xls
