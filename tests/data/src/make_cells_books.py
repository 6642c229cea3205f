#!/usr/bin/env python3
"""Writes the sources of the boolean, error, 1904 and code-page workbooks
(see make_cells_books.sh): Gnumeric XML for the books Gnumeric saves, flat
ODS for the ones LibreOffice saves. Sheets follow the display layout: D1,
D2 and D3 the control cells, the lines from row 4."""
import sys
from xml.sax.saxutils import escape

GNM_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
"""

# Gnumeric value types: 20 boolean, 40 number, 50 error, 60 text; a cell
# without one holds a formula.
def gnm_cell(row, col, value):
    if isinstance(value, bool):
        kind, text = 20, "TRUE" if value else "FALSE"
    elif isinstance(value, (int, float)):
        kind, text = 40, repr(value)
    elif value.startswith("="):
        return f'<gnm:Cell Row="{row}" Col="{col}">{escape(value)}</gnm:Cell>'
    elif value.startswith("#"):
        kind, text = 50, value
    else:
        kind, text = 60, value
    return f'<gnm:Cell Row="{row}" Col="{col}" ValueType="{kind}">{escape(text)}</gnm:Cell>'


def addr(a):
    col = 0
    i = 0
    while a[i].isalpha():
        col = col * 26 + ord(a[i].upper()) - 64
        i += 1
    return int(a[i:]) - 1, col - 1


def write_gnumeric(path, sheets, formats=None):
    """sheets: [(name, {A1: value})]; formats: {A1: number format} on the
    first sheet."""
    out = [GNM_HEAD, "<gnm:SheetNameIndex>"]
    out += [f"<gnm:SheetName>{escape(name)}</gnm:SheetName>" for name, _ in sheets]
    out.append("</gnm:SheetNameIndex><gnm:Sheets>")
    for i, (name, cells) in enumerate(sheets):
        grid = {addr(a): v for a, v in cells.items()}
        out.append(f"<gnm:Sheet><gnm:Name>{escape(name)}</gnm:Name>")
        out.append(f"<gnm:MaxCol>{max(c for _, c in grid)}</gnm:MaxCol><gnm:MaxRow>{max(r for r, _ in grid)}</gnm:MaxRow>")
        if i == 0 and formats:
            out.append("<gnm:Styles>")
            for a, fmt in formats.items():
                r, c = addr(a)
                out.append(f'<gnm:StyleRegion startCol="{c}" startRow="{r}" endCol="{c}" endRow="{r}">'
                           f'<gnm:Style Format="{escape(fmt, {chr(34): "&quot;"})}"/></gnm:StyleRegion>')
            out.append("</gnm:Styles>")
        out.append("<gnm:Cells>")
        out += [gnm_cell(r, c, v) for (r, c), v in sorted(grid.items())]
        out.append("</gnm:Cells></gnm:Sheet>")
    out.append("</gnm:Sheets></gnm:Workbook>\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


FODS_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <number:date-style style:name="Ndate"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
  <number:date-style style:name="Nstamp"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/><number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:date-style>
  <number:time-style style:name="Ntime"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:time-style>
  <style:style style:name="ce_date" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Ndate"/>
  <style:style style:name="ce_stamp" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Nstamp"/>
  <style:style style:name="ce_time" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Ntime"/>
 </office:automatic-styles>
"""


def fods_cell(value):
    """A number, a text, "=formula", or (style, kind, value) for dates and
    times: ("date", "date", "2008-01-01"), ("time", "time", "PT12H00M00S"),
    ("date", "=A4+1") for a formula under a date style."""
    if isinstance(value, tuple):
        style = f' table:style-name="ce_{value[0]}"'
        if len(value) == 2:
            return f'<table:table-cell{style} table:formula="of:{escape(value[1])}"/>'
        kind, v = value[1], value[2]
        attr = "office:date-value" if kind == "date" else "office:time-value"
        return f'<table:table-cell{style} office:value-type="{kind}" {attr}="{v}"><text:p>{v}</text:p></table:table-cell>'
    if isinstance(value, (int, float)):
        return f'<table:table-cell office:value-type="float" office:value="{value!r}"><text:p>{value}</text:p></table:table-cell>'
    if value.startswith("="):
        return f'<table:table-cell table:formula="of:{escape(value)}"/>'
    return f'<table:table-cell office:value-type="string"><text:p>{escape(value)}</text:p></table:table-cell>'


