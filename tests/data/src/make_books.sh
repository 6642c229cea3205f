#!/usr/bin/env bash
# Regenerates the small workbooks in tests/data (and examples/scoreboard.xls)
# from make_fods.py, make_engine_fods.py and make_names_fods.py: BIFF8 saved by LibreOffice, BIFF5
# by Gnumeric.
# Needs Debian's libreoffice-calc and gnumeric; the results are committed,
# so the tests themselves need neither.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_fods.py" "$work"
python3 "$here/make_engine_fods.py" "$work"
python3 "$here/make_names_fods.py" "$work"
(cd "$work" && HOME="$work" soffice --headless --convert-to 'xls:MS Excel 97' --outdir "$work/out" ./*.fods >/dev/null)
for f in "$work"/out/*.xls; do
  name=$(basename "$f" .xls)
  if [ "$name" = scoreboard ]; then
    cp "$f" "$data/../../examples/scoreboard.xls"
  else
    cp "$f" "$data/$name.xls"
  fi
done
HOME="$work" ssconvert -T Gnumeric_Excel:excel_biff7 "$work/out/snapshot-good.xls" "$data/snapshot-good-biff5.xls" >/dev/null 2>&1
# The names and calls through names as Gnumeric writes them (BIFF7 puts
# its names before its sheets, BIFF8 an add-in's SUPBOOK first).
for v in 7 8; do
  HOME="$work" ssconvert -T Gnumeric_Excel:excel_biff$v "$work/out/engine-names.xls" \
    "$data/engine-names-gnumeric$v.xls" >/dev/null 2>&1
done
# The filled formulas as Gnumeric writes them, BIFF7 and BIFF8.
for v in 7 8; do
  HOME="$work" ssconvert -T Gnumeric_Excel:excel_biff$v "$work/out/formulas-filled.xls" \
    "$data/formulas-filled-gnumeric$v.xls" >/dev/null 2>&1
done
