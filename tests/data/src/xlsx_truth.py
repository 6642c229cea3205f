"""Prints truth.json for the .xlsx fixtures in the folder given: every cell
of every sheet with the value the file stores, as openpyxl reads it
(data_only: the stored results of formulas). Files written by openpyxl or
by hand store no results; their values come from LibreOffice's recalculated copy of the
same name in the second folder. Dates come as serials of the workbook's
date system; errors as ["e", text]."""
import datetime
import json
import os
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel

folder, recalculated = sys.argv[1], sys.argv[2]
truth = {}
for name in sorted(os.listdir(folder)):
    if not name.endswith(".xlsx"):
        continue
    stores_results = not name.startswith(("openpyxl-", "handmade-"))
    source = os.path.join(folder if stores_results else recalculated, name)
    wb = openpyxl.load_workbook(source, data_only=True)
    epoch = wb.epoch
    book = []
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                v = c.value
                if v is None:
                    continue
                if c.data_type == "e":
                    cells[c.coordinate] = ["e", v]
                elif isinstance(v, bool):
                    cells[c.coordinate] = ["b", v]
                elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                    cells[c.coordinate] = ["n", to_excel(v, epoch)]
                elif isinstance(v, (int, float)):
                    cells[c.coordinate] = ["n", v]
                else:
                    cells[c.coordinate] = ["s", str(v)]
        book.append({"name": ws.title, "cells": cells})
    truth[name] = book
json.dump(truth, sys.stdout, indent=1, sort_keys=True, ensure_ascii=False)
print()
