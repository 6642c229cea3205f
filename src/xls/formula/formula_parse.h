// The formula text parser: formula text such as SUM(A1:A3)*2 into the same
// expression tree that the token decoder builds from a file.
//
// Two stages: TXLSLexer cuts the text into tokens kept in a TXLSTokens list,
// and TXLSSyntax builds the tree from the list by recursive descent.
// TXLSFormula::ParseText runs both. The syntax is this system's own: ";"
// separates function arguments, "." is the decimal point whatever the
// locale, and a quoted sheet name or span of sheets comes before "!"
// ('Jan':'Mar'!B2).
//
// Failures are reported only as the absence of a tree. A tree nested deeper
// than kMaxFormulaDepth is refused as it is built, so no text (not even
// 60,000 nested parentheses) can run the parser or a later walk of the tree
// out of stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xls/formula/formula.h"

namespace xls {

class TXLSExternSheet;
class TXLSNames;

enum TokenType : int32_t {
  ttEnd = -1,             // the cursor is past the last token
  ttIdentifier = 1,       // a function name, or a reference without "$", ":" or "!"
  ttNumber = 2,           // digits and points as written
  ttString = 3,           // the content, each doubled quote turned into one
  ttOpen = 4,             // (
  ttClose = 5,            // )
  ttSemicolon = 6,        // ;
  ttPlus = 7,             // +
  ttMinus = 8,            // -
  ttMultiply = 9,         // *
  ttDivide = 10,          // /
  ttReference = 11,       // a reference containing "$" or ":"
  ttConcat = 12,          // &
  ttEqual = 13,           // =
  ttNotEqual = 14,        // <>
  ttGreater = 15,         // >
  ttLess = 16,            // <
  ttGreaterEqual = 17,    // >=
  ttLessEqual = 18,       // <=
  ttPower = 19,           // ^
  ttPercent = 20,         // %
  ttSheetReference = 21,  // sheet part, "!", reference; quotes removed
};

struct TXLSToken {
  int32_t Type = ttEnd;
  std::u16string Text;
};

// The tokens in text order, with a cursor.
class TXLSTokens {
 public:
  void Add(int32_t type, std::u16string text);
  int32_t Count() const { return static_cast<int32_t>(tokens_.size()); }
  const TXLSToken& At(int32_t i) const { return tokens_[static_cast<size_t>(i)]; }

  // The token under the cursor; its type is ttEnd past the last token.
  int32_t CurrentType() const { return TypeAt(cursor_); }
  const std::u16string& CurrentText() const;
  // The type of the token after the current one (ttEnd when none).
  int32_t NextType() const { return TypeAt(cursor_ + 1); }
  void Next() {
    if (cursor_ < tokens_.size()) ++cursor_;
  }
  void Prior() {
    if (cursor_ > 0) --cursor_;
  }
  void First() { cursor_ = 0; }

 private:
  int32_t TypeAt(size_t i) const { return i < tokens_.size() ? tokens_[i].Type : ttEnd; }

  std::vector<TXLSToken> tokens_;
  size_t cursor_ = 0;
};

// Cuts formula text into tokens. The syntax is ASCII; strings and quoted
// sheet names may hold any characters.
class TXLSLexer {
 public:
  explicit TXLSLexer(std::u16string_view text) : text_(text) {}

  // Runs over the whole text; false when a character cannot start a token
  // or a string or quoted sheet name is not closed.
  bool Run();
  TXLSTokens& Tokens() { return tokens_; }

 private:
  void emit(int32_t type);

  std::u16string_view text_;
  std::u16string collected_;
  static constexpr char kDecimal = '.';
  TXLSTokens tokens_;
};

// Builds a tree from a token list by recursive descent.
class TXLSSyntax {
 public:
  // `tokens`, `functions` and `extern_sheets` must outlive the builder;
  // none is owned. A null `extern_sheets` makes every sheet reference fail.
  // With `names`, a word that is no cell and names a defined name of the
  // workbook stands for that name.
  TXLSSyntax(TXLSTokens& tokens, const THashFunc& functions, TXLSExternSheet* extern_sheets,
             const TXLSNames* names = nullptr)
      : tokens_(tokens), functions_(functions), extern_sheets_(extern_sheets), names_(names) {}

  // Parses the whole token list; false on any failure (including tokens
  // left over, an empty list, or a tree deeper than kMaxFormulaDepth).
  bool Run();
  // The tree built by a successful Run, handed to the caller.
  std::unique_ptr<TXLSSyntaxItem> TakeTree() { return std::move(tree_); }

 private:
  // A subtree and its depth in nodes.
  struct Sub {
    std::unique_ptr<TXLSSyntaxItem> node;
    int32_t depth = 0;
  };
  class Nesting;

  bool comparison(Sub& out);
  bool additive(Sub& out);
  bool multiplicative(Sub& out);
  bool power(Sub& out);
  bool percent(Sub& out);
  bool primary(Sub& out);
  bool function_call(Sub& out);
  bool truth_constant(Sub& out);
  bool reference(std::u16string_view text, Sub& out);

  static bool join(int32_t kind, Sub& left, Sub right);
  static bool wrap(int32_t kind, Sub& inner);

  TXLSTokens& tokens_;
  const THashFunc& functions_;
  TXLSExternSheet* extern_sheets_;
  const TXLSNames* names_;
  std::unique_ptr<TXLSSyntaxItem> tree_;
  int32_t nesting_ = 0;  // recursive descents on the stack
};

// A cell address text ("B2", "$A$1"; letters in either case) as a 0-based
// row and column with their absolute flags; false when it is not one. Row
// 65536 and column IV are not accepted.
bool ParseCellText(std::string_view text, int32_t& row, bool& row_absolute, int32_t& col, bool& col_absolute);

}  // namespace xls
