#include "xls/read/odf/odf_reader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "xls/base/text.h"
#include "xls/read/odf/odf_formula.h"
#include "xls/read/odf/odf_styles.h"
#include "xls/read/odf/odf_values.h"
#include "xls/read/xf_key.h"
#include "xls/read/xlsread_result.h"
#include "xls/read/xml_stream.h"
#include "xls/read/zip_archive.h"

namespace xls {

namespace {

// The model's extent; rows and columns past it are left out.
constexpr uint32_t kRows = 65536;
constexpr uint32_t kCols = 256;
// The longest text a cell holds; a longer one is cut there.
constexpr size_t kMaxCellText = 32767;
// Serial of 1 January 1904 counted from 30 December 1899.
constexpr double k1904Offset = 1462;

// A repeat count as written, saturated far above the extent: "2147483648"
// must cost no more than "2".
uint32_t repeat_count(std::string_view text) {
  if (text.empty()) return 1;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 1;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > (uint64_t{1} << 24)) return uint32_t{1} << 24;
  }
  return value == 0 ? 1 : static_cast<uint32_t>(value);
}

std::u16string wide(std::string_view utf8) { return Utf8ToWide(utf8); }

// A cell of the row being read, kept until the row ends so that a
// repeated row stores it once per row.
struct TRowCell {
  enum Kind : uint8_t { kNumber, kText, kBoolean, kError, kFormula, kBlank };
  Kind kind = kNumber;
  uint16_t col = 0;
  uint16_t xf = 0;
  uint8_t code = 0;  // kBoolean 0/1, kError the error code
  double number = 0;
  uint32_t text_start = 0, text_length = 0;  // kText: in the row's text
  uint32_t formula = 0;                      // kFormula: in the formulas
};

// A formula cell's translated text and stored result.
struct TFormula {
  std::u16string text;
  TXLSStoredResult::Kind result = TXLSStoredResult::kNone;
  double number = 0;
  uint8_t code = 0;
  std::u16string result_text;
  // It names another sheet, so it waits until every sheet exists.
  bool deferred = false;
  // The cell it is written for; a repeat of the cell (across columns or
  // rows) is a copy whose relative references move with it.
  uint16_t origin_row = 0, origin_col = 0;
};

struct TDeferredCell {
  int sheet;
  uint16_t row, col, xf;
  uint32_t formula;
};

struct TMerge {
  int sheet;
  uint32_t first_row, first_col, rows, cols;
};

// A cell style as the cells use it.
struct TCellXF {
  uint16_t xf = 0;
  bool boolean = false;
};

struct TStringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Where the handler puts the workbook's cells: the target itself, or a log
// of them that a table parsed on another thread fills, for the target in
// the tables' order.
class TOdsSink {
 public:
  virtual ~TOdsSink() = default;
  // The new sheet's 1-based number, or 0 when the target takes no more.
  virtual int AddSheet(std::u16string_view name) = 0;
  virtual void Number(int sheet, uint16_t row, uint16_t col, uint16_t xf, double value) = 0;
  virtual void Text(int sheet, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text) = 0;
  virtual void Boolean(int sheet, uint16_t row, uint16_t col, uint16_t xf, bool value) = 0;
  virtual void Error(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint8_t code) = 0;
  virtual void Blank(int sheet, uint16_t row, uint16_t col, uint16_t xf) = 0;
  virtual void Formula(int sheet, uint16_t row, uint16_t col, uint16_t xf, const TFormula& f) = 0;
  virtual void Merge(int sheet, uint16_t first_row, uint16_t last_row, uint16_t first_col,
                     uint16_t last_col) = 0;
};

class TTargetSink final : public TOdsSink {
 public:
  explicit TTargetSink(IXLSReadTarget& target) : target_(target) {}
  int AddSheet(std::u16string_view name) override {
    const int before = target_.SheetCount();
    target_.AddWorksheet(std::u16string(name));
    return target_.SheetCount() > before ? target_.SheetCount() : 0;
  }
  void Number(int sheet, uint16_t row, uint16_t col, uint16_t xf, double value) override {
    target_.SetNumber(sheet, row, col, xf, value);
  }
  void Text(int sheet, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text) override {
    target_.SetText(sheet, row, col, xf, text);
  }
  void Boolean(int sheet, uint16_t row, uint16_t col, uint16_t xf, bool value) override {
    target_.SetBoolean(sheet, row, col, xf, value);
  }
  void Error(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint8_t code) override {
    target_.SetError(sheet, row, col, xf, code);
  }
  void Blank(int sheet, uint16_t row, uint16_t col, uint16_t xf) override {
    target_.SetBlank(sheet, row, col, xf);
  }
  void Formula(int sheet, uint16_t row, uint16_t col, uint16_t xf, const TFormula& f) override {
    TXLSStoredResult result;
    result.kind = f.result;
    result.number = f.number;
    result.code = f.code;
    result.text = f.result_text;
    if (row == f.origin_row && col == f.origin_col) {
      target_.SetFormulaText(sheet, row, col, xf, f.text, result);
    } else {
      target_.SetSharedFormulaText(sheet, row, col, xf, f.origin_row, f.origin_col, f.text, result);
    }
  }
  void Merge(int sheet, uint16_t first_row, uint16_t last_row, uint16_t first_col,
             uint16_t last_col) override {
    target_.Merge(sheet, first_row, last_row, first_col, last_col);
  }

 private:
  IXLSReadTarget& target_;
};

// The cells of one table in the order they came, for a sink later. The
// table's sheet is sheet 1 of the log; the cells the handler hands over
// when the document ends (formulas naming other sheets, merged areas) are
// kept apart, for after every table's own cells.
class TLogSink final : public TOdsSink {
 public:
  int AddSheet(std::u16string_view name) override {
    name_ = name;
    has_sheet_ = true;
    return 1;
  }
  void Number(int, uint16_t row, uint16_t col, uint16_t xf, double value) override {
    add(TCall::kNumber, row, col, xf).number = value;
  }
  void Text(int, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text) override {
    TCall& c = add(TCall::kText, row, col, xf);
    c.index = static_cast<uint32_t>(texts_.size());
    c.length = static_cast<uint32_t>(text.size());
    texts_ += text;
  }
  void Boolean(int, uint16_t row, uint16_t col, uint16_t xf, bool value) override {
    add(TCall::kBoolean, row, col, xf).code = value ? 1 : 0;
  }
  void Error(int, uint16_t row, uint16_t col, uint16_t xf, uint8_t code) override {
    add(TCall::kError, row, col, xf).code = code;
  }
  void Blank(int, uint16_t row, uint16_t col, uint16_t xf) override { add(TCall::kBlank, row, col, xf); }
  void Formula(int, uint16_t row, uint16_t col, uint16_t xf, const TFormula& f) override {
    TCall& c = add(TCall::kFormula, row, col, xf);
    // Each formula once, however many cells repeat it.
    if (formulas_.empty() || last_formula_ != &f) {
      formulas_.push_back(f);
      last_formula_ = &f;
    }
    c.index = static_cast<uint32_t>(formulas_.size() - 1);
  }
  void Merge(int, uint16_t first_row, uint16_t last_row, uint16_t first_col, uint16_t last_col) override {
    TCall& c = add(TCall::kMerge, first_row, first_col, 0);
    c.index = last_row;
    c.length = last_col;
  }
  // From here on, the calls of the document's end.
  void BeginLate() { late_from_ = calls_.size(); }

