// The cell styles of an OpenDocument spreadsheet, as the model's formats:
// a number-format code in the spreadsheet format-code language and a
// horizontal alignment.
//
// A document describes a number format as a data style, a list of
// elements (`<number:number number:decimal-places="2" .../>`, `<number:day/>`,
// `<number:text>-</number:text>`...) with `style:map` conditions that send
// other values to other data styles. A cell style names its data style and
// its parent style, and its paragraph properties give the alignment. The
// styles come in three places: the named styles of styles.xml, and the
// automatic styles of styles.xml and of content.xml, whose names may repeat
// between the two parts; a cell's style is looked up among the automatic
// styles of the part it is in, then among the named ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xls/read/xf_key.h"
#include "xls/read/xml_stream.h"

namespace xls {

// The namespaces the OpenDocument reader knows, by the numbers it gives
// them in the XML parser.
enum TOdfNamespace : int {
  onOffice = 1,
  onTable,
  onText,
  onStyle,
  onNumber,
  onFo,
  onCalcext,
  onLoext,
};
std::vector<std::pair<std::string, int>> OdfNamespaces();

struct TOdsCellFormat {
  std::u16string code = u"General";
  TXLSHorizontalCode horizontal = hcGeneral;
  // A boolean data style: numbers in such a cell are truth values.
  bool boolean = false;
};

class TOdsStyles {
 public:
  TOdsStyles();
  ~TOdsStyles();
  TOdsStyles(const TOdsStyles&) = delete;
  TOdsStyles& operator=(const TOdsStyles&) = delete;

  // The elements of office:styles, office:automatic-styles and the data
  // styles in them, as the reader meets them: `common` for office:styles.
  void Start(const TXmlName& name, const TXmlAttributes& attributes, bool common);
  void End(const TXmlName& name);
  void Text(std::string_view text);
  // The automatic styles of the part read so far are done with: the next
  // part's have names of their own.
  void ForgetAutomatic();

  // The names of every cell style read (named and automatic).
  std::vector<std::string> CellStyleNames() const;

  // The format of the cell style `name` (empty: the default cell style);
  // a name no style has reads as the default one.
  const TOdsCellFormat& Format(std::string_view name);

  // The format code of data style `name` with its conditions, as a cell
  // style of the automatic styles (or not) would find it; "General" for a
  // name without one.
  std::u16string Code(std::string_view name, bool from_common, bool* boolean = nullptr) const;

 private:
  struct TDataStyle {
    std::u16string section;                                 // this style's own section of the code
    std::vector<std::pair<std::string, std::string>> maps;  // condition, style name
    bool boolean = false;
    bool has_content = false;  // a text-style's "@"
  };
  struct TCellStyle {
    std::string parent;
    std::string data_style;
    bool data_style_common = false;  // where it was defined (for the lookup)
    int horizontal = -1;             // a TXLSHorizontalCode; -1: not set here (inherited)
    bool by_value_type = false;      // aligned by the value's type, whatever text-align says
  };
  struct TBuilder;  // the data style being read

  const TDataStyle* data_style(std::string_view name, bool from_common) const;
  const TCellStyle* cell_style(std::string_view name, bool automatic_first) const;
  TOdsCellFormat resolve(std::string_view name) const;

  std::unordered_map<std::string, TDataStyle> common_data_, automatic_data_;
  std::unordered_map<std::string, TCellStyle> common_cells_, automatic_cells_;
  TCellStyle default_cell_;
  std::unordered_map<std::string, TOdsCellFormat> resolved_;

  // What is being read.
  std::unique_ptr<TBuilder> builder_;
  TCellStyle* cell_ = nullptr;  // the table-cell style:style open now
};

// The code's own text for a literal: single characters the format-code
// language shows as themselves stay bare, everything else is quoted.
void AppendFormatLiteral(std::u16string_view text, std::u16string& code);

}  // namespace xls
