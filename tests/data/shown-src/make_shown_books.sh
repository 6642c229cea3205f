#!/usr/bin/env bash
# Regenerates the workbooks of cell number formats and their truth:
# tests/data/shown-board.xls and examples/timing-board.xls, saved as .xls
# by LibreOffice from the flat ODS that make_shown_fods.py writes,
# tests/data/shown-padding-xlwt.xls written by xlwt (make_padding_book.py), and
# beside each in tests/data the cell texts LibreOffice shows, from its CSV
# export "as shown" (en-US), one file per sheet: <book>-<sheet>.csv.
# Needs Debian's libreoffice-calc and python3-xlwt; the results are committed, so the tests
# need no LibreOffice.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
examples=$(cd "$data/../../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_shown_fods.py" "$work"
mkdir -p "$work/out"
/usr/bin/python3 "$here/make_padding_book.py" "$work/out/shown-padding-xlwt.xls"
(cd "$work" && HOME="$work" soffice --headless --convert-to 'xls:MS Excel 97' --outdir "$work/out" ./*.fods >/dev/null)
# Field separator ",", text delimiter '"', UTF-8, from line 1, en-US, cell
# contents as shown, every sheet into a file of its own.
csv='csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1'
(cd "$work/out" && HOME="$work" soffice --headless --convert-to "$csv" --outdir "$work/csv" ./*.xls >/dev/null)
cp "$work/out/shown-board.xls" "$work/out/shown-padding-xlwt.xls" "$data/"
cp "$work/out/timing-board.xls" "$examples/timing-board.xls"
cp "$work"/csv/*.csv "$data/"