  // The table's own calls (late: those of the document's end) into `sink`
  // as sheet `sheet` (0: the sheet was refused; nothing goes).
  //
  // A piece of a table that starts `offset` rows down has its rows moved
  // by that much; what that moves past the last row is left out, and
  // counted in `beyond` (cells only: merged areas are cut at the edge).
  void Replay(TOdsSink& sink, int sheet, bool late, uint32_t offset, uint64_t& beyond) const {
    if (sheet == 0) return;
    const size_t from = late ? late_from_ : 0, to = late ? calls_.size() : late_from_;
    for (size_t i = from; i < to; ++i) {
      const TCall& c = calls_[i];
      const uint32_t at = c.row + offset;
      if (at >= kRows) {
        if (c.kind != TCall::kMerge) ++beyond;
        continue;
      }
      const auto row = static_cast<uint16_t>(at);
      switch (c.kind) {
        case TCall::kNumber:
          sink.Number(sheet, row, c.col, c.xf, c.number);
          break;
        case TCall::kText:
          sink.Text(sheet, row, c.col, c.xf, std::u16string_view(texts_).substr(c.index, c.length));
          break;
        case TCall::kBoolean:
          sink.Boolean(sheet, row, c.col, c.xf, c.code != 0);
          break;
        case TCall::kError:
          sink.Error(sheet, row, c.col, c.xf, c.code);
          break;
        case TCall::kBlank:
          sink.Blank(sheet, row, c.col, c.xf);
          break;
        case TCall::kFormula:
          if (offset == 0) {
            sink.Formula(sheet, row, c.col, c.xf, formulas_[c.index]);
          } else {
            TFormula moved = formulas_[c.index];
            moved.origin_row =
                static_cast<uint16_t>(std::min<uint32_t>(moved.origin_row + offset, kRows - 1));
            sink.Formula(sheet, row, c.col, c.xf, moved);
          }
          break;
        case TCall::kMerge:
          sink.Merge(sheet, row, static_cast<uint16_t>(std::min<uint32_t>(c.index + offset, kRows - 1)),
                     c.col, static_cast<uint16_t>(c.length));
          break;
      }
    }
  }
  // Whether the table was one (its element in the table namespace).
  bool HasSheet() const { return has_sheet_; }
  const std::u16string& Name() const { return name_; }

 private:
  struct TCall {
    enum Kind : uint8_t { kNumber, kText, kBoolean, kError, kBlank, kFormula, kMerge };
    Kind kind;
    uint8_t code = 0;
    uint16_t row, col, xf;
    uint32_t index = 0, length = 0;  // kText: in texts_; kFormula: in formulas_; kMerge: the last row, column
    double number = 0;
  };
  TCall& add(TCall::Kind kind, uint16_t row, uint16_t col, uint16_t xf) {
    calls_.push_back(TCall{kind, 0, row, col, xf});
    return calls_.back();
  }

  std::u16string name_;
  bool has_sheet_ = false;
  std::vector<TCall> calls_;
  std::u16string texts_;
  std::vector<TFormula> formulas_;
  const TFormula* last_formula_ = nullptr;
  size_t late_from_ = SIZE_MAX;
};

// The XF of each cell style, worked out before the tables are parsed on
// other threads, which then only look them up.
using TSharedXF = std::unordered_map<std::string, TCellXF, TStringHash, std::equal_to<>>;

class TOdsHandler final : public TXmlHandler {
 public:
  // `formats` takes the cell formats (XFs and number formats) and the date
  // system; without it (a table parsed on another thread) the cell styles
  // come from `shared`, which must then be given.
  TOdsHandler(TOdsSink& sink, IXLSReadTarget* formats, TOdsStyles& styles, const TSharedXF* shared = nullptr)
      : sink_(sink), formats_(formats), styles_(styles), shared_(shared) {}

  bool StartElement(const TXmlName& name, const TXmlAttributes& a) override {
    if (styles_depth_ > 0) {
      ++styles_depth_;
      styles_.Start(name, a, styles_common_);
      return true;
    }
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (in_cell_) {
      cell_child(name, a);
      return true;
    }
    if (name.ns == onTable) {
      const std::string_view l = name.local;
      if (l == "table-cell") return begin_cell(a, false);
      if (l == "covered-table-cell") return begin_cell(a, true);
      if (l == "table-row") return begin_row(a);
      if (l == "table-column") return column(a);
      if (l == "table") return begin_table(a);
      if (l == "null-date") return null_date(a);
      if (l == "shapes") skip_depth_ = 1;  // drawings hold paragraphs of their own
      return true;
    }
    if (name.ns == onOffice) {
      if (name.local == "styles" || name.local == "automatic-styles") {
        ++context_changes_;
        styles_depth_ = 1;
        styles_common_ = name.local == "styles";
      } else if (name.local == "master-styles" || name.local == "settings" || name.local == "scripts" ||
                 name.local == "forms" || name.local == "meta") {
        skip_depth_ = 1;
      }
    }
    return true;
  }

  bool EndElement(const TXmlName& name) override {
    if (styles_depth_ > 0) {
      if (--styles_depth_ > 0) styles_.End(name);
      return true;
    }
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    if (in_cell_) {
      if (cell_depth_ == 0) {
        end_cell();
      } else if (--cell_depth_ == 0) {
        in_paragraph_ = false;
      }
      return true;
    }
    if (name.ns == onTable) {
      if (name.local == "table-row") {
        end_row();
      } else if (name.local == "table") {
        in_table_ = false;
      }
    }
    return true;
  }

  bool Text(std::string_view text) override {
    if (styles_depth_ > 0) {
      styles_.Text(text);
    } else if (in_paragraph_ && collect_ && skip_depth_ == 0) {
      AppendUtf8ToWide(text, cell_text_, kMaxCellText);
    }
    return true;
  }

