// The lookup and reference functions: VLOOKUP, HLOOKUP, LOOKUP and MATCH
// (sorted searches bisect, so a long column costs a few dozen reads), INDEX,
// CHOOSE, OFFSET and INDIRECT (which give references), ROW, COLUMN, ROWS,
// COLUMNS and ADDRESS.
#include <algorithm>
#include <string>

#include "xls/base/text.h"
#include "xls/base/variant.h"
#include "xls/base/xlslimits.h"
#include "xls/formula/functions_lookup.h"
#include "xls/formula/xlscalc.h"
#include "xls/formula/xlsfunc.h"
#include "xls/formula/xlsvalue.h"

namespace xls {
namespace {

constexpr int32_t kAny = 255;

// How many cells of a row (across) or column of `area` a search reads: up
// to the sheet's last used row or column, since every cell after it is
// empty. Searches then treat a column given as A1:A65536 (or running on into
// blank cells) as the list its cells hold, as spreadsheets do.
size_t searched_length(TXLSCallArgs& a, const TXLSArea& area, bool across) {
  const int32_t length = across ? area.Cols() : area.Rows();
  int32_t last_row = 0;
  int32_t last_col = 0;
  if (area.Sheets() != 1 || !a.Calculator().SheetExtent(area.Ref().sheet1, last_row, last_col)) {
    return static_cast<size_t>(length);
  }
  const int32_t used = across ? last_col - area.Ref().col1 + 1 : last_row - area.Ref().row1 + 1;
  return static_cast<size_t>(std::max(0, std::min(length, used)));
}

// One row or one column of an area, read on demand.
struct Line {
  const TXLSArea& area;
  int32_t fixed;  // the row (across) or column (down) read
  bool across;
  size_t size;

