// A worksheet part, streamed: every <c> of <sheetData> becomes one call of
// the target as its end tag arrives, so a sheet of any size is read in the
// memory of one cell; then its merged areas.
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "xls/base/variant.h"
#include "xls/base/xlslimits.h"
#include "xls/read/ooxml/ooxml_parts.h"
#include "xls/read/ooxml/ooxml_text.h"
#include "xls/read/xf_key.h"
#include "xls/read/xlsread_target.h"
#include "xls/read/xml_stream.h"
#include "xls/read/zip_archive.h"

namespace xls {

namespace {

// Which buffer the character data goes to at the moment; kNone drops it, such as the white space
// between elements.
enum class TCollect { kNone, kValue, kFormula, kInline };

// A text of the file in an error, quoted and cut short: a hostile value may
// be megabytes long, and the reason goes to the status bar and the log.
std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) return "'" + std::string(text) + "'";
  return "'" + std::string(text.substr(0, kShown)) + "...' (" + std::to_string(text.size()) + " bytes)";
}

// Follows the position in the part through a few flags: in_data_ inside <sheetData>, in_cell_
// inside a <c>, skip_depth_ inside a skipped element. A start tag sets up the cell, Text fills its
// buffers, and end_cell decides what to log, since only then are the type, the value and the
// formula all known.
class TSheetReader final : public TXmlHandler {
 public:
  TSheetReader(const TOoxmlSheetContext& context, TOoxmlSheetLog& log) : context_(context), log_(log) {}
  // The parser is constructed with this handler, so the pointer back can only be set afterwards.
  // It must be set before parsing starts, because fail() uses it.
  void SetParser(TXmlParser* parser) { parser_ = parser; }

  bool StartElement(const TXmlName& name, const TXmlAttributes& a) override {
    // Counts open elements inside a skipped Choice: the Choice makes it 1, a child 2, and the end
    // tags bring it back to 0, where reading resumes. This test comes before the namespace tests
    // so that elements of foreign namespaces are counted too, on both the start and the end side.
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (name.ns == onCompatibility) {
      // Of an mc:AlternateContent the reader takes the fallback, which is
      // written for readers that know none of the choices.
      if (name.local == "Choice") skip_depth_ = 1;
      // AlternateContent and Fallback only pass through, so what a Fallback holds is read as if it
      // stood there directly.
      return true;
    }
    if (name.ns != onMain) return true;
    const std::string_view l = name.local;
    if (in_cell_) return cell_child(l, a);
    if (l == "c") return start_cell(a);
    if (l == "row") return start_row(a);
    if (l == "sheetData") {
      in_data_ = true;
    } else if (l == "mergeCell") {
      merge(a.Get(kXmlNoNamespace, "ref"));
    }
    return true;
  }

  bool EndElement(const TXmlName& name) override {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    if (name.ns != onMain) return true;
    const std::string_view l = name.local;
    if (in_cell_) {
      if (l == "c") return end_cell();
      // Collecting stops at the end tag, so white space before the next child of the cell does not
      // run into the value.
      if (l == "v" || l == "f" || (l == "t" && collect_ == TCollect::kInline)) collect_ = TCollect::kNone;
      if (l == "rPh") in_phonetic_ = false;
      return true;
    }
    if (l == "sheetData") in_data_ = false;
    return true;
  }

  // Text is appended, not assigned, so a value arriving in several pieces, or an inline string in
  // several rich-text runs, is joined.
  bool Text(std::string_view text) override {
    switch (collect_) {
      case TCollect::kValue:
        value_.append(text);
        break;
      case TCollect::kFormula:
        formula_.append(text);
        break;
      case TCollect::kInline:
        inline_.append(text);
        break;
      case TCollect::kNone:
        break;
    }
    return true;
  }

 private:
  // The cell that wrote a shared formula, and its text. The text is a span and not a view, because
  // log_.texts moves in memory as it grows; the cells of the group all point at this one copy.
  struct TShared {
    uint32_t row, col;
    TOoxmlSheetLog::Span text;
  };

  // Leaves the reason with the parser, where ParseOoxmlSheet picks it up through Error(), and
  // returns false so that a handler can end with "return fail(...)".
  bool fail(std::string reason) {
    parser_->Fail(std::move(reason));
    return false;
  }