  // After the last part: the formulas that waited for every sheet, then
  // the merged areas (whose covered cells hold nothing).
  void Finish() {
    for (const TDeferredCell& d : deferred_) sink_.Formula(d.sheet, d.row, d.col, d.xf, formulas_[d.formula]);
    deferred_.clear();
    for (const TMerge& m : merges_) {
      const uint32_t last_row = std::min(m.first_row + m.rows - 1, kRows - 1);
      const uint32_t last_col = std::min(m.first_col + m.cols - 1, kCols - 1);
      sink_.Merge(m.sheet, static_cast<uint16_t>(m.first_row), static_cast<uint16_t>(last_row),
                  static_cast<uint16_t>(m.first_col), static_cast<uint16_t>(last_col));
    }
    merges_.clear();
  }
  // Cells with content left out past the extent, so far.
  uint64_t Beyond() const { return beyond_; }
  // The rows the last table spanned (repeats included, up to the extent).
  uint32_t RowsRead() const { return row_; }
  // Outside every table, style section, cell and passed-over element: where
  // a table starts a sheet.
  bool AtTopLevel() const { return styles_depth_ == 0 && skip_depth_ == 0 && !in_cell_ && !in_table_; }
  // Back to the start of a document, for parsing one again from its
  // beginning (what it did to the formats and styles stays: the same
  // document does the same again).
  void Restart() {
    styles_depth_ = skip_depth_ = 0;
    in_table_ = in_cell_ = in_paragraph_ = collect_ = false;
    sheet_ = 0;
    row_ = col_ = 0;
    beyond_ = 0;
    formulas_.clear();
    deferred_.clear();
    merges_.clear();
    row_cells_.clear();
  }
  // Style sections and null dates met so far, which the tables depend on.
  uint32_t ContextChanges() const { return context_changes_; }
  double DateOffset() const { return date_offset_; }
  void SetDateOffset(double offset) { date_offset_ = offset; }

  // The XF of every cell style there is, and of the default one (""), for
  // handlers on other threads.
  TSharedXF ShareFormats() {
    TSharedXF shared;
    shared.emplace(std::string(), cell_xf({}));
    for (const std::string& name : styles_.CellStyleNames()) shared.emplace(name, cell_xf(name));
    return shared;
  }

 private:
  bool begin_table(const TXmlAttributes& a) {
    end_table();
    // Columns without a style of their own take the document's default.
    std::fill(std::begin(column_xf_), std::end(column_xf_), cell_xf({}));
    sheet_ = sink_.AddSheet(wide(a.Get(onTable, "name")));  // 0: past the sheet limit
    in_table_ = true;
    row_ = 0;
    column_count_ = 0;
    return true;
  }
  void end_table() { in_table_ = false; }

  bool null_date(const TXmlAttributes& a) {
    ++context_changes_;
    double days = 0;
    if (ParseOdfDate(a.Get(onTable, "date-value"), days) && days == k1904Offset) {
      date_offset_ = k1904Offset;
      if (formats_ != nullptr) formats_->SetDateMode1904(true);
    }
    // Other null dates (a few programs offer 1 January 1900) keep the
    // model's own count: dates show as the calendar dates they are.
    return true;
  }

  bool column(const TXmlAttributes& a) {
    if (!in_table_) return true;
    const uint32_t count = repeat_count(a.Get(onTable, "number-columns-repeated"));
    const std::string_view style = a.Get(onTable, "default-cell-style-name");
    const TCellXF xf = cell_xf(style);
    for (uint32_t i = 0; i < count && column_count_ < kCols; ++i) column_xf_[column_count_++] = xf;
    return true;
  }

  bool begin_row(const TXmlAttributes& a) {
    row_repeat_ = repeat_count(a.Get(onTable, "number-rows-repeated"));
    const std::string_view style = a.Get(onTable, "default-cell-style-name");
    row_has_style_ = !style.empty();
    if (row_has_style_) row_xf_ = cell_xf(style);
    col_ = 0;
    row_content_ = row_beyond_cols_ = 0;
    row_cells_.clear();
    row_text_.clear();
    return true;
  }

  void end_row() {
    if (sheet_ != 0 && !row_cells_.empty() && row_ < kRows) {
      const uint32_t rows = std::min<uint32_t>(row_repeat_, kRows - row_);
      for (uint32_t r = 0; r < rows; ++r) {
        const auto row = static_cast<uint16_t>(row_ + r);
        for (const TRowCell& c : row_cells_) store(row, c);
      }
    }
    const uint64_t rows_in = row_ < kRows ? std::min<uint32_t>(row_repeat_, kRows - row_) : 0;
    beyond_ += rows_in * row_beyond_cols_ + (row_repeat_ - rows_in) * row_content_;
    row_ = std::min<uint32_t>(row_ + row_repeat_, kRows);
    row_cells_.clear();
  }

  void store(uint16_t row, const TRowCell& c) {
    switch (c.kind) {
      case TRowCell::kNumber:
        sink_.Number(sheet_, row, c.col, c.xf, c.number);
        break;
      case TRowCell::kText:
        sink_.Text(sheet_, row, c.col, c.xf,
                   std::u16string_view(row_text_).substr(c.text_start, c.text_length));
        break;
      case TRowCell::kBoolean:
        sink_.Boolean(sheet_, row, c.col, c.xf, c.code != 0);
        break;
      case TRowCell::kError:
        sink_.Error(sheet_, row, c.col, c.xf, c.code);
        break;
      case TRowCell::kBlank:
        sink_.Blank(sheet_, row, c.col, c.xf);
        break;
      case TRowCell::kFormula:
        if (formulas_[c.formula].deferred) {
          deferred_.push_back(TDeferredCell{sheet_, row, c.col, c.xf, c.formula});
        } else {
          sink_.Formula(sheet_, row, c.col, c.xf, formulas_[c.formula]);
        }
        break;
    }
  }