  size_t Size() const { return size; }
  Variant operator()(size_t i) const {
    const int32_t k = static_cast<int32_t>(i);
    return across ? area.Cell(fixed, k) : area.Cell(k, fixed);
  }
};

// The position of `key` in `line`: sorted ascending (1), exact (0) or
// sorted descending (-1).
size_t search(const Line& line, const Variant& key, int32_t how) {
  if (how == 0) return fn::SearchExact(line.Size(), fn::TExactKey(key), line);
  if (how > 0) return fn::SearchSorted(line.Size(), key, line);
  return fn::SearchSortedDescending(line.Size(), key, line);
}

// A found cell as a function's value: an empty cell is 0, as a formula
// that refers to it gives.
Variant found_value(Variant v) { return IsBlankValue(v) ? Variant::Integer(0) : v; }

// VLOOKUP and HLOOKUP: the key searched in the table's first column (row),
// the value taken from column (row) `index`.
Variant table_lookup(TXLSCallArgs& a, bool vertical) {
  const Variant key = a.Value(0);
  const TXLSArea table = a.Area(1);
  const int32_t index = a.Integer(2);
  const bool sorted = a.Missing(3) ? true : a.Boolean(3);
  if (a.Failed()) return a.Error();
  if (IsErrorValue(key)) return key;
  if (index < 1) return Variant::Error(ecValue);
  if (index > (vertical ? table.Cols() : table.Rows())) return Variant::Error(ecRef);
  const Line line{table, 0, !vertical, searched_length(a, table, !vertical)};
  const size_t at = search(line, key, sorted ? 1 : 0);
  if (a.Status() != 1) return Variant();
  if (at == fn::kNotFound) return Variant::Error(ecNA);
  const int32_t k = static_cast<int32_t>(at);
  return found_value(vertical ? table.Cell(k, index - 1) : table.Cell(index - 1, k));
}

Variant VLookup(TXLSCallArgs& a) { return table_lookup(a, true); }
Variant HLookup(TXLSCallArgs& a) { return table_lookup(a, false); }

// LOOKUP(key; vector[; result]): the vector form searches a row or a column
// and takes the same position of the result vector; the array form (two
// arguments) searches the first row of an area wider than tall, else its
// first column, and takes the last row or column.
Variant Lookup(TXLSCallArgs& a) {
  const Variant key = a.Value(0);
  const TXLSArea look = a.Area(1);
  if (a.Failed()) return a.Error();
  if (IsErrorValue(key)) return key;
  const bool across = look.Cols() > look.Rows();
  const Line line{look, 0, across, searched_length(a, look, across)};
  const size_t at = search(line, key, 1);
  if (a.Status() != 1) return Variant();
  if (at == fn::kNotFound) return Variant::Error(ecNA);
  const int32_t k = static_cast<int32_t>(at);
  if (a.Missing(2)) {
    return found_value(across ? look.Cell(look.Rows() - 1, k) : look.Cell(k, look.Cols() - 1));
  }
  const TXLSArea result = a.Area(2);
  if (a.Failed()) return a.Error();
  const bool result_across = result.Rows() == 1;
  if (k >= (result_across ? result.Cols() : result.Rows())) return Variant::Error(ecNA);
  return found_value(result_across ? result.Cell(0, k) : result.Cell(k, 0));
}

// MATCH(key; line[; type]): the 1-based position in a row or column.
Variant Match(TXLSCallArgs& a) {
  const Variant key = a.Value(0);
  const TXLSArea area = a.Area(1);
  const double type = a.Missing(2) ? 1 : a.Number(2);
  if (a.Failed()) return a.Error();
  if (IsErrorValue(key)) return key;
  if (area.Rows() != 1 && area.Cols() != 1) return Variant::Error(ecNA);
  const Line line{area, 0, area.Rows() == 1, searched_length(a, area, area.Rows() == 1)};
  const size_t at = search(line, key, type > 0 ? 1 : (type < 0 ? -1 : 0));
  if (a.Status() != 1) return Variant();
  if (at == fn::kNotFound) return Variant::Error(ecNA);
  return Variant::Double(static_cast<double>(at + 1));
}

// INDEX(reference; row[; column[; area]]): the cell (or, for a row or
// column of 0, the whole column or row) as a reference. A single row or
// column takes one index along itself.
Variant Index(TXLSCallArgs& a) {
  const TXLSArea area = a.Area(0);
  int32_t row = a.Missing(1) ? 0 : a.Integer(1);
  const bool has_col = a.Count() > 2 && !a.Missing(2);
  int32_t col = has_col ? a.Integer(2) : 0;
  const int32_t which = a.Count() > 3 && !a.Missing(3) ? a.Integer(3) : 1;
  if (a.Failed()) return a.Error();
  if (row < 0 || col < 0 || which < 1) return Variant::Error(ecValue);
  if (which > 1) return Variant::Error(ecRef);
  if (!has_col) {
    if (area.Rows() == 1 && area.Cols() > 1) {
      col = row;
      row = 1;
    } else if (area.Cols() == 1) {
      col = 1;
    }
  }
  if (row > area.Rows() || col > area.Cols()) return Variant::Error(ecRef);
  TXLSReference ref = area.Ref();
  if (row > 0) ref.row1 = ref.row2 = area.Ref().row1 + row - 1;
  if (col > 0) ref.col1 = ref.col2 = area.Ref().col1 + col - 1;
  return a.Reference(ref);
}

// CHOOSE(index; value1; ...): the argument chosen, a reference as a
// reference.
Variant Choose(TXLSCallArgs& a) {
  const int32_t index = a.Integer(0);
  if (a.Failed()) return a.Error();
  if (index < 1 || index >= a.Count()) return Variant::Error(ecValue);
  if (a.IsReference(index)) {
    const TXLSArea area = a.Area(index);
    if (a.Failed()) return a.Error();
    return a.Reference(area.Ref());
  }
  if (a.Missing(index)) return Variant::Integer(0);
  return a.Value(index);
}

// ROW and COLUMN of a reference's first cell, or of the calling cell.
template <bool Row>
Variant row_or_column(TXLSCallArgs& a) {
  if (a.Missing(0)) {
    const int32_t at = Row ? a.Row() : a.Col();
    if (at < 0) return Variant::Error(ecValue);
    return Variant::Integer(at + 1);
  }
  const TXLSArea area = a.Area(0);
  if (a.Failed()) return a.Error();
  return Variant::Integer((Row ? area.Ref().row1 : area.Ref().col1) + 1);
}

template <bool Rows>
Variant rows_or_columns(TXLSCallArgs& a) {
  if (!a.IsReference(0)) {
    const Variant v = a.Value(0);
    if (a.Failed()) return a.Error();
    return IsErrorValue(v) ? v : Variant::Integer(1);
  }
  const TXLSArea area = a.Area(0);
  if (a.Failed()) return a.Error();
  return Variant::Integer(Rows ? area.Rows() : area.Cols());
}

// OFFSET(reference; rows; columns[; height[; width]]).
Variant Offset(TXLSCallArgs& a) {
  a.SetVolatile();
  const TXLSArea base = a.Area(0);
  const int32_t rows = a.Integer(1);
  const int32_t cols = a.Integer(2);
  const int32_t height = a.Count() > 3 && !a.Missing(3) ? a.Integer(3) : base.Rows();
  const int32_t width = a.Count() > 4 && !a.Missing(4) ? a.Integer(4) : base.Cols();
  if (a.Failed()) return a.Error();
  if (height < 1 || width < 1) return Variant::Error(ecValue);
  TXLSReference ref = base.Ref();
  const int64_t row1 = int64_t{ref.row1} + rows;
  const int64_t col1 = int64_t{ref.col1} + cols;
  const int64_t row2 = row1 + height - 1;
  const int64_t col2 = col1 + width - 1;
  if (row1 < 0 || col1 < 0 || row2 > MaxRow || col2 > MaxCol) return Variant::Error(ecRef);
  ref.row1 = static_cast<int32_t>(row1);
  ref.col1 = static_cast<int32_t>(col1);
  ref.row2 = static_cast<int32_t>(row2);
  ref.col2 = static_cast<int32_t>(col2);
  return a.Reference(ref);
}

// The column letters of a 1-based column: A..Z, AA..
std::u16string column_letters(int64_t col) {
  std::u16string out;
  while (col > 0) {
    const int64_t digit = (col - 1) % 26;
    out.insert(out.begin(), static_cast<char16_t>(u'A' + digit));
    col = (col - 1) / 26;
  }
  return out;
}

// One corner of an R1C1 reference ("R3C5", "R[-1]C[2]", "RC") relative to
// the calling cell, as A1 text. False when the text is not one.
bool r1c1_corner(std::u16string_view text, int32_t row0, int32_t col0, std::u16string& out) {
  size_t i = 0;
  int64_t parts[2] = {0, 0};
  bool relative[2] = {false, false};
  for (int part = 0; part < 2; ++part) {
    const char16_t letter = part == 0 ? u'R' : u'C';
    if (i >= text.size() || LetterUpper(text[i]) != letter) return false;
    ++i;
    const bool bracket = i < text.size() && text[i] == u'[';
    if (bracket) ++i;
    bool negative = false;
    if (bracket && i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t n = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && n < 1000000) {
      n = n * 10 + (text[i++] - u'0');
      digits = true;
    }
    if (bracket) {
      if (i >= text.size() || text[i] != u']') return false;
      ++i;
    }
    relative[part] = bracket || !digits;
    parts[part] = negative ? -n : n;
    if (!bracket && digits && n < 1) return false;
  }
  if (i != text.size()) return false;
  const int64_t row = relative[0] ? row0 + 1 + parts[0] : parts[0];
  const int64_t col = relative[1] ? col0 + 1 + parts[1] : parts[1];
  if (row < 1 || row > MaxRow + 1 || col < 1 || col > MaxCol + 1) return false;
  out = column_letters(col) + IntToWide(row);
  return true;
}

// An R1C1 reference text ("R3C5", "Sheet2!R1C1:R2C2") as A1 text.
bool r1c1_to_a1(std::u16string_view text, int32_t row0, int32_t col0, std::u16string& out) {
  const size_t bang = text.rfind(u'!');
  std::u16string a1 = bang == std::u16string_view::npos ? u"" : std::u16string(text.substr(0, bang + 1));
  const std::u16string_view cells = bang == std::u16string_view::npos ? text : text.substr(bang + 1);
  const size_t colon = cells.find(u':');
  std::u16string corner;
  if (!r1c1_corner(cells.substr(0, colon), row0, col0, corner)) return false;
  a1 += corner;
  if (colon != std::u16string_view::npos) {
    if (!r1c1_corner(cells.substr(colon + 1), row0, col0, corner)) return false;
    a1 += u":" + corner;
  }
  out = a1;
  return true;
}

// INDIRECT(text[; a1]): the reference a text names, "B2", "Sheet2!A1:C3",
// "'My sheet'!$A$1", or in R1C1 form when `a1` is FALSE.
Variant Indirect(TXLSCallArgs& a) {
  a.SetVolatile();
  std::u16string text = a.Text(0);
  const bool a1 = a.Count() < 2 || a.Missing(1) ? true : a.Boolean(1);
  if (a.Failed()) return a.Error();
  if (!a1 && !r1c1_to_a1(text, std::max(0, a.Row()), std::max(0, a.Col()), text))
    return Variant::Error(ecRef);
  TXLSReference ref;
  if (text.empty() || !a.Calculator().ReferenceOfText(text, a.Sheet(), ref)) return Variant::Error(ecRef);
  return a.Reference(ref);
}

// The name reads as a cell address (letters then digits, "AB12"), which a
// reference must quote.
bool looks_like_cell(std::u16string_view name) {
  size_t i = 0;
  while (i < name.size() && ((name[i] >= u'A' && name[i] <= u'Z') || (name[i] >= u'a' && name[i] <= u'z')))
    ++i;
  if (i == 0 || i > 3 || i == name.size()) return false;
  for (; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return false;
  }
  return true;
}

// A sheet name as a reference writes it: in quotes (doubled inside) unless
// it is letters, digits and "_" not starting with a digit nor reading as a
// cell address.
std::u16string sheet_prefix(std::u16string_view name) {
  bool plain = !name.empty() && !(name[0] >= u'0' && name[0] <= u'9') && !looks_like_cell(name);
  for (char16_t c : name) {
    const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                    c == u'_' || c == u'.' || c > 0x7F;
    if (!ok) plain = false;
  }
  if (plain) return std::u16string(name) + u"!";
  std::u16string out = u"'";
  for (char16_t c : name) {
    out.push_back(c);
    if (c == u'\'') out.push_back(c);
  }
  return out + u"'!";
}

// ADDRESS(row; column[; absolute[; a1[; sheet]]]): absolute 1 $A$1, 2 A$1,
// 3 $A1, 4 A1.
Variant Address(TXLSCallArgs& a) {
  const double row = a.Number(0);
  const double col = a.Number(1);
  const int32_t mode = a.Count() > 2 && !a.Missing(2) ? a.Integer(2) : 1;
  const bool a1 = a.Count() > 3 && !a.Missing(3) ? a.Boolean(3) : true;
  const std::u16string sheet = a.Count() > 4 && !a.Missing(4) ? a.Text(4) : std::u16string();
  if (a.Failed()) return a.Error();
  if (!(row >= 1) || !(col >= 1) || row > 1048576 || col > 16384 || mode < 1 || mode > 4) {
    return Variant::Error(ecValue);
  }
  const int64_t r = static_cast<int64_t>(row);
  const int64_t c = static_cast<int64_t>(col);
  const bool abs_row = mode == 1 || mode == 2;
  const bool abs_col = mode == 1 || mode == 3;
  std::u16string out = a.Count() > 4 && !a.Missing(4) ? sheet_prefix(sheet) : u"";
  if (a1) {
    out += (abs_col ? u"$" : u"") + column_letters(c) + (abs_row ? u"$" : u"") + IntToWide(r);
  } else {
    out += abs_row ? u"R" + IntToWide(r) : u"R[" + IntToWide(r) + u"]";
    out += abs_col ? u"C" + IntToWide(c) : u"C[" + IntToWide(c) + u"]";
  }
  return Variant::Wide(out);
}

// clang-format off
constexpr TXLSFunctionDef kLookup[] = {
    {   8, row_or_column<true>,       0, 1,    ffNone},
    {   9, row_or_column<false>,      0, 1,    ffNone},
    {  28, Lookup,                    2, 3,    ffNone},
    {  29, Index,                     2, 4,    ffNone},
    {  64, Match,                     2, 3,    ffNone},
    {  76, rows_or_columns<true>,     1, 1,    ffNone},
    {  77, rows_or_columns<false>,    1, 1,    ffNone},
    {  78, Offset,                    3, 5,    ffVolatile},
    { 100, Choose,                    2, kAny, ffNone},
    { 101, HLookup,                   3, 4,    ffNone},
    { 102, VLookup,                   3, 4,    ffNone},
    { 148, Indirect,                  1, 2,    ffVolatile},
    { 219, Address,                   2, 5,    ffNone},
};
// clang-format on

}  // namespace

void RegisterLookupFunctions(TXLSFunctionTable& table) { table.Add(kLookup, std::size(kLookup)); }

}  // namespace xls