  bool start_row(const TXmlAttributes& a) {
    if (!in_data_) return true;
    // TSheetPool sets the flag when it is destroyed, so its threads end early when reading has
    // failed elsewhere. Relaxed order is enough, since no other data is passed along with the
    // flag.
    if (context_.cancel != nullptr && context_.cancel->load(std::memory_order_relaxed))
      return fail("cancelled");
    const std::optional<std::string_view> r = a.Find(kXmlNoNamespace, "r");
    uint32_t number = 0;
    if (r) {
      const auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), number);
      if (ec != std::errc() || end != r->data() + r->size() || number == 0)
        return fail("a row numbered " + Quoted(*r));
      // Rows count from 1 in the file and from 0 here: r="5" gives row_ 4 and next_row_ 5. Zero is
      // refused above because the subtraction would wrap round.
      row_ = number - 1;
    } else {
      row_ = next_row_;  // rows without a number follow the one before
    }
    next_row_ = row_ + 1;
    next_col_ = 0;
    return true;
  }

  bool start_cell(const TXmlAttributes& a) {
    if (!in_data_) return true;
    in_cell_ = true;
    // One reader serves the whole sheet, so everything the last cell left behind is reset here;
    // clearing the strings lets their memory be used again.
    value_.clear();
    formula_.clear();
    inline_.clear();
    has_formula_ = false;
    formula_kind_ = {};
    formula_ref_ = {};
    formula_si_ = -1;
    type_ = 'n';
    xf_ = 0;
    cell_row_ = row_;
    const std::optional<std::string_view> r = a.Find(kXmlNoNamespace, "r");
    TOoxmlCell cell;
    if (!r) {
      cell_col_ = next_col_;  // a cell without a reference follows the one before
    } else if (ParseOoxmlCell(*r, cell)) {
      // The cell's own reference wins over the number of its row: B3 gives row 2 and column 1
      // wherever it stands. row_ itself stays, and later cells without a reference use it.
      cell_row_ = cell.row;
      cell_col_ = cell.col;
    } else {
      return fail("a cell reference " + Quoted(*r));
    }
    next_col_ = cell_col_ + 1;
    if (const std::optional<std::string_view> t = a.Find(kXmlNoNamespace, "t")) {
      // n number, s shared string, str formula text, inlineStr, b, e, d.
      type_ = *t == "inlineStr" ? 'i' : *t == "str" ? 't' : t->empty() ? 'n' : (*t)[0];
      if (type_ != 'n' && type_ != 's' && type_ != 't' && type_ != 'i' && type_ != 'b' && type_ != 'e' &&
          type_ != 'd')
        return fail("a cell type " + Quoted(*t));
    }
    if (const std::optional<std::string_view> s = a.Find(kXmlNoNamespace, "s")) {
      uint32_t index = 0;
      const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), index);
      // A format the styles do not hold reads as the default one.
      if (ec == std::errc() && end == s->data() + s->size() && index < context_.xf_count)
        xf_ = static_cast<uint16_t>(kFirstReaderXF + index);
    }
    return true;
  }

  bool cell_child(std::string_view l, const TXmlAttributes& a) {
    if (l == "v") {
      collect_ = TCollect::kValue;
    } else if (l == "f") {
      collect_ = TCollect::kFormula;
      has_formula_ = true;
      formula_kind_ = a.Get(kXmlNoNamespace, "t");
      formula_ref_ = a.Get(kXmlNoNamespace, "ref");
      if (const std::optional<std::string_view> si = a.Find(kXmlNoNamespace, "si")) {
        int64_t n = -1;
        const auto [end, ec] = std::from_chars(si->data(), si->data() + si->size(), n);
        // A missing or malformed si leaves -1, and store_formula then treats the cell as having a
        // formula of its own.
        if (ec == std::errc() && end == si->data() + si->size() && n >= 0) formula_si_ = n;
      }
      // The attributes live only during this call.
      ref_copy_.assign(formula_ref_);
      kind_copy_.assign(formula_kind_);
      // The views now point at the copies, so store_formula can still compare the kind when the
      // cell ends.
      formula_ref_ = ref_copy_;
      formula_kind_ = kind_copy_;
    } else if (l == "rPh") {
      in_phonetic_ = true;  // the reading aid of East Asian text is not part of it
    } else if (l == "t" && !in_phonetic_) {
      collect_ = TCollect::kInline;
    }
    return true;
  }

  // Logs at most one op for the cell. The order of the tests matters: position first, then
  // formula, then the plain value by its type.
  bool end_cell() {
    in_cell_ = false;
    collect_ = TCollect::kNone;
    in_phonetic_ = false;
    // The comparison is made in 32 bits, before the casts below could fold a far row back into the
    // grid. Cells outside are only counted, and their values are not looked at, so a malformed one
    // there does not fail the sheet.
    if (cell_row_ > static_cast<uint32_t>(MaxRow) || cell_col_ > static_cast<uint32_t>(MaxCol)) {
      ++log_.cells_beyond;
      return true;
    }
    const auto row = static_cast<uint16_t>(cell_row_);
    const auto col = static_cast<uint16_t>(cell_col_);
    if (has_formula_) return store_formula(row, col);
    switch (type_) {
      case 's': {
        uint32_t index = 0;
        const auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
        // Only the form of the number is tested here. Whether such a string exists is left to
        // ReplayOoxmlSheet, because the shared strings may still be being read on another thread.
        if (ec != std::errc() || end != value_.data() + value_.size())
          return fail("a cell naming shared string " + Quoted(value_));
        op(TOoxmlSheetLog::kShared, row, col).index = index;
        return true;
      }
      case 'i':
        text_op(row, col, inline_);
        return true;
      case 't':
        text_op(row, col, value_);
        return true;
      case 'b':
        op(TOoxmlSheetLog::kBoolean, row, col).code = value_ != "0" && value_ != "false";
        return true;
      case 'e': {
        const int code = OoxmlErrorCode(value_);
        if (code >= 0) {
          op(TOoxmlSheetLog::kError, row, col).code = static_cast<uint8_t>(code);
        } else {
          text_op(row, col, value_);  // an error of a newer version
        }
        return true;
      }
      case 'd': {
        double serial = 0;
        // An empty value leaves the switch and is treated as a blank below; the default case does
        // the same.
        if (value_.empty()) break;
        if (!OoxmlDateSerial(value_, context_.date1904, serial)) return fail("a date " + Quoted(value_));
        op(TOoxmlSheetLog::kNumber, row, col).number = serial;
        return true;
      }
      default: {
        if (value_.empty()) break;
        double number = 0;
        if (!ParseNumber(value_, number)) return fail("a number " + Quoted(value_));
        op(TOoxmlSheetLog::kNumber, row, col).number = number;
        return true;
      }
    }
    // No value: a formatted blank keeps its format, as a BLANK record does.
    if (xf_ != 0) op(TOoxmlSheetLog::kBlank, row, col);
    return true;
  }

  // Appends an op carrying the current cell's format; the caller then writes the union member that
  // belongs to the kind. The reference holds only until the next op is added, as the vector may
  // move.
  TOoxmlSheetLog::Op& op(TOoxmlSheetLog::Kind kind, uint16_t row, uint16_t col) {
    TOoxmlSheetLog::Op& o = log_.ops.emplace_back();
    o.kind = kind;
    o.code = 0;
    o.xf = xf_;
    o.row = row;
    o.col = col;
    o.number = 0;
    return o;
  }
  void text_op(uint16_t row, uint16_t col, const std::string& utf8) {
    scratch_.clear();
    AppendOoxmlText(utf8, scratch_);
    const TOoxmlSheetLog::Span span = log_.Add(scratch_);
    op(TOoxmlSheetLog::kText, row, col).text = span;
  }

  static bool ParseNumber(const std::string& text, double& number) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\n' || *begin == '\t' || *begin == '\r')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\t' || end[-1] == '\r')) --end;
    if (begin < end && *begin == '+') ++begin;
    const auto [stop, ec] = std::from_chars(begin, end, number);
    return ec == std::errc() && stop == end && begin < end && std::isfinite(number);
  }

  // The value stored with a formula: what its type says the <v> holds.
  bool stored_result(TOoxmlSheetLog::Formula& f) {
    // Without a value the result kind stays as it was initialised. Text is the exception, since an
    // empty string is a proper result of a formula.
    if (value_.empty() && type_ != 't' && type_ != 'i') return true;
    switch (type_) {
      case 't':
      case 'i':
        scratch_.clear();
        AppendOoxmlText(type_ == 'i' ? inline_ : value_, scratch_);
        f.result_text = log_.Add(scratch_);
        f.result_kind = TXLSStoredResult::kText;
        return true;
      case 'b':
        f.result_kind = TXLSStoredResult::kBoolean;
        f.result_code = value_ != "0" && value_ != "false";
        return true;
      case 'e': {
        const int code = OoxmlErrorCode(value_);
        f.result_kind = TXLSStoredResult::kError;
        // A formula result has room for a code only, so an unknown error becomes ecNA here, where
        // a plain cell would keep its text.
        f.result_code = static_cast<uint8_t>(code >= 0 ? code : ecNA);
        return true;
      }
      case 's':
        return true;  // a string of the table as a formula's result: no writer does it
      case 'd':
        if (!OoxmlDateSerial(value_, context_.date1904, f.result_number))
          return fail("a date " + Quoted(value_));
        f.result_kind = TXLSStoredResult::kNumber;
        return true;
      default:
        if (!ParseNumber(value_, f.result_number)) return fail("a number " + Quoted(value_));
        f.result_kind = TXLSStoredResult::kNumber;
        return true;
    }
  }

  void formula_op(uint16_t row, uint16_t col, TOoxmlSheetLog::Formula f) {
    // The index is taken before the push, so it names the entry about to be added: with three
    // formulas stored, the op gets 3.
    op(TOoxmlSheetLog::kFormula, row, col).index = static_cast<uint32_t>(log_.formulas.size());
    log_.formulas.push_back(f);
  }

  bool store_formula(uint16_t row, uint16_t col) {
    TOoxmlSheetLog::Formula f;
    if (!stored_result(f)) return false;
    if (formula_kind_ == "shared" && formula_si_ >= 0) {
      auto it = shared_.find(formula_si_);
      if (!formula_.empty()) {
        // The first cell of the group writes the text; a later one that
        // writes it again starts the group afresh from itself.
        TShared& s = shared_[formula_si_];
        s.row = row;
        s.col = col;
        s.text = log_.Add(OoxmlFormulaToEngine(formula_));
        // Inserting into the map may have rehashed it and made the earlier iterator invalid, so it
        // is looked up again.
        it = shared_.find(formula_si_);
      }
      // Each cell of the group gets the same text with the position it was written for. If B1
      // holds A1*2, then B3 is logged with that text and origin row 0, column 1, and stands for
      // A3*2.
      if (it != shared_.end()) {
        f.shared = true;
        f.origin_row = static_cast<uint16_t>(it->second.row);
        f.origin_col = static_cast<uint16_t>(it->second.col);
        f.text = it->second.text;
      }
      // Else a group whose first cell is missing: the cell keeps its value.
      formula_op(row, col, f);
      return true;
    }
    // The engine evaluates a cell's formula for one value; an array formula
    // or a data table computes more than that, so the value the file stores
    // is what it shows, and the text is tried only where there is none.
    if ((formula_kind_ == "array" || formula_kind_ == "dataTable") &&
        f.result_kind != TXLSStoredResult::kNone) {
      // f.text is left empty, which marks a formula with the stored result alone.
      formula_op(row, col, f);
      return true;
    }
    // A data table without a stored value leaves nothing in the log; an array formula goes on to
    // have its text tried.
    if (formula_kind_ == "dataTable") return true;
    f.text = log_.Add(OoxmlFormulaToEngine(formula_));
    formula_op(row, col, f);
    return true;
  }

  void merge(std::string_view ref) {
    TOoxmlRange r;
    if (!ParseOoxmlRange(ref, r)) return;  // a merge it cannot place is not one
    // A merge that starts outside the grid is dropped, while one that starts inside and runs past
    // the edge is cut off there by the clamp.
    if (r.first.row > static_cast<uint32_t>(MaxRow) || r.first.col > static_cast<uint32_t>(MaxCol)) return;
    const auto clamp = [](uint32_t v, int32_t max) {
      return static_cast<uint16_t>(v > uint32_t(max) ? max : v);
    };
    // op() is not used here, because it would stamp the merge with xf_, the format of the last
    // cell read.
    TOoxmlSheetLog::Op& o = log_.ops.emplace_back();
    o.kind = TOoxmlSheetLog::kMerge;
    o.code = 0;
    o.xf = 0;
    o.row = clamp(r.first.row, MaxRow);
    o.col = clamp(r.first.col, MaxCol);
    o.last[0] = clamp(r.last.row, MaxRow);
    o.last[1] = clamp(r.last.col, MaxCol);
  }

  const TOoxmlSheetContext& context_;
  TOoxmlSheetLog& log_;
  TXmlParser* parser_ = nullptr;
  std::u16string scratch_;
  int skip_depth_ = 0;
  bool in_data_ = false;
  bool in_cell_ = false;
  bool in_phonetic_ = false;
  TCollect collect_ = TCollect::kNone;
  // All positions count from 0. The next_ ones are where a row or a cell without a reference goes.
  uint32_t row_ = 0, next_row_ = 0, next_col_ = 0;
  uint32_t cell_row_ = 0, cell_col_ = 0;
  char type_ = 'n';
  uint16_t xf_ = 0;
  bool has_formula_ = false;
  // Views into kind_copy_ and ref_copy_ once an <f> has been read.
  std::string_view formula_kind_, formula_ref_;
  std::string kind_copy_, ref_copy_;
  int64_t formula_si_ = -1;
  std::string value_, formula_, inline_;
  // Shared formulas by their si number, for this sheet only.
  std::unordered_map<int64_t, TShared> shared_;
};

}  // namespace