  // The XF of a cell style; the empty name is the document's default,
  // which is also XF 15, what cells of xf 0 read.
  TCellXF cell_xf(std::string_view style) {
    if (have_last_ && style == last_style_) return last_xf_;
    if (shared_ != nullptr) {
      auto found = shared_->find(style);
      if (found == shared_->end()) found = shared_->find(std::string_view());
      if (found == shared_->end()) return TCellXF{};
      last_style_ = found->first;
      last_xf_ = found->second;
      have_last_ = true;
      return last_xf_;
    }
    auto it = xf_by_style_.find(style);
    if (it == xf_by_style_.end()) {
      if (!have_default_xf_) {
        have_default_xf_ = true;
        const TOdsCellFormat& d = styles_.Format({});
        default_key_ = BuildCellXFKey(format_id(d.code), d.horizontal);
        formats_->SetXF(15, default_key_);
      }
      const TOdsCellFormat& format = styles_.Format(style);
      TCellXF xf;
      xf.boolean = format.boolean;
      xf.xf = xf_of(format);
      it = xf_by_style_.emplace(std::string(style), xf).first;
    }
    last_style_ = it->first;
    last_xf_ = it->second;
    have_last_ = true;
    return last_xf_;
  }

  // One number format id per code: General is the built-in 0, the rest are
  // the document's own from 164 on.
  uint16_t format_id(const std::u16string& code) {
    if (code == u"General") return 0;
    auto [it, added] = format_ids_.try_emplace(code, 0);
    if (added) {
      it->second = static_cast<uint16_t>(std::min<size_t>(164 + format_ids_.size() - 1, 0xFFFF));
      formats_->SetNumberFormat(it->second, code);
    }
    return it->second;
  }

  // One XF per pair of number format and alignment, from kFirstReaderXF on.
  uint16_t xf_of(const TOdsCellFormat& format) {
    const std::u16string key = BuildCellXFKey(format_id(format.code), format.horizontal);
    if (key == default_key_) return 0;
    auto [it, added] = xf_by_key_.try_emplace(key, 0);
    if (added) {
      const size_t position = kFirstReaderXF + xf_by_key_.size() - 1;
      it->second = static_cast<uint16_t>(std::min<size_t>(position, 0xFFFF));
      formats_->SetXF(it->second, key);
    }
    return it->second;
  }

  // The attributes of a cell, read in one pass over them.
  struct TCellAttributes {
    std::string_view style, value_type, value, date_value, time_value, boolean_value, formula, calc_type;
    std::optional<std::string_view> string_value;
    std::string_view columns_repeated, columns_spanned, rows_spanned;
  };

  static void read_cell_attributes(const TXmlAttributes& a, TCellAttributes& c) {
    for (size_t i = 0; i < a.Count(); ++i) {
      const TXmlAttributes::Attribute at = a.At(i);
      const std::string_view l = at.name.local;
      if (at.name.ns == onOffice) {
        if (l == "value-type") {
          c.value_type = at.value;
        } else if (l == "value") {
          c.value = at.value;
        } else if (l == "date-value") {
          c.date_value = at.value;
        } else if (l == "time-value") {
          c.time_value = at.value;
        } else if (l == "boolean-value") {
          c.boolean_value = at.value;
        } else if (l == "string-value") {
          c.string_value = at.value;
        }
      } else if (at.name.ns == onTable) {
        if (l == "style-name") {
          c.style = at.value;
        } else if (l == "number-columns-repeated") {
          c.columns_repeated = at.value;
        } else if (l == "formula") {
          c.formula = at.value;
        } else if (l == "number-columns-spanned") {
          c.columns_spanned = at.value;
        } else if (l == "number-rows-spanned") {
          c.rows_spanned = at.value;
        }
      } else if (at.name.ns == onCalcext && l == "value-type") {
        c.calc_type = at.value;
      }
    }
  }

  bool begin_cell(const TXmlAttributes& a, bool covered) {
    TCellAttributes c;
    read_cell_attributes(a, c);
    in_cell_ = true;
    cell_depth_ = 0;
    paragraphs_ = 0;
    in_paragraph_ = false;
    collect_ = false;
    cell_text_.clear();
    cell_repeat_ = repeat_count(c.columns_repeated);
    cell_kind_ = kEmpty;
    cell_has_content_ = !covered && (!c.value_type.empty() || !c.formula.empty());
    if (!in_table_ || sheet_ == 0 || col_ >= kCols || row_ >= kRows) return true;

    const uint32_t rows_spanned = repeat_count(c.rows_spanned);
    const uint32_t cols_spanned = repeat_count(c.columns_spanned);
    if (!covered && (rows_spanned > 1 || cols_spanned > 1))
      merges_.push_back(TMerge{sheet_, row_, col_, rows_spanned, cols_spanned});
    cell_xf_ = !c.style.empty() ? cell_xf(c.style) : row_has_style_ ? row_xf_ : column_xf_[col_];
    // A covered cell's content is hidden under the merged area: it keeps
    // only its format (its alignment reads as the cell's own).
    if (covered) {
      if (!c.style.empty()) cell_kind_ = kBlankCell;
      return true;
    }

    double number = 0;
    bool has_value = true;
    TXLSStoredResult::Kind result = TXLSStoredResult::kNumber;
    const std::string_view type = c.value_type;
    if (type == "float" || type == "percentage" || type == "currency") {
      has_value = ParseOdfNumber(c.value, number);
    } else if (type == "date") {
      has_value = ParseOdfDate(c.date_value, number);
      number -= date_offset_;
    } else if (type == "time") {
      has_value = ParseOdfDuration(c.time_value, number);
    } else if (type == "boolean") {
      number = c.boolean_value == "true" ? 1 : 0;
      result = TXLSStoredResult::kBoolean;
    } else if (type == "string") {
      result = TXLSStoredResult::kText;
    } else {
      has_value = false;
    }
    if (has_value && result == TXLSStoredResult::kNumber && cell_xf_.boolean)
      result = TXLSStoredResult::kBoolean;
    if (c.calc_type == "error") {
      result = TXLSStoredResult::kError;
      has_value = true;
    }
    cell_number_ = number;
    if (result == TXLSStoredResult::kText || result == TXLSStoredResult::kError) {
      if (c.string_value && result == TXLSStoredResult::kText) {
        AppendUtf8ToWide(*c.string_value, cell_text_, kMaxCellText);
      } else {
        collect_ = true;
      }
    }

    if (!c.formula.empty()) {
      TFormula f;
      const bool translated = TranslateOpenFormula(wide(c.formula), f.text);
      if (!translated) f.text.clear();
      const bool empty_text = c.formula == "of:=" || c.formula == "=";
      if (!empty_text || !has_value) {
        f.result = has_value ? result : TXLSStoredResult::kNone;
        f.number = number;
        f.deferred = f.text.find(u'!') != std::u16string::npos;
        f.origin_row = static_cast<uint16_t>(row_);
        f.origin_col = static_cast<uint16_t>(col_);
        cell_formula_ = static_cast<uint32_t>(formulas_.size());
        formulas_.push_back(std::move(f));
        cell_kind_ = kFormulaCell;
        return true;
      }
      // "=" alone with a value: a constant the saving program kept as a
      // formula (an error value, above all).
    }
    if (!has_value) return true;
    switch (result) {
      case TXLSStoredResult::kNumber:
        cell_kind_ = kNumberCell;
        break;
      case TXLSStoredResult::kBoolean:
        cell_kind_ = kBooleanCell;
        break;
      case TXLSStoredResult::kText:
        cell_kind_ = kTextCell;
        break;
      case TXLSStoredResult::kError:
        cell_kind_ = kErrorCell;
        break;
      case TXLSStoredResult::kNone:
        break;
    }
    return true;
  }

