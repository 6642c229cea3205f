#!/usr/bin/env python3
"""Writes small flat-ODS workbooks in the display layout, for LibreOffice to
save as .xls (see make_books.sh). Each sheet is a dict from A1 address to a
cell: a number, a text, ("=formula"), ("date", "2008-01-01") and optional
alignment ("center", "end", "start") and spans ("merge", rows, cols)."""
import sys
from xml.sax.saxutils import escape

STYLES = """
 <office:automatic-styles>
  <number:date-style style:name="Ndate"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
  <style:style style:name="ce_center" style:family="table-cell" style:parent-style-name="Default"><style:paragraph-properties fo:text-align="center"/></style:style>
  <style:style style:name="ce_end" style:family="table-cell" style:parent-style-name="Default"><style:paragraph-properties fo:text-align="end"/></style:style>
  <style:style style:name="ce_start" style:family="table-cell" style:parent-style-name="Default"><style:paragraph-properties fo:text-align="start"/></style:style>
  <style:style style:name="ce_date" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Ndate"/>
  <style:style style:name="ce_date_center" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Ndate"><style:paragraph-properties fo:text-align="center"/></style:style>
 </office:automatic-styles>
"""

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


QUOTE = {'"': "&quot;"}  # formulas stand in an attribute


def addr(a):
    col = 0
    i = 0
    while a[i].isalpha():
        col = col * 26 + ord(a[i].upper()) - 64
        i += 1
    return int(a[i:]) - 1, col - 1


def cell_xml(cell):
    align = None
    span = ""
    if isinstance(cell, tuple) and cell and cell[0] == "merge":
        _, rows, cols, inner = cell
        span = f' table:number-rows-spanned="{rows}" table:number-columns-spanned="{cols}"'
        cell = inner
    if isinstance(cell, tuple) and len(cell) == 2 and cell[0] in ("center", "end", "start"):
        align, cell = cell
    style = f' table:style-name="ce_{align}"' if align else ""
    if isinstance(cell, tuple) and cell[0] == "date":
        style = ' table:style-name="ce_date_center"' if align == "center" else ' table:style-name="ce_date"'
        return (f'<table:table-cell{style}{span} office:value-type="date" office:date-value="{cell[1]}">'
                f'<text:p>{cell[1]}</text:p></table:table-cell>')
    if isinstance(cell, (int, float)):
        return (f'<table:table-cell{style}{span} office:value-type="float" office:value="{cell!r}">'
                f'<text:p>{cell}</text:p></table:table-cell>')
    if isinstance(cell, str) and cell.startswith("="):
        return (f'<table:table-cell{style}{span} table:formula="of:{escape(cell, QUOTE)}" office:value-type="float" office:value="0">'
                f'<text:p>0</text:p></table:table-cell>')
    return (f'<table:table-cell{style}{span} office:value-type="string">'
            f'<text:p>{escape(str(cell))}</text:p></table:table-cell>')


def sheet_xml(name, cells):
    grid = {}
    covered = set()
    for a, c in cells.items():
        r, k = addr(a)
        grid[(r, k)] = c
        if isinstance(c, tuple) and c and c[0] == "merge":
            for i in range(c[1]):
                for j in range(c[2]):
                    if (i, j) != (0, 0):
                        covered.add((r + i, k + j))
    max_r = max(r for r, _ in list(grid) + list(covered))
    max_c = max(k for _, k in list(grid) + list(covered))
    out = [f'<table:table table:name="{escape(name)}">',
           f'<table:table-column table:number-columns-repeated="{max_c + 1}"/>']
    for r in range(max_r + 1):
        out.append("<table:table-row>")
        for k in range(max_c + 1):
            if (r, k) in covered:
                out.append("<table:covered-table-cell/>")
            elif (r, k) in grid:
                out.append(cell_xml(grid[(r, k)]))
            else:
                out.append("<table:table-cell/>")
        out.append("</table:table-row>")
    out.append("</table:table>")
    return "\n".join(out)


def write(path, sheets):
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEAD + STYLES + "<office:body><office:spreadsheet>\n")
        for name, cells in sheets:
            f.write(sheet_xml(name, cells) + "\n")
        f.write("</office:spreadsheet></office:body></office:document>\n")


def ctl(d1, d2, d3):
    cells = {"A1": "Control"}
    for a, v in (("D1", d1), ("D2", d2), ("D3", d3)):
        if v is not None:
            cells[a] = v
    return cells


