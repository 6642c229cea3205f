#!/usr/bin/env bash
# Regenerates tests/data/xlsx/: the BIFF8 fixtures of tests/data saved again
# by LibreOffice as .xlsx (the same workbook in both formats), two saved by
# Gnumeric, the workbooks make_xlsx_openpyxl.py writes with openpyxl and
# make_xlsx_handmade.py by hand (no stored formula results), and truth.json, every cell's value as openpyxl
# reads it from the file's own stored values (for the openpyxl files, from
# LibreOffice's recalculation of them).
# Needs Debian's libreoffice-calc, gnumeric and python3-openpyxl; the results
# are committed, so the tests themselves need none of them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
out=$data/xlsx
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# The BIFF8 files LibreOffice reads as their writers meant them (its BIFF5
# import reads the Gnumeric BIFF5 texts otherwise).
books=(cells-1904-lo cells-boolerr-lo cells-boolerr-gnumeric8 cells-error-d2-gnumeric8 engine-rules
  formula-gnumeric-biff8 formulas-filled formulas-filled-gnumeric8 reader-lo8 scoreboard-ranks
  snapshot-big-d2 snapshot-blank-d2 snapshot-good snapshot-negative snapshot-text-d2)
for b in "${books[@]}"; do cp "$data/$b.xls" "$work/"; done
(cd "$work" && HOME="$work" soffice --headless --convert-to xlsx --outdir "$out" ./*.xls >/dev/null)
HOME="$work" ssconvert -T Gnumeric_Excel:xlsx2 "$data/formulas-filled.xls" "$out/formulas-filled-gnumeric.xlsx" \
  >/dev/null 2>&1
HOME="$work" ssconvert -T Gnumeric_Excel:xlsx2 "$data/cells-boolerr-lo.xls" "$out/cells-boolerr-gnumeric.xlsx" \
  >/dev/null 2>&1
/usr/bin/python3 "$here/make_xlsx_openpyxl.py" "$out"
/usr/bin/python3 "$here/make_xlsx_handmade.py" "$out"
# openpyxl and the hand-made files store no results: LibreOffice computes
# them for the truth.
mkdir -p "$work/recalc"
(cd "$out" && HOME="$work" soffice --headless --convert-to xlsx --outdir "$work/recalc" openpyxl-*.xlsx handmade-*.xlsx \
  >/dev/null)
/usr/bin/python3 "$here/xlsx_truth.py" "$out" "$work/recalc" >"$out/truth.json"
