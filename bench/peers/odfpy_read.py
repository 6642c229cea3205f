"""Reads every cell value of an .ods with odfpy (Debian's python3-odf): the
document tree, its tables, rows and cells with their repeats, as a reader
of the stored values does. Prints the count of cells and a checksum."""
import sys

from odf.namespaces import OFFICENS, TABLENS
from odf.opendocument import load
from odf.table import Table, TableRow

n = 0
total = 0.0
for table in load(sys.argv[1]).spreadsheet.getElementsByType(Table):
    for tr in table.getElementsByType(TableRow):
        rows = int(tr.getAttrNS(TABLENS, "number-rows-repeated") or 1)
        for tc in tr.childNodes:
            kind = tc.getAttrNS(OFFICENS, "value-type")
            if not kind:
                continue
            cols = int(tc.getAttrNS(TABLENS, "number-columns-repeated") or 1)
            value = tc.getAttrNS(OFFICENS, "value")
            n += rows * cols
            total += rows * cols * (float(value) if value else len(str(tc)))
print(n, total)
