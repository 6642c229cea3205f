"""Writes seeds for xlsx_read_fuzz into the folder given, from the .xlsx
fixtures of tests/data/xlsx (saved by LibreOffice, Gnumeric and openpyxl):
each seed is a workbook's first two sheets, its shared strings and its
styles, joined by the target's part separator."""
import hashlib
import os
import sys
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "tests", "data", "xlsx")
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name in sorted(os.listdir(fixtures)):
    if not name.endswith(".xlsx"):
        continue
    with zipfile.ZipFile(os.path.join(fixtures, name)) as z:
        names = z.namelist()
        def part(n):
            return z.read(n) if n in names else b""
        seed = b"\n#part\n".join([part("xl/worksheets/sheet1.xml"), part("xl/worksheets/sheet2.xml"),
                                  part("xl/sharedStrings.xml"), part("xl/styles.xml")])
    with open(os.path.join(out, hashlib.sha1(seed).hexdigest()), "wb") as f:
        f.write(seed)
