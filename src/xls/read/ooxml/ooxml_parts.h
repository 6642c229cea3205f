// What the parts of an Open XML workbook share while it is read: the
// namespaces, and a worksheet parsed apart from the target.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xls {

class IXLSReadTarget;
class TXLSZipArchive;

// Namespace numbers for the XML parser: the Transitional and the Strict
// URIs of each namespace share one.
enum TOoxmlNamespace : int {
  onMain = 1,           // spreadsheetml
  onRelationships = 2,  // r:id and the like
  onPackageRels = 3,    // .rels parts
  onCompatibility = 4,  // mc:AlternateContent
};
const std::vector<std::pair<std::string, int>>& OoxmlNamespaces();

// What a worksheet part says, cell by cell, kept compactly until it is
// handed to the target: sheets are parsed on threads of their own, while
// the target (the model) is filled on the reader's thread, in sheet order.
struct TOoxmlSheetLog {
  enum Kind : uint8_t { kNumber, kText, kShared, kBoolean, kError, kBlank, kFormula, kMerge };
  struct Span {
    uint32_t offset, length;  // in `texts`
  };
  struct Op {
    Kind kind;
    uint8_t code;  // kBoolean, kError
    uint16_t xf;
    uint16_t row, col;
    union {
      double number;     // kNumber
      uint32_t index;    // kShared: string number; kFormula: in `formulas`
      Span text;         // kText
      uint16_t last[2];  // kMerge: last row, last column
    };
  };
  struct Formula {
    bool shared = false;  // written for the origin cell and moved here
    uint16_t origin_row = 0, origin_col = 0;
    Span text{0, 0};          // the engine's text; empty: the stored result alone
    uint8_t result_kind = 0;  // TXLSStoredResult::Kind
    uint8_t result_code = 0;
    double result_number = 0;
    Span result_text{0, 0};
  };
  std::vector<Op> ops;
  std::vector<Formula> formulas;
  std::u16string texts;
  uint64_t cells_beyond = 0;

  Span Add(std::u16string_view text) {
    Span s{static_cast<uint32_t>(texts.size()), static_cast<uint32_t>(text.size())};
    texts.append(text);
    return s;
  }
  std::u16string_view Text(Span s) const { return std::u16string_view(texts).substr(s.offset, s.length); }
};

// What parsing a sheet needs of the workbook-level parts.
struct TOoxmlSheetContext {
  bool date1904 = false;
  uint32_t xf_count = 0;                      // cellXfs read; cell s= indexes below it are known
  const std::atomic<bool>* cancel = nullptr;  // set: stop at the next row
};

// Parses one worksheet part of `archive` into `log`; false with `error`
// (part, line, column, reason) when it is missing or damaged.
bool ParseOoxmlSheet(const TXLSZipArchive& archive, const std::string& part,
                     const TOoxmlSheetContext& context, TOoxmlSheetLog& log, std::string& error);

// Hands a parsed sheet to sheet `sheet` (1-based) of `target`. The shared
// strings are known by then: `shared_count` of them, their texts in
// `shared_texts` where the target does not keep them. False with `error`
// when a cell names a string there is none of.
bool ReplayOoxmlSheet(const TOoxmlSheetLog& log, int sheet, IXLSReadTarget& target, uint32_t shared_count,
                      const std::vector<std::u16string>& shared_texts, std::string& error);

}  // namespace xls
