#!/usr/bin/env bash
# Regenerates tests/data/functions-xlwt.xls and functions-1904-xlwt.xls
# (written by python3-xlwt, so their formulas carry no results) and
# tests/data/functions-truth.tsv, the values LibreOffice and Gnumeric compute
# for them (cases where the two differ are decided in
# make_functions_truth.py); and functions-lo.xls, the first saved again by
# LibreOffice, which writes the same formulas in its own token forms.
# Needs Debian's python3-xlwt, python3-openpyxl, libreoffice-calc and
# gnumeric; the results are committed, so the tests need none of them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_functions_book.py" "$work"
# Neither program finds stored results in the file, so both compute every
# formula on load.
lo=() gn=()
for book in functions-xlwt functions-1904-xlwt; do
  HOME="$work" soffice --headless --convert-to xlsx --outdir "$work/lo" "$work/$book.xls" >/dev/null 2>&1
  HOME="$work" ssconvert --recalc "$work/$book.xls" "$work/$book-gnumeric.xlsx" >/dev/null 2>&1
  lo+=("$work/lo/$book.xlsx") gn+=("$work/$book-gnumeric.xlsx")
  cp "$work/$book.xls" "$data/$book.xls"
done
# The same formulas as LibreOffice writes them (and with its results).
(cd "$work" && HOME="$work" soffice --headless --convert-to 'xls:MS Excel 97' --outdir "$work/resaved" \
  functions-xlwt.xls >/dev/null 2>&1)
cp "$work/resaved/functions-xlwt.xls" "$data/functions-lo.xls"
/usr/bin/python3 -W ignore "$here/make_functions_truth.py" "$work/functions-formulas.tsv" \
  "$(IFS=,; echo "${lo[*]}")" "$(IFS=,; echo "${gn[*]}")" "$data/functions-truth.tsv"