def write_fods(path, sheets, null_date=None):
    out = [FODS_HEAD, "<office:body><office:spreadsheet>"]
    if null_date:
        out.append(f'<table:calculation-settings><table:null-date table:date-value="{null_date}"/>'
                   "</table:calculation-settings>")
    for name, cells in sheets:
        grid = {addr(a): v for a, v in cells.items()}
        rows, cols = max(r for r, _ in grid) + 1, max(c for _, c in grid) + 1
        out.append(f'<table:table table:name="{escape(name)}"><table:table-column table:number-columns-repeated="{cols}"/>')
        for r in range(rows):
            out.append("<table:table-row>")
            out += [fods_cell(grid[(r, c)]) if (r, c) in grid else "<table:table-cell/>" for c in range(cols)]
            out.append("</table:table-row>")
        out.append("</table:table>")
    out.append("</office:spreadsheet></office:body></office:document>\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def ctl(d1, d2, d3):
    return {"A1": "Control", "D1": d1, "D2": d2, "D3": d3}


# Boolean and error constants (BOOLERR) and formulas with such results.
BOOLERR = [
    ("Values", {**ctl(1, 4, 5),
                "A4": True, "B4": False, "C4": "#DIV/0!", "D4": "#N/A",
                "A5": "=1/0", "B5": "=NA()", "C5": "=A4", "D5": "=C4+1",
                "A6": "#NULL!", "B6": "#VALUE!", "C6": "#REF!", "D6": "#NAME?", "E6": "#NUM!",
                "A7": "=1>0", "B7": "=A4*1", "C7": "=IF(B4,1,2)", "D7": "=SQRT(-1)"}),
]
# A control cell holding an error value, which fails the poll.
ERROR_CONTROL = [("ErrorControl", {**ctl(1, "#N/A", 1), "A4": "never read"})]

# Formula results of those kinds as LibreOffice stores them.
BOOLERR_LO = [
    ("Results", {**ctl(1, 2, 5),
                 "A4": "=1>0", "B4": "=1<0", "C4": "=1/0", "D4": "=NA()",
                 "A5": "=SQRT(-1)", "B5": "=A4", "C5": "=C4+1", "D5": "=IF(B4;1;2)"}),
]

# A workbook of the 1904 date system.
DATES_1904 = [
    ("Dates", {**ctl(1, 2, 5),
               "A4": ("date", "date", "2008-01-01"), "B4": ("date", "=A4+1"),
               "C4": ("time", "time", "PT12H00M00S"), "D4": 100,
               "A5": ("stamp", "date", "2026-12-21T18:30:00"), "B5": "=A5-A4",
               "C5": ("date", "date", "1904-01-02"), "D5": ("stamp", "=A5+C4")}),
]

# BIFF5 texts of two code pages: cells, a sheet name, a number format and a
# formula string.
CYRILLIC = [
    ("Табло", {**ctl(1, 2, 5),
               "A4": "ПОБЕДА", "B4": "Счёт", "C4": 3, "D4": '="ничья"',
               "A5": "Ёлка", "B5": "щука", "C5": 2.5, "D5": "=A4"}),
]
CYRILLIC_FORMATS = {"C5": '0.00" руб."'}
CENTRAL = [
    ("Výsledky", {**ctl(1, 2, 5),
                  "A4": "Žluťoučký kůň", "B4": "Łódź", "C4": 7, "D4": '="Výhra"',
                  "A5": "Příliš", "B5": "ŐŰ őű", "C5": 1.5, "D5": "=A4"}),
]
CENTRAL_FORMATS = {"C5": '0.00" Kč"'}

if __name__ == "__main__":
    outdir = sys.argv[1] if len(sys.argv) > 1 else "."
    write_gnumeric(f"{outdir}/cells-boolerr.gnumeric", BOOLERR)
    write_gnumeric(f"{outdir}/cells-error-d2.gnumeric", ERROR_CONTROL)
    write_gnumeric(f"{outdir}/cells-cp1251.gnumeric", CYRILLIC, CYRILLIC_FORMATS)
    write_gnumeric(f"{outdir}/cells-cp1250.gnumeric", CENTRAL, CENTRAL_FORMATS)
    write_fods(f"{outdir}/cells-boolerr-lo.fods", BOOLERR_LO)
    write_fods(f"{outdir}/cells-1904-lo.fods", DATES_1904, null_date="1904-01-01")
