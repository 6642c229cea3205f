#include "xls/read/odf/odf_reader.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// UTF-8 (which the parser has already checked) appended as UTF-16, up to
// `cap` code units in all.
void append_utf8(std::string_view in, std::u16string& out, size_t cap) {
  size_t i = 0;
  const size_t n = in.size();
  while (i < n && out.size() < cap) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if ((c & 0xE0) == 0xC0 && i + 1 < n) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < n) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(in[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < n) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(in[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(in[i + 3]) & 0x3Fu);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      if (out.size() + 2 > cap) break;
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
}

std::u16string wide(std::string_view utf8) {
  std::u16string out;
  append_utf8(utf8, out, SIZE_MAX);
  return out;
}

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

class TOdsHandler final : public TXmlHandler {
 public:
  TOdsHandler(IXLSReadTarget& target, TOdsStyles& styles) : target_(target), styles_(styles) {}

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
      append_utf8(text, cell_text_, kMaxCellText);
    }
    return true;
  }

  // After the last part: the formulas that waited for every sheet, then
  // the merged areas (whose covered cells hold nothing).
  void Finish() {
    for (const TDeferredCell& d : deferred_) set_formula(d.sheet, d.row, d.col, d.xf, formulas_[d.formula]);
    deferred_.clear();
    for (const TMerge& m : merges_) {
      const uint32_t last_row = std::min(m.first_row + m.rows - 1, kRows - 1);
      const uint32_t last_col = std::min(m.first_col + m.cols - 1, kCols - 1);
      target_.Merge(m.sheet, static_cast<uint16_t>(m.first_row), static_cast<uint16_t>(last_row),
                    static_cast<uint16_t>(m.first_col), static_cast<uint16_t>(last_col));
    }
    merges_.clear();
    if (beyond_ > 0) target_.SetCellsBeyondExtent(beyond_);
  }

 private:
  bool begin_table(const TXmlAttributes& a) {
    end_table();
    const int before = target_.SheetCount();
    target_.AddWorksheet(wide(a.Get(onTable, "name")));
    sheet_ = target_.SheetCount() > before ? target_.SheetCount() : 0;  // 0: past the sheet limit
    in_table_ = true;
    row_ = 0;
    column_count_ = 0;
    // Columns without a style of their own take the document's default.
    std::fill(std::begin(column_xf_), std::end(column_xf_), cell_xf({}));
    return true;
  }
  void end_table() { in_table_ = false; }

  bool null_date(const TXmlAttributes& a) {
    double days = 0;
    if (ParseOdfDate(a.Get(onTable, "date-value"), days) && days == k1904Offset) {
      date_offset_ = k1904Offset;
      target_.SetDateMode1904(true);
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
        target_.SetNumber(sheet_, row, c.col, c.xf, c.number);
        break;
      case TRowCell::kText:
        target_.SetText(sheet_, row, c.col, c.xf,
                        std::u16string_view(row_text_).substr(c.text_start, c.text_length));
        break;
      case TRowCell::kBoolean:
        target_.SetBoolean(sheet_, row, c.col, c.xf, c.code != 0);
        break;
      case TRowCell::kError:
        target_.SetError(sheet_, row, c.col, c.xf, c.code);
        break;
      case TRowCell::kBlank:
        target_.SetBlank(sheet_, row, c.col, c.xf);
        break;
      case TRowCell::kFormula:
        if (formulas_[c.formula].deferred) {
          deferred_.push_back(TDeferredCell{sheet_, row, c.col, c.xf, c.formula});
        } else {
          set_formula(sheet_, row, c.col, c.xf, formulas_[c.formula]);
        }
        break;
    }
  }

  void set_formula(int sheet, uint16_t row, uint16_t col, uint16_t xf, const TFormula& f) {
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

  // The XF of a cell style; the empty name is the document's default,
  // which is also XF 15, what cells of xf 0 read.
  TCellXF cell_xf(std::string_view style) {
    if (have_last_ && style == last_style_) return last_xf_;
    auto it = xf_by_style_.find(style);
    if (it == xf_by_style_.end()) {
      if (!have_default_xf_) {
        have_default_xf_ = true;
        const TOdsCellFormat& d = styles_.Format({});
        default_key_ = BuildCellXFKey(format_id(d.code), d.horizontal);
        target_.SetXF(15, default_key_);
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
      target_.SetNumberFormat(it->second, code);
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
      target_.SetXF(it->second, key);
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
        append_utf8(*c.string_value, cell_text_, kMaxCellText);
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

  IXLSReadTarget& target_;
  TOdsStyles& styles_;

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

}  // namespace

int ReadOdsWorkbook(const TXLSZipArchive& archive, IXLSReadTarget& target, std::string& error) {
  const TXLSZipEntry* content = archive.Find("content.xml");
  if (content == nullptr) {
    error = "an OpenDocument spreadsheet without its content.xml";
    return rrDamagedPart;
  }
  TOdsStyles styles;
  TOdsHandler handler(target, styles);
  if (const TXLSZipEntry* entry = archive.Find("styles.xml")) {
    TXmlParser parser(handler, OdfNamespaces());
    if (!parser.ParseEntry(archive, *entry)) return parse_failed(parser, error);
    styles.ForgetAutomatic();
  }
  TXmlParser parser(handler, OdfNamespaces());
  if (!parser.ParseEntry(archive, *content)) return parse_failed(parser, error);
  handler.Finish();
  return rrOk;
}

int ReadFlatOdsWorkbook(const TXmlByteSource& source, const std::string& name, IXLSReadTarget& target,
                        std::string& error) {
  TOdsStyles styles;
  TOdsHandler handler(target, styles);
  TXmlParser parser(handler, OdfNamespaces());
  if (!parser.ParseSource(source, name)) return parse_failed(parser, error);
  handler.Finish();
  return rrOk;
}

int ReadFlatOdsBytes(const char* data, size_t size, IXLSReadTarget& target, std::string& error) {
  const TXmlByteSource source = [&](const std::function<bool(const char*, size_t)>& sink, std::string&) {
    return sink(data, size);
  };
  return ReadFlatOdsWorkbook(source, "the document", target, error);
}

}  // namespace xls
