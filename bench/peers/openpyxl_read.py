"""openpyxl_read.py FILE: every cell value of an .xlsx through openpyxl in
read-only mode with the stored values (its fastest way to read a file);
prints the count of non-empty values and the sum of the numbers and of the
text lengths."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
n = 0
total = 0.0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        for v in row:
            if v is None:
                continue
            n += 1
            if isinstance(v, bool):
                continue
            if isinstance(v, (int, float)):
                total += v
            elif isinstance(v, str):
                total += len(v)
print(n, total)