// Touches only the part and the log, never the target, so TSheetPool can run it on several
// threads, each with its own log. After a failure the log may hold the cells read so far;
// ReadOoxmlWorkbook replays it only on success.
bool ParseOoxmlSheet(const TXLSZipArchive& archive, const std::string& part,
                     const TOoxmlSheetContext& context, TOoxmlSheetLog& log, std::string& error) {
  const TXLSZipEntry* entry = archive.Find(part);
  if (entry == nullptr) {
    error = "the sheet part '" + part + "' is missing";
    return false;
  }
  TSheetReader reader(context, log);
  TXmlParser parser(reader, OoxmlNamespaces());
  reader.SetParser(&parser);
  if (parser.ParseEntry(archive, *entry)) return true;
  error = parser.Error();
  return false;
}

// Makes the target calls in the order of the log. It stops at the first bad string number, with
// the cells before it already handed over.
bool ReplayOoxmlSheet(const TOoxmlSheetLog& log, int sheet, IXLSReadTarget& target, uint32_t shared_count,
                      const std::vector<std::u16string>& shared_texts, std::string& error) {
  for (const TOoxmlSheetLog::Op& o : log.ops) {
    switch (o.kind) {
      case TOoxmlSheetLog::kNumber:
        target.SetNumber(sheet, o.row, o.col, o.xf, o.number);
        break;
      case TOoxmlSheetLog::kShared: {
        if (o.index >= shared_count) {
          error = "sheet " + std::to_string(sheet) + ", row " + std::to_string(o.row + 1) + ", column " +
                  std::to_string(o.col + 1) + ": shared string " + std::to_string(o.index) + " of " +
                  std::to_string(shared_count);
          return false;
        }
        // shared_texts grows only when the target declines a string, so it may be empty or shorter
        // than shared_count. The target then gets the number with an empty text.
        const std::u16string_view text = o.index < shared_texts.size()
                                             ? std::u16string_view(shared_texts[o.index])
                                             : std::u16string_view();
        target.SetSharedText(sheet, o.row, o.col, o.xf, o.index, text);
        break;
      }
      case TOoxmlSheetLog::kText:
        target.SetText(sheet, o.row, o.col, o.xf, log.Text(o.text));
        break;
      case TOoxmlSheetLog::kBoolean:
        target.SetBoolean(sheet, o.row, o.col, o.xf, o.code != 0);
        break;
      case TOoxmlSheetLog::kError:
        target.SetError(sheet, o.row, o.col, o.xf, o.code);
        break;
      case TOoxmlSheetLog::kBlank:
        target.SetBlank(sheet, o.row, o.col, o.xf);
        break;
      case TOoxmlSheetLog::kFormula: {
        const TOoxmlSheetLog::Formula& f = log.formulas[o.index];
        TXLSStoredResult result;
        result.kind = static_cast<TXLSStoredResult::Kind>(f.result_kind);
        result.number = f.result_number;
        result.code = f.result_code;
        // A view into log.texts, good only as long as the log is; ReadOoxmlWorkbook empties the
        // log once the sheet is replayed.
        result.text = log.Text(f.result_text);
        if (f.shared) {
          target.SetSharedFormulaText(sheet, o.row, o.col, o.xf, f.origin_row, f.origin_col, log.Text(f.text),
                                      result);
        } else {
          target.SetFormulaText(sheet, o.row, o.col, o.xf, log.Text(f.text), result);
        }
        break;
      }
      case TOoxmlSheetLog::kMerge:
        // Merge takes both rows and then both columns, unlike the op, which keeps the first corner
        // and then the last.
        target.Merge(sheet, o.row, o.last[0], o.col, o.last[1]);
        break;
    }
  }
  return true;
}

}  // namespace xls
