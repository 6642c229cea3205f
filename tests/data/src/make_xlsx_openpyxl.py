"""Writes the .xlsx fixtures made with openpyxl into the folder given:
workbooks whose formulas carry no stored results (the engine computes them),
with number formats, alignments, merged cells, booleans and dates."""
import datetime
import os
import sys

import openpyxl
from openpyxl.styles import Alignment

out = sys.argv[1]

# A board in the poller's layout whose display lines are formulas.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Board"
ws["D1"] = 1
ws["D2"] = "=COUNTA(A4:A6)"
ws["D3"] = "=2+3"
ws["A4"] = "Lane"
ws["B4"] = 1
ws["C4"] = 2
ws["D4"] = "=B4+C4"
ws["A5"] = "=A4&\"s\""
ws["B5"] = "=SUM(B4:C4)*2"
ws["C5"] = "=IF(B4>C4,\"B\",\"C\")"
ws["D5"] = "=Data!A1*10"
ws["A6"] = "=ROUND(2/3,2)"
ws["B6"] = "=MAX(B4:C5)"
ws["C6"] = "=MIN(B4,C4,0.5)"
ws["D6"] = "='Data'!B1&\"!\""
data = wb.create_sheet("Data")
data["A1"] = 4.5
data["B1"] = "go"
wb.save(os.path.join(out, "openpyxl-formulas.xlsx"))

# Formats and alignments as the display shows them.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Styles"
ws["D1"] = 1
ws["D2"] = 3
ws["D3"] = 5
cells = [
    ("A4", "left", None, "left"), ("B4", 12.5, "0.00", "right"), ("C4", "mid", None, "center"),
    ("D4", True, None, None),
    ("A5", datetime.datetime(2024, 3, 1, 12, 30), "yyyy-mm-dd hh:mm", None), ("B5", 0.25, "0%", "center"),
    ("C5", 1234.5, "#,##0.0", "left"), ("D5", False, None, "right"),
    ("A6", "merged", None, "center"), ("C6", -3, "0;(0)", None), ("D6", "tail", None, "right"),
]
for ref, value, fmt, align in cells:
    ws[ref] = value
    if fmt:
        ws[ref].number_format = fmt
    if align:
        ws[ref].alignment = Alignment(horizontal=align)
ws.merge_cells("A6:B6")
wb.save(os.path.join(out, "openpyxl-styles.xlsx"))