  // An element inside a cell: paragraphs and what they hold make its text;
  // notes, drawings and nested tables are passed over.
  void cell_child(const TXmlName& name, const TXmlAttributes& a) {
    if (cell_depth_ == 0) {
      if (name.ns == onText && (name.local == "p" || name.local == "h")) {
        ++cell_depth_;
        in_paragraph_ = true;
        if (collect_ && paragraphs_ > 0 && cell_text_.size() < kMaxCellText) cell_text_ += u'\n';
        ++paragraphs_;
      } else {
        skip_depth_ = 1;
      }
      return;
    }
    ++cell_depth_;
    if (name.ns == onText && collect_) {
      const std::string_view l = name.local;
      if (l == "s") {
        const uint32_t count = std::min<uint32_t>(repeat_count(a.Get(onText, "c")), kMaxCellText);
        const size_t room = kMaxCellText - std::min(kMaxCellText, cell_text_.size());
        cell_text_.append(std::min<size_t>(count, room), u' ');
      } else if (l == "tab") {
        if (cell_text_.size() < kMaxCellText) cell_text_ += u'\t';
      } else if (l == "line-break") {
        if (cell_text_.size() < kMaxCellText) cell_text_ += u'\n';
      } else if (l == "note" || l == "ruby-text") {
        --cell_depth_;
        skip_depth_ = 1;
      }
    } else if (name.ns == onOffice && name.local == "annotation") {
      --cell_depth_;
      skip_depth_ = 1;
    }
  }

  void end_cell() {
    in_cell_ = false;
    in_paragraph_ = false;
    const uint32_t repeat = cell_repeat_;
    if (cell_has_content_) {
      row_content_ += repeat;
      row_beyond_cols_ += repeat - (col_ < kCols ? std::min<uint32_t>(repeat, kCols - col_) : 0);
    }
    if (cell_kind_ != kEmpty && col_ < kCols) {
      TRowCell c;
      c.xf = cell_xf_.xf;
      c.number = cell_number_;
      switch (cell_kind_) {
        case kNumberCell:
          c.kind = TRowCell::kNumber;
          break;
        case kBooleanCell:
          c.kind = TRowCell::kBoolean;
          c.code = cell_number_ != 0 ? 1 : 0;
          break;
        case kTextCell:
          c.kind = TRowCell::kText;
          c.text_start = static_cast<uint32_t>(row_text_.size());
          c.text_length = static_cast<uint32_t>(cell_text_.size());
          row_text_ += cell_text_;
          break;
        case kErrorCell:
          c.kind = TRowCell::kError;
          if (!OdfErrorCode(cell_text_, c.code)) c.code = 0x0F;
          break;
        case kBlankCell:
          c.kind = TRowCell::kBlank;
          break;
        case kFormulaCell: {
          c.kind = TRowCell::kFormula;
          c.formula = cell_formula_;
          TFormula& f = formulas_[cell_formula_];
          if (f.result == TXLSStoredResult::kText) {
            f.result_text = cell_text_;
          } else if (f.result == TXLSStoredResult::kError) {
            if (!OdfErrorCode(cell_text_, f.code)) f.code = 0x0F;
          } else if (f.result == TXLSStoredResult::kBoolean) {
            f.code = f.number != 0 ? 1 : 0;
          }
          break;
        }
        case kEmpty:
          break;
      }
      const uint32_t count = std::min<uint32_t>(repeat, kCols - col_);
      for (uint32_t i = 0; i < count; ++i) {
        c.col = static_cast<uint16_t>(col_ + i);
        row_cells_.push_back(c);
      }
    }
    col_ = std::min<uint32_t>(col_ + repeat, kCols);
  }

  TOdsSink& sink_;
  IXLSReadTarget* formats_;
  TOdsStyles& styles_;
  const TSharedXF* shared_;

  uint32_t context_changes_ = 0;
  int styles_depth_ = 0;  // inside office:styles or office:automatic-styles
  bool styles_common_ = false;
  int skip_depth_ = 0;  // inside an element whose content is passed over

  bool in_table_ = false;
  int sheet_ = 0;  // 1-based; 0 while the table has no sheet
  double date_offset_ = 0;
  uint32_t row_ = 0, row_repeat_ = 1, col_ = 0;
  uint32_t column_count_ = 0;
  TCellXF column_xf_[kCols];
  bool row_has_style_ = false;
  TCellXF row_xf_;

  // The cell being read.
  enum TCellKind { kEmpty, kNumberCell, kTextCell, kBooleanCell, kErrorCell, kFormulaCell, kBlankCell };
  bool in_cell_ = false, in_paragraph_ = false, collect_ = false, cell_has_content_ = false;
  int cell_depth_ = 0, paragraphs_ = 0;
  uint32_t cell_repeat_ = 1;
  TCellKind cell_kind_ = kEmpty;
  TCellXF cell_xf_;
  double cell_number_ = 0;
  uint32_t cell_formula_ = 0;
  std::u16string cell_text_;

  std::vector<TRowCell> row_cells_;
  std::u16string row_text_;
  std::vector<TFormula> formulas_;
  std::vector<TDeferredCell> deferred_;
  std::vector<TMerge> merges_;
  // Cells with content left out past the extent: in the whole document,
  // and in the row being read (all of them, and those past the last column).
  uint64_t beyond_ = 0, row_content_ = 0, row_beyond_cols_ = 0;

  std::unordered_map<std::string, TCellXF, TStringHash, std::equal_to<>> xf_by_style_;
  std::string_view last_style_;  // a key of xf_by_style_
  bool have_last_ = false;
  bool have_default_xf_ = false;
  std::u16string default_key_;
  std::unordered_map<std::u16string, uint16_t> format_ids_;
  std::unordered_map<std::u16string, uint16_t> xf_by_key_;
  TCellXF last_xf_;
};

int parse_failed(const TXmlParser& parser, std::string& error) {
  error = parser.Error();
  return rrDamagedPart;
}

