#!/usr/bin/env python3
"""Helpers of make_ods_books.sh.

  make_ods_books.py styles OUT.xls   writes the number formats and alignments
                                     workbook (xlwt): column A the format
                                     code as text, B a value in that format,
                                     C a text in each horizontal alignment
  make_ods_books.py truth OUT.json F.ods...
                                     the values the documents store, as odfpy
                                     reads them: per file and sheet, every
                                     non-empty cell that holds no formula as
                                     [row, col, kind, value] (1-based; kind
                                     n number, d date or time as days
                                     from 1899-12-30, s text, b boolean)
"""
import json
import sys

CODES = [("0", 1234.5), ("0.00", 1234.567), ("#,##0", 1234567.8), ("#,##0.00", -1234.5), ("0%", 0.256),
         ("0.00%", 0.25678), ("0.00E+00", 12345.678), ("##0.0E+0", 12345.678), ("# ?/?", 3.25),
         ("# ??/??", 3.1416), ("?/?", 0.75), ("# ?/4", 1.5), ("#,##0;[Red]-#,##0", -42),
         ("#,##0.00;(#,##0.00)", -42.5), ("0.00;-0.00;\"zero\"", 0), ('"$"#,##0.00', 99.5), ("@", "text"),
         ('"Item "@', "x"), ("yyyy-mm-dd", 40000.5), ("d-mmm-yy", 40000), ("mmmm d, yyyy", 40000),
         ("dddd", 40000), ("hh:mm", 0.75), ("h:mm AM/PM", 0.75), ("hh:mm:ss", 0.7654), ("[h]:mm:ss", 1.75),
         ("mm:ss.0", 0.0012), ("yyyy-mm-dd hh:mm", 40000.25), ("General", 1.5), ("000.000", 1.5),
         ("#.##", 0.5), ("0.0,,", 123456789), ('#,##0,"K"', 1234567), ("[>100]0;0.0", 150)]
ALIGNS = ["general", "left", "center", "right", "justified"]


def styles(out):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Formats")
    for r, (code, v) in enumerate(CODES):
        ws.write(r, 0, code)
        ws.write(r, 1, v, xlwt.easyxf(num_format_str=code))
        align = ALIGNS[r % len(ALIGNS)]
        ws.write(r, 2, align, xlwt.easyxf("align: horiz %s" % align))
    wb.save(out)


def cell_text(cell):
    from odf.element import Text
    from odf.namespaces import TEXTNS

    def walk(node):
        out = []
        for child in node.childNodes:
            if child.nodeType == child.TEXT_NODE:
                out.append(child.data)
            elif child.qname == (TEXTNS, "s"):
                out.append(" " * int(child.getAttrNS(TEXTNS, "c") or 1))
            elif child.qname == (TEXTNS, "tab"):
                out.append("\t")
            elif child.qname == (TEXTNS, "line-break"):
                out.append("\n")
            else:
                out.append(walk(child))
        return "".join(out)
    return "\n".join(walk(p) for p in cell.childNodes if p.qname == (TEXTNS, "p"))


def serial(text):
    """Days from 1899-12-30 (what a date reads as, whatever the workbook's
    date system), with the time of day as the fraction."""
    import datetime
    base = datetime.datetime(1899, 12, 30)
    fmt = "%Y-%m-%dT%H:%M:%S" if "T" in text else "%Y-%m-%d"
    d = datetime.datetime.strptime(text[:19], fmt) - base
    return d.days + d.seconds / 86400.0


def duration(text):
    """An ISO duration (PT12H30M00S) in days."""
    import re
    m = re.fullmatch(r"(-?)P(?:(\d+)D)?T?(?:(\d+)H)?(?:(\d+)M)?(?:([\d.]+)S)?", text)
    sign, d, h, mi, s = m.groups()
    days = int(d or 0) + (int(h or 0) * 3600 + int(mi or 0) * 60 + float(s or 0)) / 86400.0
    return -days if sign else days


def truth(out, files):
    import os
    from odf.opendocument import load
    from odf.namespaces import OFFICENS, TABLENS
    from odf.table import Table, TableRow
    result = {}
    for path in files:
        sheets = []
        doc = load(path)
        for table in doc.spreadsheet.getElementsByType(Table):
            cells = []
            row = 0
            for tr in table.getElementsByType(TableRow):
                rrep = int(tr.getAttrNS(TABLENS, "number-rows-repeated") or 1)
                col = 0
                for tc in tr.childNodes:
                    if tc.qname[1] not in ("table-cell", "covered-table-cell"):
                        continue
                    crep = int(tc.getAttrNS(TABLENS, "number-columns-repeated") or 1)
                    kind = tc.getAttrNS(OFFICENS, "value-type")
                    plain = tc.qname[1] == "table-cell" and not tc.getAttrNS(TABLENS, "formula")
                    if plain and kind and row < 65536:
                        if kind == "string":
                            sv = tc.getAttrNS(OFFICENS, "string-value")
                            v = ("s", sv if sv is not None else cell_text(tc))
                        elif kind == "boolean":
                            v = ("b", tc.getAttrNS(OFFICENS, "boolean-value") == "true")
                        elif kind in ("float", "percentage", "currency"):
                            v = ("n", float(tc.getAttrNS(OFFICENS, "value")))
                        elif kind == "date":
                            v = ("d", serial(tc.getAttrNS(OFFICENS, "date-value")))
                        else:
                            v = ("d", duration(tc.getAttrNS(OFFICENS, "time-value")))
                        for r in range(row, min(row + rrep, 65536)):
                            for c in range(col, min(col + crep, 256)):
                                cells.append([r + 1, c + 1, v[0], v[1]])
                    col += crep
                row += rrep
            sheets.append({"name": table.getAttrNS(TABLENS, "name"), "cells": cells})
        result[os.path.basename(path)] = sheets
    # One cell a line, so that a change shows as the cells it changes.
    with open(out, "w", encoding="utf-8") as f:
        f.write("{\n")
        for i, name in enumerate(sorted(result)):
            f.write("%s: [\n" % json.dumps(name))
            for j, sheet in enumerate(result[name]):
                f.write('  {"name": %s, "cells": [\n' % json.dumps(sheet["name"], ensure_ascii=False))
                f.write(",\n".join("    " + json.dumps(c, ensure_ascii=False) for c in sheet["cells"]))
                f.write("\n  ]}%s\n" % ("," if j + 1 < len(result[name]) else ""))
            f.write("]%s\n" % ("," if i + 1 < len(result) else ""))
        f.write("}\n")


if __name__ == "__main__":
    if sys.argv[1] == "styles":
        styles(sys.argv[2])
    else:
        truth(sys.argv[2], sys.argv[3:])
