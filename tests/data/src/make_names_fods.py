#!/usr/bin/env python3
"""Writes engine-names.fods, for LibreOffice to save as .xls (see
make_books.sh): SUM inside expressions (a share of a total filled down),
defined names of every kind (a cell, an area, a constant, a text, a
formula, a workbook-wide name and a sheet's own name of the same name, a
print area) used in formulas, and the newer functions that .xls files call
through an external name (IFERROR, EDATE, EOMONTH, NETWORKDAYS, WORKDAY,
COUNTIFS, SUMIFS, AVERAGEIF).

Sheet "Shares": C5:C12 values, D5:D12 =C5/SUM(C$5:C$12) and a few more
sums inside expressions, one over a range that ends where INDEX says. Sheet "Names": column B the formulas that use the
names, one a row. Sheet "Calls": column B the external-name calls."""
import sys
from xml.sax.saxutils import escape, quoteattr

SHARES = [3, 5, 2, 10, 0, 4, 1, 5]  # C5:C12, total 30

# (B formula as LibreOffice reads it); A holds a label.
NAMES = [
    "=Rate*4",
    "=SUM(Prices)",
    "=TopCell+1",
    "=Total",
    "=Greeting&\"!\"",
    "=Level",           # the sheet's own Level (7), not the workbook's (100)
    "=AVERAGE(Prices)",
    "=MAX(Prices)-MIN(Prices)",
    "=Twice",           # a name standing for a formula of another name
    "=Rate*Total",
]
OTHER = ["=Level"]      # on sheet Calls: the workbook-wide Level

CALLS = [
    "=IFERROR(1/0;\"none\")",
    "=IFERROR(5;0)",
    "=IFERROR([.A1];-1)",
    "=EDATE(DATE(2024;1;31);1)",
    "=EOMONTH(DATE(2024;1;15);1)",
    "=NETWORKDAYS(DATE(2024;1;1);DATE(2024;1;31))",
    "=WORKDAY(DATE(2024;1;5);3)",
    "=COUNTIFS([$Shares.C5:.C12];\">2\")",
    "=SUMIFS([$Shares.C5:.C12];[$Shares.C5:.C12];\">2\")",
    "=AVERAGEIF([$Shares.C5:.C12];\">2\")",
]

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet>
"""

TAIL = """ <table:named-expressions>
  <table:named-range table:name="Prices" table:base-cell-address="$Shares.$A$1" table:cell-range-address="$Shares.$C$5:.$C$12"/>
  <table:named-range table:name="TopCell" table:base-cell-address="$Shares.$A$1" table:cell-range-address="$Shares.$C$5"/>
  <table:named-expression table:name="Rate" table:base-cell-address="$Shares.$A$1" table:expression="of:=0.25"/>
  <table:named-expression table:name="Greeting" table:base-cell-address="$Shares.$A$1" table:expression="of:=&quot;hi&quot;"/>
  <table:named-expression table:name="Total" table:base-cell-address="$Shares.$A$1" table:expression="of:=SUM([$Shares.$C$5:.$C$12])"/>
  <table:named-expression table:name="Twice" table:base-cell-address="$Shares.$A$1" table:expression="of:=Total*2"/>
  <table:named-expression table:name="Level" table:base-cell-address="$Shares.$A$1" table:expression="of:=100"/>
 </table:named-expressions>
 </office:spreadsheet></office:body></office:document>
"""


def cell(v):
    if v is None:
        return "<table:table-cell/>"
    if isinstance(v, str) and v.startswith("="):
        return f"<table:table-cell table:formula={quoteattr('of:' + v)}/>"
    if isinstance(v, (int, float)):
        return f'<table:table-cell office:value-type="float" office:value="{v}"/>'
    return f'<table:table-cell office:value-type="string"><text:p>{escape(v)}</text:p></table:table-cell>'


def row(cells):
    return "<table:table-row>" + "".join(cell(c) for c in cells) + "</table:table-row>\n"


def main(out_dir):
    parts = [HEAD]
    parts.append('<table:table table:name="Shares">\n')
    for r in range(1, 5):
        parts.append(row(["Shares" if r == 1 else None]))
    for i, v in enumerate(SHARES):
        r = 5 + i
        parts.append(row([None, None, v, f"=[.C{r}]/SUM([.C$5:.C$12])",
                          f"=ROUND(100*[.C{r}]/SUM([.C$5:.C$12]);1)&\"%\""]))
    parts.append(row([None, None, "=SUM([.C5:.C12])", "=SUM([.D5:.D12])", "=1+SUM([.C5:.C6])*2",
                      "=SUM([.C5]:INDEX([.C5:.C12];3))"]))
    parts.append("</table:table>\n")
    parts.append('<table:table table:name="Names" table:print-ranges="$Names.$A$1:.$B$10">\n')
    parts.append(' <table:named-expressions>\n'
                 '  <table:named-expression table:name="Level" table:base-cell-address="$Names.$A$1" table:expression="of:=7"/>\n'
                 ' </table:named-expressions>\n')
    for f in NAMES:
        parts.append(row([f[1:], f]))
    parts.append("</table:table>\n")
    parts.append('<table:table table:name="Calls">\n')
    for i, f in enumerate(CALLS + OTHER):
        parts.append(row(["=1/0" if i == 0 else f[1:], f]))
    parts.append("</table:table>\n")
    parts.append(TAIL)
    with open(f"{out_dir}/engine-names.fods", "w", encoding="utf-8") as fh:
        fh.write("".join(parts))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