BOOKS = {
    # Every edge case of one good poll, three sheets.
    "snapshot-good": [
        ("Lines", {**ctl(1, 3, 2.5),
                   "A4": ("center", "Title"), "B4": ("end", 3.5), "C4": "=1/3", "D4": ("end", 12),
                   "A5": ("merge", 1, 2, ("center", "Merged")), "C5": ("date", "2008-01-01"),
                   "D5": "=ROUND(1.5;0)",
                   "A6": "General", "B6": ("start", "Left"), "C6": ("date", "2008-01-01T12:30:00"),
                   "D6": "=B4*2"}),
        ("Empty", ctl(2, 0, 3.5)),
        ("TextCount", {**ctl(3, "12", -1), "A4": "one", "A15": "twelve", "A16": "beyond"}),
    ],
    "snapshot-negative": [("Neg", ctl(0, -4, 0)), ("Two", {**ctl(0, 1, 1), "A4": "x"})],
    "snapshot-blank-d2": [("Ok", {**ctl(1, 1, 1), "A4": "first"}), ("Blank", ctl(1, None, 1))],
    "snapshot-text-d2": [("Bad", ctl(1, "abc", 1))],
    "snapshot-big-d2": [("Big", {**ctl(1, 150, 1), "A4": "top", "A102": "line 99", "A103": "line 100"})],
    # Formulas filled down and across, which the saving programs store as
    # shared formulas; functions the engine lacks; text results.
    "formulas-filled": [
        ("Fill", {**{f"A{r}": r * 10 - (r % 2) * 3 for r in range(1, 7)},
                  **{f"B{r}": f"=[.A{r}]*2" for r in range(1, 7)},
                  **{f"C{r}": f"=[.$A$1]+[.A{r}]" for r in range(1, 7)},
                  **{f"D{r}": f"=SUM([.A$1:.A{r}])" for r in range(1, 7)},
                  **{f"E{r}": f"=[$Other.A{r}]+1" for r in range(1, 7)},
                  **{f"F{r}": f"=RANK([.A{r}];[.A$1:.A$6])" for r in range(1, 7)},
                  **{f"G{r}": f"=VLOOKUP([.A{r}];[$Other.$C$1:.$D$6];2;0)" for r in range(1, 4)},
                  **{f"H{r}": f'=TEXT([.A{r}];"0.00")' for r in range(1, 4)},
                  **{f"I{r}": f'="n"&[.A{r}]' for r in range(1, 4)},
                  **{f"{c}8": f"=[.{c}1]+[.{c}2]" for c in "ABCDE"}}),
        ("Other", {**{f"A{r}": r * 100 for r in range(1, 7)},
                   **{f"C{r}": r * 10 - (r % 2) * 3 for r in range(1, 7)},
                   **{f"D{r}": f"lane {r}" for r in range(1, 7)}}),
    ],
    # A scoreboard as a new user makes one: lane numbers and ranks filled
    # down.
    "scoreboard-ranks": [
        ("Race", {**ctl(1, 3, 5),
                  "A4": 1, "A5": "=[.A4]+1", "A6": "=[.A5]+1",
                  "B4": "Ann", "B5": "Bob", "B6": "Cy",
                  "C4": 61.5, "C5": 59.25, "C6": 60,
                  "D4": "=RANK([.C4];[.C$4:.C$6])", "D5": "=RANK([.C5];[.C$4:.C$6])",
                  "D6": "=RANK([.C6];[.C$4:.C$6])"}),
    ],
    # One board saved twice, the second time with sheet 2 edited (other
    # texts, a line more): a file overwritten in place with the other
    # passes through states that hold parts of both.
    "torn-old": [
        ("Scores", {**ctl(1, 2, 5), "A4": "Lions", "B4": 3, "A5": "Tigers", "B5": 2}),
        ("Times", {**ctl(2, 2, 4), "A4": "Open", "B4": "09:00", "A5": "Close", "B5": "17:30"}),
        ("Notice", {**ctl(3, 1, 3), "A4": "Welcome"}),
    ],
    "torn-new": [
        ("Scores", {**ctl(1, 2, 5), "A4": "Lions", "B4": 3, "A5": "Tigers", "B5": 2}),
        ("Times", {**ctl(2, 3, 4), "A4": "Doors", "B4": "08:30", "A5": "Kick-off", "B5": "10:00",
                   "A6": "Closing", "B6": "18:15"}),
        ("Notice", {**ctl(3, 1, 3), "A4": "Welcome"}),
    ],
    # The example workbook that the README's try-it section uses.
    "scoreboard": [
        ("Scores", {**ctl(1, 4, 5),
                    "A4": ("center", "SCORES"), "B4": ("center", "HOME"), "C4": ("center", "AWAY"), "D4": ("center", "MIN"),
                    "A5": "Lions", "B5": ("end", 3), "C5": ("end", 1), "D5": ("end", 67),
                    "A6": "Tigers", "B6": ("end", 2), "C6": ("end", 2), "D6": ("end", 45),
                    "A7": ("start", "TOTAL"), "B7": ("end", "=B5+B6"), "C7": ("end", "=C5+C6"), "D7": ("end", "=MAX(D5:D6)")}),
        ("Today", {**ctl(2, 2, 4),
                   "A4": ("center", "TODAY"), "B4": ("center", ("date", "2026-12-20")),
                   "A5": "Open", "B5": ("end", "09:00"), "C5": ("start", "Close"), "D5": ("end", "17:30")}),
        ("Notice", {**ctl(3, 3, 3),
                    "A4": ("center", "WELCOME"), "B4": ("center", "TO"), "C4": ("center", "THE"), "D4": ("center", "HALL"),
                    "A5": "Temp", "B5": ("end", 21.5), "C5": "Hum", "D5": ("end", "=ROUND(45.25;0)"),
                    "A6": ("center", "Have"), "B6": ("center", "a"), "C6": ("center", "nice"), "D6": ("center", "day")}),
    ],
}

if __name__ == "__main__":
    outdir = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, sheets in BOOKS.items():
        write(f"{outdir}/{name}.fods", sheets)
