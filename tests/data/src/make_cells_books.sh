#!/usr/bin/env bash
# Regenerates the boolean, error, 1904 and code-page workbooks in tests/data
# from make_cells_books.py: BOOLERR constants and BIFF5 code pages saved by
# Gnumeric (BIFF7 and BIFF8; its BIFF7 code page follows WINDOWS_LANGUAGE),
# formula results and the 1904 date system by LibreOffice (BIFF8).
# Needs Debian's gnumeric and libreoffice-calc; the results are committed,
# so the tests themselves need neither.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_cells_books.py" "$work"
gnm() {  # source, target, export type, language
  HOME="$work" WINDOWS_LANGUAGE="$4" ssconvert -T "Gnumeric_Excel:$3" "$work/$1" "$data/$2" >/dev/null 2>&1
}
gnm cells-boolerr.gnumeric cells-boolerr-gnumeric7.xls excel_biff7 en_US
gnm cells-boolerr.gnumeric cells-boolerr-gnumeric8.xls excel_biff8 en_US
gnm cells-error-d2.gnumeric cells-error-d2-gnumeric8.xls excel_biff8 en_US
gnm cells-cp1251.gnumeric cells-cp1251-gnumeric7.xls excel_biff7 ru
gnm cells-cp1250.gnumeric cells-cp1250-gnumeric7.xls excel_biff7 cs
(cd "$work" && HOME="$work" soffice --headless --convert-to 'xls:MS Excel 97' --outdir "$work/out" ./*.fods >/dev/null)
for f in "$work"/out/*.xls; do
  cp "$f" "$data/$(basename "$f")"
done