// content.xml is inflated into memory, and its tables parsed on several
// threads as they arrive, up to this size; a larger one is streamed on this
// thread alone.
constexpr uint64_t kInMemoryContent = uint64_t{256} << 20;
constexpr size_t kMaxThreads = 4;
// A table is cut into pieces of about this many bytes of rows (in a fuzzing
// build, of a few rows, so that small inputs are cut too).
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr size_t kPieceSize = 256;
#else
constexpr size_t kPieceSize = size_t{4} << 20;
#endif
constexpr std::string_view kTableNamespace = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";

// The end of the tag starting at `at` (just past its ">") with quoted
// attribute values passed over, or npos when it does not end in `xml`.
size_t tag_end(std::string_view xml, size_t at) {
  char quote = 0;
  for (size_t i = at + 1; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// One table, or a piece of one (its start tag and columns, a run of its
// rows), parsed on its own into its log.
struct TTableJob {
  size_t begin = 0, end = 0;            // the rows (the whole table for the first piece)
  size_t head_begin = 0, head_end = 0;  // a later piece: the table's start tag and columns
  bool first = true, last = true;       // piece of its table
  TLogSink log;
  uint32_t rows = 0;  // the rows the piece spans
  uint64_t beyond = 0;
  std::string error;
  bool ok = false;
  bool done = false;
};

// Tables parsed on a few threads as they are handed in, each into its log,
// while this thread inflates the rest and parses what lies between them.
class TTablePool {
 public:
  TTablePool(const char* buffer, std::string_view root_tag, std::string root_name, TSharedXF shared,
             double date_offset)
      : buffer_(buffer),
        root_tag_(root_tag),
        close_("</" + root_name + ">"),
        shared_(std::move(shared)),
        date_offset_(date_offset) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min<size_t>(kMaxThreads, cores);
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~TTablePool() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    more_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  TTablePool(const TTablePool&) = delete;
  TTablePool& operator=(const TTablePool&) = delete;

  // A table or a piece of one, its bytes given by their place in the
  // buffer, which stays where it is until the pool goes.
  void Add(size_t begin, size_t end, size_t head_begin, size_t head_end, bool first, bool last) {
    {
      std::lock_guard lock(mutex_);
      TTableJob& job = jobs_.emplace_back();
      job.begin = begin;
      job.end = end;
      job.head_begin = head_begin;
      job.head_end = head_end;
      job.first = first;
      job.last = last;
    }
    more_.notify_one();
  }
  size_t Count() {
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }
  bool Done(size_t i) {
    std::lock_guard lock(mutex_);
    return jobs_[i].done;
  }
  TTableJob& Wait(size_t i) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return jobs_[i].done; });
    return jobs_[i];
  }

 private:
  void work() {
    for (;;) {
      TTableJob* job = nullptr;
      size_t number = 0;
      {
        std::unique_lock lock(mutex_);
        more_.wait(lock, [&] { return closed_ || next_ < jobs_.size(); });
        if (next_ >= jobs_.size()) return;
        number = next_++;
        job = &jobs_[number];  // a deque's elements stay where they are
      }
      parse(*job, number);
      {
        std::lock_guard lock(mutex_);
        job->done = true;
      }
      done_.notify_all();
    }
  }

  void parse(TTableJob& job, size_t number) {
    const std::string where = "'content.xml', table piece " + std::to_string(number + 1) + ": ";
    try {
      // A table holds no styles; any it does hold go to styles of its own.
      TOdsStyles styles;
      TOdsHandler handler(job.log, nullptr, styles, &shared_);
      handler.SetDateOffset(date_offset_);
      TXmlParser parser(handler, OdfNamespaces());
      static constexpr std::string_view kTableClose = "</table:table>";
      job.ok = parser.Feed(root_tag_.data(), root_tag_.size(), false) &&
               (job.first || parser.Feed(buffer_ + job.head_begin, job.head_end - job.head_begin, false)) &&
               parser.Feed(buffer_ + job.begin, job.end - job.begin, false) &&
               (job.last || parser.Feed(kTableClose.data(), kTableClose.size(), false)) &&
               parser.Feed(close_.data(), close_.size(), true);
      if (job.ok) {
        job.rows = handler.RowsRead();
        job.log.BeginLate();
        handler.Finish();
        job.beyond = handler.Beyond();
      } else {
        job.error = where + parser.Error();
      }
    } catch (const std::bad_alloc&) {
      job.ok = false;
      job.error = where + "out of memory";
    }
  }

  const char* buffer_;
  const std::string_view root_tag_;
  const std::string close_;
  const TSharedXF shared_;
  const double date_offset_;
  std::mutex mutex_;
  std::condition_variable more_, done_;
  std::deque<TTableJob> jobs_;
  size_t next_ = 0;
  bool closed_ = false;
  std::vector<std::thread> threads_;  // last: joined before the rest goes
};

// content.xml inflated into one buffer, its tables cut out as they arrive.
//
// A raw "<" in XML always starts markup, outside comments, character-data
// sections and processing instructions, which are passed over. So in a
// document whose table prefix is declared on its root element (and once),
// "<table:table" tags cut out tables that parse on their own (after the
// root's start tag, which declares the prefixes), and the rest stays whole
// without them; each table is handed to the target as soon as it and
// those before it are parsed. Where a cut is not sure to give what one
// parser gives (a namespace declared between the tables, a table inside a
// table or where no sheet starts, styles or a null date changed after the
// first table), the rest of the document goes to that one parser instead;
// a document whose root does not allow cuts is parsed whole.
class TContentSplitter {
 public:
  TContentSplitter(TOdsHandler& handler, TOdsSink& sink, char* buffer, size_t capacity)
      : handler_(handler),
        sink_(sink),
        buffer_(buffer),
        capacity_(capacity),
        parser_(handler, OdfNamespaces()) {}

  // The next inflated bytes; false (with `error`) when they do not fit the
  // size the archive gave, the XML fails or a table already parsed failed.
  bool Add(const char* data, size_t size, std::string& error) {
    if (size > capacity_ - filled_) {
      error = "'content.xml' is larger than its archive says";
      return false;
    }
    std::memcpy(buffer_ + filled_, data, size);
    filled_ += size;
    if (mode_ == kCutting) {
      scan(false);
      if (mode_ == kCutting && !replay(false)) return failed(error);
    }
    if (mode_ == kRest) feed_rest(false);
    return ok_ || failed(error);
  }

