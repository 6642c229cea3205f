// Document formulas into the engine's text. The left column is what
// LibreOffice writes for the formula on the right (saved from .xls files).
#include "xls/read/odf/odf_formula.h"

#include <gtest/gtest.h>

#include <string>

namespace xls {
namespace {

struct Case {
  const char16_t* document;
  const char16_t* engine;  // nullptr: no engine text
};

constexpr Case kCases[] = {
    // references on the same sheet, relative and absolute, cells and areas
    {u"of:=[.A1]+SUM([.B1:.B3])", u"A1+SUM(B1:B3)"},
    {u"of:=[.$A$1]+[.A1]", u"$A$1+A1"},
    {u"of:=SUM([.A$1:.A6])", u"SUM(A$1:A6)"},
    {u"of:=RANK([.c4];[.C$4:.C$6])", u"RANK(C4;C$4:C$6)"},
    // other sheets: "$" before the sheet is dropped, names that need quotes get them
    {u"of:=VLOOKUP([.A1];[$Other.$C$1:.$D$6];2;0)", u"VLOOKUP(A1;Other!$C$1:$D$6;2;0)"},
    {u"of:=[Sheet2.B2]*2", u"Sheet2!B2*2"},
    {u"of:=['My sheet'.A1]", u"'My sheet'!A1"},
    {u"of:=[$'It''s'.A1]", u"'It''s'!A1"},
    {u"of:=[$'2024'.B1]", u"'2024'!B1"},
    {u"of:=SUM([$Jan.A1:$Mar.B2])", u"SUM(Jan:Mar!A1:B2)"},
    {u"of:=SUM([$Jan.A1:$Jan.B2])", u"SUM(Jan!A1:B2)"},
    // strings are kept whole, brackets and quotes inside included
    {u"of:=\"n\"&[.A1]", u"\"n\"&A1"},
    {u"of:=\"[.A1] \"\"x\"\"\"", u"\"[.A1] \"\"x\"\"\""},
    {u"of:=UPPER(\"M\u00fcnster\")", u"UPPER(\"M\u00fcnster\")"},
    // numbers with an exponent are written out; constants are functions
    {u"of:=1.5E3+2e-2", u"1500+0.02"},
    {u"of:=TRUE()", u"TRUE()"},
    {u"of:=IF(true;1;2)", u"IF(TRUE();1;2)"},
    {u"of:=-([.A1])%", u"-(A1)%"},
    // names the documents give to the engine's functions
    {u"of:=COM.MICROSOFT.CEILING([.A1];1)", u"CEILING(A1;1)"},
    {u"of:=LEGACY.NORMSDIST(1)", u"NORMSDIST(1)"},
    {u"of:=ERROR.TYPE([.A1])", u"ERROR.TYPE(A1)"},
    // the older prefix, none, and the other program's syntax
    {u"oooc:=SUM([.A1:.A2])", u"SUM(A1:A2)"},
    {u"=[.A1]", u"A1"},
    {u"msoxl:=SUM(A1,Sheet2!B2,\"a,b\")", u"SUM(A1;Sheet2!B2;\"a,b\")"},
    // nothing the engine could take
    {u"of:=", nullptr},
    {u"of:=\"open", nullptr},
    {u"of:=[.A1", nullptr},
    {u"of:=[.#REF!]", nullptr},
    {u"of:=['file:///tmp/x.ods'#$Sheet1.A1]", nullptr},
    {u"of:=SUM([.A1]~[.B1])", nullptr},
    {u"of:=[.A1:.B2]![.B1:.C3]", nullptr},
};

TEST(OdfFormula, TranslatesToTheEngineText) {
  for (const Case& c : kCases) {
    std::u16string out;
    const bool ok = TranslateOpenFormula(c.document, out);
    const std::u16string document(c.document);
    SCOPED_TRACE(std::string(document.begin(), document.end()));
    if (c.engine == nullptr) {
      EXPECT_FALSE(ok);
    } else {
      ASSERT_TRUE(ok);
      EXPECT_EQ(out, std::u16string(c.engine));
    }
  }
}

}  // namespace
}  // namespace xls
