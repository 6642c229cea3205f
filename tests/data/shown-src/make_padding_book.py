#!/usr/bin/python3
"""Writes tests/data/shown-padding-xlwt.xls with xlwt: a board in the
display layout whose cells pad with _) (a space the width of a closing
parenthesis), which a flat ODS cannot express for LibreOffice. The truth
beside it, shown-padding-xlwt-Pad.csv, is LibreOffice's CSV export "as
shown" of this file (make_shown_books.sh)."""
import sys
import xlwt

book = xlwt.Workbook()
sheet = book.add_sheet("Pad")
sheet.write(0, 0, "Board")
for row, value in enumerate((1, 2, 5)):
    sheet.write(row, 3, value)
styles = {code: xlwt.easyxf(num_format_str=code) for code in ("#,##0_);(#,##0)", "0_)", "@_)", "0.0_);[Red](0.0)")}
lines = [
    [(1234, "#,##0_);(#,##0)"), (-1234, "#,##0_);(#,##0)"), (42, "0_)"), ("AB", "@_)")],
    [(0.25, "0.0_);[Red](0.0)"), (-0.25, "0.0_);[Red](0.0)"), (12345, "0_)"), (-7, "0_)")],
]
for n, line in enumerate(lines):
    for col, (value, code) in enumerate(line):
        sheet.write(3 + n, col, value, styles[code])
book.save(sys.argv[1] if len(sys.argv) > 1 else "shown-padding-xlwt.xls")