  // After the last bytes: the rest parsed, every table handed to the
  // target. rrOk or rrDamagedPart with `error`.
  int Finish(IXLSReadTarget& target, std::string& error) {
    if (mode_ == kCutting) scan(true);
    if (mode_ == kWhole || !pool_) {
      // In one piece (the handler's earlier bytes are parsed again).
      pool_.reset();
      handler_.Restart();
      TXmlParser parser(handler_, OdfNamespaces());
      if (!parser.Feed(buffer_, filled_, true)) {
        error = "'content.xml', " + parser.Error();
        return rrDamagedPart;
      }
      handler_.Finish();
      if (handler_.Beyond() > 0) target.SetCellsBeyondExtent(handler_.Beyond());
      return rrOk;
    }
    if (mode_ == kCutting) {
      // What follows the last table.
      ok_ = ok_ && parser_.Feed(buffer_ + fed_, filled_ - fed_, true);
      if (ok_) ok_ = replay(true);
    } else {
      feed_rest(true);
    }
    if (!ok_) {
      failed(error);
      return rrDamagedPart;
    }
    // The tables' cells of the document's end, then the rest's own.
    uint64_t beyond = beyond_;
    for (size_t i = 0; i < placed_.size(); ++i) {
      const TTableJob& job = pool_->Wait(i);
      job.log.Replay(sink_, placed_[i].sheet, true, placed_[i].offset, beyond);
      beyond += job.beyond;
    }
    handler_.Finish();
    beyond += handler_.Beyond();
    if (beyond > 0) target.SetCellsBeyondExtent(beyond);
    return rrOk;
  }

 private:
  enum TMode { kCutting, kRest, kWhole };

  // Looks at the markup that has arrived (all of it at the end; else up to
  // a margin, so that no name is cut).
  void scan(bool end) {
    const size_t limit = end ? filled_ : (filled_ > 64 ? filled_ - 64 : 0);
    const std::string_view xml(buffer_, filled_);
    while (mode_ == kCutting) {
      const void* found = std::memchr(buffer_ + at_, '<', limit > at_ ? limit - at_ : 0);
      if (found == nullptr) {
        at_ = std::max(at_, limit);
        return;
      }
      const size_t lt = static_cast<size_t>(static_cast<const char*>(found) - buffer_);
      const std::string_view rest = xml.substr(lt);
      // Comments, character data and processing instructions hold no
      // markup: passed over whole once their end has arrived.
      const std::string_view close = rest.starts_with("<!--")        ? "-->"
                                     : rest.starts_with("<![CDATA[") ? "]]>"
                                     : rest.starts_with("<?")        ? "?>"
                                                                     : "";
      if (!close.empty()) {
        const size_t e = xml.find(close, lt + 2);
        if (e == std::string_view::npos) return end ? stop() : void();
        at_ = e + close.size();
        continue;
      }
      if (rest.size() < 16 && !end) return;  // wait for the rest of the name
      if (rest.starts_with("<!")) {
        // A document type before the root goes to the one parser, which
        // refuses it; anywhere else it is not well-formed, which fails the
        // read whichever parser meets it.
        if (root_end_ == 0) return stop();
        at_ = lt + 1;
        continue;
      }
      if (root_end_ == 0) {
        const size_t e = tag_end(xml, lt);
        if (e == std::string_view::npos) return end ? stop() : void();
        if (!root(xml.substr(lt, e - lt))) return stop();
        root_end_ = at_ = fed_ = e;
        // The prologue and the root's start tag go to the parser of the rest.
        ok_ = parser_.Feed(buffer_, e, false);
        continue;
      }
      if (rest.starts_with("<table:table") && rest.size() > 12 &&
          std::string_view(" \t\r\n>/").find(rest[12]) != std::string_view::npos) {
        if (in_table_) {
          // A table inside a table (in a cell, which passes it over): one
          // parser for it, unless the outer table is in pieces already; then
          // its last piece holds it, uncut.
          if (!table_cut_) return stop();
          ++table_depth_;
          cuttable_ = false;
        } else {
          in_table_ = true;
          table_depth_ = 1;
          table_begin_ = lt;
          head_end_ = 0;
          cuttable_ = true;
        }
      } else if (in_table_ && table_depth_ == 1 && rest.starts_with("<table:table-row")) {
        row(lt, rest);
        if (mode_ != kCutting) return;
      } else if (rest.starts_with("</table:table>")) {
        if (!in_table_) return stop();
        if (--table_depth_ == 0) {
          in_table_ = false;
          table(lt + 14);
          if (mode_ != kCutting) return;
        }
      }
      at_ = lt + 1;
    }
  }

  bool root(std::string_view tag) {
    const std::string bound = "xmlns:table=\"" + std::string(kTableNamespace) + "\"";
    const std::string bound_single = "xmlns:table='" + std::string(kTableNamespace) + "'";
    if (tag.ends_with("/>") || tag.find("xmlns=") != std::string_view::npos ||
        tag.find(kTableNamespace) != tag.rfind(kTableNamespace) ||
        (tag.find(bound) == std::string_view::npos && tag.find(bound_single) == std::string_view::npos))
      return false;
    size_t n = 1;
    while (n < tag.size() && std::string_view(" \t\r\n>/").find(tag[n]) == std::string_view::npos) ++n;
    root_tag_ = tag;
    root_name_ = std::string(tag.substr(1, n - 1));
    return true;
  }

  // A row of the table being read, or a group of rows: the table is cut
  // into pieces at rows directly inside it, once a piece is big enough.
  void row(size_t lt, std::string_view rest) {
    const char after = rest.size() > 16 ? rest[16] : '\0';
    if (std::string_view(" \t\r\n>/").find(after) == std::string_view::npos) {
      // table-row-group, table-rows: rows inside them stay together.
      cuttable_ = false;
      return;
    }
    if (head_end_ == 0) {
      head_end_ = piece_begin_ = lt;
      return;
    }
    if (!cuttable_ || lt - piece_begin_ < kPieceSize) return;
    // A namespace declared in the rows could reach past the cut.
    if (std::string_view(buffer_ + piece_begin_, lt - piece_begin_).find("xmlns") != std::string_view::npos) {
      cuttable_ = false;
      return;
    }
    if (!start_piece()) return;
    const bool first = !table_cut_;
    pool_->Add(first ? table_begin_ : piece_begin_, lt, table_begin_, head_end_, first, false);
    table_cut_ = true;
    piece_begin_ = lt;
  }

