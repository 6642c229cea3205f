#!/usr/bin/env python3
"""Collects LibreOffice's shown text of every number and date cell of the
real-workbook corpus: for each <file>.shown.json of the corpus folder, the
text at the same row and column of LibreOffice's CSV export "as shown" of
that sheet (<csv folder>/<file>-<sheet>.csv). Writes one JSON document:
{"<file>.xls": [[sheet, row, column, text], ...], ...}, sheets, rows and
columns 1-based. Used by make_corpus_shown.sh."""
import csv
import json
import os
import sys

corpus, csv_dir, out = sys.argv[1:4]
truth = {}
for name in sorted(os.listdir(corpus)):
    if not name.endswith(".shown.json"):
        continue
    base = name[: -len(".shown.json")]
    shown = json.load(open(os.path.join(corpus, name), encoding="utf-8"))
    cells = []
    for s, sheet in enumerate(shown["sheets"], 1):
        path = os.path.join(csv_dir, f"{base}-{sheet['name']}.csv")
        if not os.path.exists(path):
            continue
        rows = list(csv.reader(open(path, encoding="utf-8", newline="")))
        for row, col, kind, _ in sheet["cells"]:
            if kind not in ("n", "d"):
                continue
            text = rows[row - 1][col - 1] if row <= len(rows) and col <= len(rows[row - 1]) else ""
            cells.append([s, row, col, text])
    truth[base + ".xls"] = cells
with open(out, "w", encoding="utf-8") as f:
    f.write("{\n")
    f.write(",\n".join(f"{json.dumps(k)}: {json.dumps(v, ensure_ascii=False)}" for k, v in truth.items()))
    f.write("\n}\n")
