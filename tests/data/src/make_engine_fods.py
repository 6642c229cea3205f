#!/usr/bin/env python3
"""Writes engine-rules.fods: one sheet of formulas whose results show the
spreadsheet's rules of calculation (remainders, dates in totals, texts and
truth values given directly, comparisons, single values out of areas,
texts of every script), for LibreOffice to save as .xls (see
make_books.sh). Column A and B hold the data, column D one formula per row,
so that each formula stands in a row of its own."""
import sys
from xml.sax.saxutils import escape, quoteattr

# Row by row: (A, B, D). A value is a number, a text, ("date", iso), or
# ("time", "PT22H30M00S"); D is the formula, written as LibreOffice reads it.
ROWS = [
    (5, "abc", "=MOD(-7;3)"),
    (7.5, None, "=MOD([.A2];2)"),
    (("time", "PT22H30M00S"), ("time", "PT01H30M00S"), "=MOD([.B3]-[.A3];1)"),
    (("date", "2024-01-05"), ("date", "2024-01-10"), "=COUNT([.A4:.B4])"),
    (None, None, "=MAX([.A4:.B4])-MIN([.A4:.B4])"),
    (None, None, "=SUM(1;TRUE())"),
    (None, None, "=COUNT(1;\"2\";\"x\")"),
    (None, None, "=[.Z1]=0"),
    (None, None, "=[.Z1]=\"\""),
    (None, None, "=\"abc\"=\"ABC\""),
    (None, None, "=\"1\">9"),
    (None, None, "=NOT(\"x\")"),
    (21, None, "=[.A1:.A20]*2"),
    (None, None, "=[.A1:.B3]"),
    (None, "Výsledek", "=[.B15]&\" bodů\""),
    (None, None, "=\"ПОБЕДА\""),
    (None, None, "=UPPER(\"Münster\")"),
    (None, None, "=LOWER(\"ПОБЕДА\")"),
    (None, None, "=[.Z1]"),
    (None, None, "=AVERAGE([.Z1:.Z3])"),
    (None, None, "=IF([.A1]>9;1)"),
    (None, None, "=SIGN([.A4])"),
    (None, None, "=\"50%\"+0"),
    (None, None, "=COUNT([.A1];[.B1];1/0)"),
    (None, None, "=AND([.B1:.B2])"),
    (None, None, "=OR([.A1];[.B1])"),
    (None, None, "=[.Z1]<1"),
    (None, None, "=\"ż\"=\"Ż\""),
    (None, None, "=[.B1]<\"ABD\""),
    (None, None, "=IF(\"x\";1;2)"),
    (None, None, "=\"Ж\"&1.5"),
    (None, None, "=UPPER([.B15])&\"!\""),
]

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <number:date-style style:name="Ndate"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
  <number:time-style style:name="Ntime"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:time-style>
  <style:style style:name="ce_date" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Ndate"/>
  <style:style style:name="ce_time" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Ntime"/>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
 <table:calculation-settings table:case-sensitive="false"/>
 <table:table table:name="Rules">
 <table:table-column table:number-columns-repeated="4"/>
"""

TAIL = """ </table:table>
 </office:spreadsheet></office:body></office:document>
"""


def value_xml(v):
    if v is None:
        return "<table:table-cell/>"
    if isinstance(v, tuple) and v[0] == "date":
        return f'<table:table-cell table:style-name="ce_date" office:value-type="date" office:date-value="{v[1]}"/>'
    if isinstance(v, tuple) and v[0] == "time":
        return f'<table:table-cell table:style-name="ce_time" office:value-type="time" office:time-value="{v[1]}"/>'
    if isinstance(v, (int, float)):
        return f'<table:table-cell office:value-type="float" office:value="{v!r}"/>'
    return f'<table:table-cell office:value-type="string"><text:p>{escape(v)}</text:p></table:table-cell>'


def write(path):
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEAD)
        for a, b, d in ROWS:
            f.write("  <table:table-row>" + value_xml(a) + value_xml(b) + "<table:table-cell/>"
                    + f"<table:table-cell table:formula={quoteattr('of:' + d)}/></table:table-row>\n")
        f.write(TAIL)


if __name__ == "__main__":
    write(f"{sys.argv[1] if len(sys.argv) > 1 else '.'}/engine-rules.fods")