  // Before the first piece of a table: the bytes before it go to the
  // parser of the rest, and the table must be one that parses apart.
  bool start_piece() {
    if (table_cut_) return true;
    const std::string_view gap(buffer_ + fed_, table_begin_ - fed_);
    if (gap.find("xmlns") != std::string_view::npos) {
      stop();
      return false;
    }
    ok_ = ok_ && parser_.Feed(gap.data(), gap.size(), false);
    fed_ = table_begin_;
    if (!ok_) return false;
    if (!handler_.AtTopLevel() || (pool_ && handler_.ContextChanges() != context_)) {
      stop();
      return false;
    }
    if (!pool_) {
      context_ = handler_.ContextChanges();
      pool_ = std::make_unique<TTablePool>(buffer_, root_tag_, root_name_, handler_.ShareFormats(),
                                           handler_.DateOffset());
    }
    return true;
  }

  // The end of the table being read: its last piece (or the whole of it)
  // to the pool. The bytes before a table hold, before the first one, the
  // automatic styles and the null date, which the tables need; a namespace
  // declared among them may reach into the table. Only a table where one
  // parser would start a sheet with it goes, and only while what it
  // depends on stays as it was for the first.
  void table(size_t end) {
    if (!start_piece()) return;
    const bool first = !table_cut_;
    pool_->Add(first ? table_begin_ : piece_begin_, end, table_begin_, head_end_, first, true);
    table_cut_ = false;
    fed_ = end;
  }

  // No more cuts: the tables cut out so far go to the target, and the rest
  // of the document from where they end to the parser of the rest (or, with
  // none cut yet, the whole document to one parser at the end).
  void stop() {
    if (!pool_) {
      mode_ = kWhole;
      return;
    }
    mode_ = kRest;
    if (ok_) ok_ = replay(true);
  }
  void feed_rest(bool last) {
    if (!ok_) return;
    ok_ = parser_.Feed(buffer_ + fed_, filled_ - fed_, last);
    fed_ = filled_;
  }

  // The tables parsed so far in their order (`all`: waiting for every one
  // cut out) to the target; false when one failed.
  bool replay(bool all) {
    if (!pool_) return true;
    const size_t count = pool_->Count();
    while (placed_.size() < count && (all || pool_->Done(placed_.size()))) {
      const TTableJob& job = pool_->Wait(placed_.size());
      if (!job.ok) {
        table_error_ = job.error;
        return false;
      }
      if (job.first) {
        sheet_ = job.log.HasSheet() ? sink_.AddSheet(job.log.Name()) : 0;
        offset_ = 0;
      }
      job.log.Replay(sink_, sheet_, false, offset_, beyond_);
      placed_.push_back(TPlaced{sheet_, offset_});
      offset_ = std::min<uint32_t>(offset_ + job.rows, kRows);
    }
    return true;
  }

  bool failed(std::string& error) {
    error = !table_error_.empty() ? table_error_ : "'content.xml', " + parser_.Error();
    ok_ = false;
    return false;
  }

  TOdsHandler& handler_;
  TOdsSink& sink_;
  char* buffer_;
  const size_t capacity_;
  size_t filled_ = 0;
  TXmlParser parser_;  // the document without the tables cut out
  TMode mode_ = kCutting;
  bool ok_ = true;
  std::string table_error_;
  size_t at_ = 0, root_end_ = 0, fed_ = 0, table_begin_ = 0;
  // The table being read: where its first row starts (0 before it), where
  // its next piece starts, whether it may be cut and whether it has been.
  size_t head_end_ = 0, piece_begin_ = 0;
  bool cuttable_ = true, table_cut_ = false;
  int table_depth_ = 0;
  uint32_t context_ = 0;  // the handler's context changes when the first table went
  bool in_table_ = false;
  std::string_view root_tag_;
  std::string root_name_;
  // Each piece handed to the target: its sheet and its first row.
  struct TPlaced {
    int sheet;
    uint32_t offset;
  };
  std::vector<TPlaced> placed_;
  int sheet_ = 0;                     // of the table being handed over
  uint32_t offset_ = 0;               // its rows handed over so far
  uint64_t beyond_ = 0;               // cells the pieces' rows moved past the extent
  std::unique_ptr<TTablePool> pool_;  // last: its threads end before the rest goes
};

}  // namespace

int ReadOdsWorkbook(const TXLSZipArchive& archive, IXLSReadTarget& target, std::string& error) {
  const TXLSZipEntry* content = archive.Find("content.xml");
  if (content == nullptr) {
    error = "an OpenDocument spreadsheet without its content.xml";
    return rrDamagedPart;
  }
  TOdsStyles styles;
  TTargetSink sink(target);
  TOdsHandler handler(sink, &target, styles);
  if (const TXLSZipEntry* entry = archive.Find("styles.xml")) {
    TXmlParser parser(handler, OdfNamespaces());
    if (!parser.ParseEntry(archive, *entry)) return parse_failed(parser, error);
    styles.ForgetAutomatic();
  }
  if (content->size <= kInMemoryContent && std::thread::hardware_concurrency() > 1) {
    // The buffer is the size the archive gives; the splitter refuses more.
    const std::unique_ptr<char[]> buffer(new char[content->size + 1]);
    TContentSplitter splitter(handler, sink, buffer.get(), content->size);
    std::string add_error;
    if (!archive.Read(
            *content, [&](const char* data, size_t size) { return splitter.Add(data, size, add_error); },
            error)) {
      if (!add_error.empty()) error = add_error;
      return rrDamagedPart;
    }
    return splitter.Finish(target, error);
  } else {
    TXmlParser parser(handler, OdfNamespaces());
    if (!parser.ParseEntry(archive, *content)) return parse_failed(parser, error);
  }
  handler.Finish();
  if (handler.Beyond() > 0) target.SetCellsBeyondExtent(handler.Beyond());
  return rrOk;
}

int ReadFlatOdsWorkbook(const TXmlByteSource& source, const std::string& name, IXLSReadTarget& target,
                        std::string& error) {
  TOdsStyles styles;
  TTargetSink sink(target);
  TOdsHandler handler(sink, &target, styles);
  TXmlParser parser(handler, OdfNamespaces());
  if (!parser.ParseSource(source, name)) return parse_failed(parser, error);
  handler.Finish();
  if (handler.Beyond() > 0) target.SetCellsBeyondExtent(handler.Beyond());
  return rrOk;
}

int ReadFlatOdsBytes(const char* data, size_t size, IXLSReadTarget& target, std::string& error) {
  const TXmlByteSource source = [&](const std::function<bool(const char*, size_t)>& sink, std::string&) {
    return sink(data, size);
  };
  return ReadFlatOdsWorkbook(source, "the document", target, error);
}

}  // namespace xls
