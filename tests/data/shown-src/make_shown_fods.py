#!/usr/bin/env python3
"""Writes the board workbooks of cell number formats as flat ODS, for
LibreOffice to save as .xls (see make_shown_books.sh): sheets in the display
layout (D1..D3, lines from row 4) whose cells carry the formats operators
use on a board. A cell is a number, a text, "=formula", or a tuple
(style, value) where style names a data style below; value may be
("date", "2026-12-21T09:00:00") or ("time", "PT09H00M00S")."""
import sys
from xml.sax.saxutils import escape

# Data styles, each with the cell style of the same name ("ce_" + name).
# Number styles hold <number:number> and its kin; see ODF 1.2 part 1, 16.27.
NUM = 'number:decimal-places="{d}" number:min-decimal-places="{d}" number:min-integer-digits="1"'
DATA_STYLES = {
    "hhmm": '<number:time-style style:name="hhmm"><number:hours number:style="long"/><number:text>:</number:text>'
            '<number:minutes number:style="long"/></number:time-style>',
    "mmss0": '<number:time-style style:name="mmss0"><number:minutes number:style="long"/><number:text>:</number:text>'
             '<number:seconds number:style="long" number:decimal-places="1"/></number:time-style>',
    "mss0": '<number:time-style style:name="mss0"><number:minutes/><number:text>:</number:text>'
            '<number:seconds number:style="long" number:decimal-places="1"/></number:time-style>',
    "hmmss": '<number:time-style style:name="hmmss" number:truncate-on-overflow="false"><number:hours/>'
             '<number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text>'
             '<number:seconds number:style="long"/></number:time-style>',
    "hmmampm": '<number:time-style style:name="hmmampm"><number:hours/><number:text>:</number:text>'
               '<number:minutes number:style="long"/><number:text> </number:text><number:am-pm/></number:time-style>',
    "pct0": f'<number:percentage-style style:name="pct0"><number:number {NUM.format(d=0)}/>'
            '<number:text>%</number:text></number:percentage-style>',
    "pct1": f'<number:percentage-style style:name="pct1"><number:number {NUM.format(d=1)}/>'
            '<number:text>%</number:text></number:percentage-style>',
    "fix2": f'<number:number-style style:name="fix2"><number:number {NUM.format(d=2)}/></number:number-style>',
    "fix0": f'<number:number-style style:name="fix0"><number:number {NUM.format(d=0)}/></number:number-style>',
    "thou0": f'<number:number-style style:name="thou0"><number:number {NUM.format(d=0)} number:grouping="true"/>'
             '</number:number-style>',
    "euro": '<number:currency-style style:name="euro"><number:number number:decimal-places="2" '
            'number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/>'
            '<number:text> </number:text><number:currency-symbol number:language="de" number:country="DE">€'
            '</number:currency-symbol></number:currency-style>',
    "frac1": '<number:number-style style:name="frac1"><number:fraction number:min-integer-digits="0" '
             'number:min-numerator-digits="1" number:min-denominator-digits="1"/></number:number-style>',
    "sci2": '<number:number-style style:name="sci2"><number:scientific-number number:decimal-places="2" '
            'number:min-decimal-places="2" number:min-integer-digits="1" number:min-exponent-digits="2"/>'
            '</number:number-style>',
    "asof": '<number:date-style style:name="asof"><number:text>As of </number:text>'
            '<number:month number:textual="true" number:style="long"/><number:text> </number:text>'
            '<number:day number:style="long"/></number:date-style>',
    "dmy": '<number:date-style style:name="dmy"><number:day/><number:text>.</number:text><number:month/>'
           '<number:text>.</number:text><number:year/></number:date-style>',
    "ddmmm": '<number:date-style style:name="ddmmm"><number:day number:style="long"/><number:text>-</number:text>'
             '<number:month number:textual="true"/></number:date-style>',
    "mdyyyy": '<number:date-style style:name="mdyyyy"><number:month/><number:text>/</number:text><number:day/>'
              '<number:text>/</number:text><number:year number:style="long"/></number:date-style>',
    "yyyy": '<number:date-style style:name="yyyy"><number:year number:style="long"/></number:date-style>',
    "bool": '<number:boolean-style style:name="bool"><number:boolean/></number:boolean-style>',
}
ALIGN = {"center": "center", "end": "end", "start": "start"}

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
"""


def styles_xml():
    out = [" <office:automatic-styles>"]
    out += ["  " + s for s in DATA_STYLES.values()]
    for name in DATA_STYLES:
        out.append(f'  <style:style style:name="ce_{name}" style:family="table-cell" '
                   f'style:parent-style-name="Default" style:data-style-name="{name}"/>')
        for a in ALIGN:
            out.append(f'  <style:style style:name="ce_{name}_{a}" style:family="table-cell" '
                       f'style:parent-style-name="Default" style:data-style-name="{name}">'
                       f'<style:paragraph-properties fo:text-align="{a}"/></style:style>')
    for a in ALIGN:
        out.append(f'  <style:style style:name="ce_{a}" style:family="table-cell" style:parent-style-name="Default">'
                   f'<style:paragraph-properties fo:text-align="{a}"/></style:style>')
    out.append(" </office:automatic-styles>")
    return "\n".join(out) + "\n"


def addr(a):
    col = 0
    i = 0
    while a[i].isalpha():
        col = col * 26 + ord(a[i].upper()) - 64
        i += 1
    return int(a[i:]) - 1, col - 1


def cell_xml(cell):
    style, align = None, None
    if isinstance(cell, tuple) and cell[0] in ALIGN:
        align, cell = cell
    if isinstance(cell, tuple) and cell[0] in DATA_STYLES:
        style, cell = cell
    name = "_".join(x for x in (style, align) if x)
    attr = f' table:style-name="ce_{name}"' if name else ""
    if isinstance(cell, tuple) and cell[0] == "date":
        return f'<table:table-cell{attr} office:value-type="date" office:date-value="{cell[1]}"/>'
    if isinstance(cell, tuple) and cell[0] == "time":
        return f'<table:table-cell{attr} office:value-type="time" office:time-value="{cell[1]}"/>'
    if isinstance(cell, bool):
        v = "true" if cell else "false"
        return f'<table:table-cell{attr} office:value-type="boolean" office:boolean-value="{v}"/>'
    if isinstance(cell, (int, float)):
        kind = "percentage" if style in ("pct0", "pct1") else "float"
        return f'<table:table-cell{attr} office:value-type="{kind}" office:value="{cell!r}"/>'
    if isinstance(cell, str) and cell.startswith("="):
        # No value: LibreOffice computes it, and saves the result with it.
        return f'<table:table-cell{attr} table:formula="of:{escape(cell, {chr(34): "&quot;"})}"/>'
    return f'<table:table-cell{attr} office:value-type="string"><text:p>{escape(str(cell))}</text:p></table:table-cell>'


def sheet_xml(name, cells):
    grid = {addr(a): c for a, c in cells.items()}
    max_r = max(r for r, _ in grid)
    max_c = max(k for _, k in grid)
    out = [f'<table:table table:name="{escape(name)}">',
           f'<table:table-column table:number-columns-repeated="{max_c + 1}"/>']
    for r in range(max_r + 1):
        out.append("<table:table-row>")
        out += [cell_xml(grid[(r, k)]) if (r, k) in grid else "<table:table-cell/>" for k in range(max_c + 1)]
        out.append("</table:table-row>")
    out.append("</table:table>")
    return "\n".join(out)


def write(path, sheets):
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEAD + styles_xml() + "<office:body><office:spreadsheet>\n")
        for name, cells in sheets:
            f.write(sheet_xml(name, cells) + "\n")
        f.write("</office:spreadsheet></office:body></office:document>\n")


def board(lines, d1=1, d3=5):
    cells = {"A1": "Board", "D1": d1, "D2": len(lines), "D3": d3}
    for n, line in enumerate(lines):
        for k, cell in enumerate(line):
            if cell is not None:
                cells[f"{'ABCD'[k]}{n + 4}"] = cell
    return cells


def secs(s):  # a race time in seconds as a day fraction
    return s / 86400


BOOKS = {
    # A timing board as operators lay it out: names, start times, race
    # times to the tenth (m:ss.0: mm:ss.0 takes seven characters, one more
    # than a field), shares of the field.
    "timing-board": [
        ("Race", board([
            ("RACE", ("end", "START"), ("end", "TIME"), ("end", "SHARE")),
            ("Heat 1", ("hhmm", ("time", "PT09H00M00S")), ("mss0", secs(41.3)), ("pct0", 0.5493)),
            ("Heat 2", ("hhmm", ("time", "PT09H35M00S")), ("mss0", secs(59.94)), ("pct0", 0.25)),
            ("Heat 3", ("hhmm", ("time", "PT10H05M00S")), ("mss0", secs(125.04)), ("pct0", 0.125)),
            ("Final", ("hhmm", ("time", "PT14H30M00S")), ("mss0", secs(39.87)), ("pct0", 1)),
        ])),
    ],
    # The formats a board meets, each beside its neighbours: what fits in
    # six characters, what does not, and how each kind lines up.
    "shown-board": [
        ("Times", board([
            (("hhmm", ("time", "PT09H00M00S")), ("mmss0", secs(41.3)), ("hmmss", 1.5), ("hmmampm", 0.75)),
            (("hhmm", 0.99999), ("mmss0", secs(3599.96)), ("hmmss", secs(3661)), ("hmmampm", 0.25)),
            (("dmy", ("date", "2026-12-21")), ("ddmmm", ("date", "2026-03-07")), ("asof", ("date", "2026-12-21")),
             ("yyyy", ("date", "1999-01-01"))),
            (("mdyyyy", ("date", "2026-12-21")), ("ddmmm", 60), ("ddmmm", 61), ("dmy", 1)),
        ])),
        ("Numbers", board([
            (("fix2", 1.005), ("fix2", -3.14159), ("fix0", 2.5), ("fix0", -2.5)),
            (("thou0", 1234567), ("thou0", 999), ("euro", 12.5), ("euro", 1234.5)),
            (("pct0", 0.5493), ("pct1", 0.5493), ("pct0", 12.3456), ("pct1", -0.001)),
            (("frac1", 0.75), ("frac1", 2.5), ("frac1", 0.333), ("sci2", 12345)),
            (("sci2", 0.000123), ("sci2", 1e100), ("fix2", 0), ("thou0", -1234)),
        ])),
        ("General", board([
            (3.14159, 12345678, 0.153846, 1234567),
            (0.5, -3.14159, 123456, 1e-5),
            (1e20, -0.0001234, 999999.5, 100),
            ("=1/3", "=1=1", "=1/0", "=2<1"),
            ("ABCDEFGH", "Text", ("center", "Mid"), ("end", 42)),
            (("start", 7), ("center", 3.5), ("center", True), ("start", "=1/0")),
            (True, False, ("bool", True), ("end", "=1/0")),
        ])),
    ],
}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, sheets in BOOKS.items():
        write(f"{out}/{name}.fods", sheets)
