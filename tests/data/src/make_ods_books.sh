#!/usr/bin/env bash
# Regenerates tests/data/ods: every .xls workbook of tests/data and examples/ saved again by
# LibreOffice as .ods, the number formats and alignments workbook of
# make_ods_books.py (written by xlwt, saved by LibreOffice), one flat .fods,
# and truth.json, the values the .ods files store as odfpy reads them.
# Needs Debian's libreoffice-calc, python3-xlwt and python3-odf; the results
# are committed, so the tests themselves need none of them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
out="$data/ods"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
/usr/bin/python3 "$here/make_ods_books.py" styles "$work/styles-lo.xls"
lo() { HOME="$work" soffice -env:UserInstallation="file://$work/profile" --headless "$@" >/dev/null 2>&1; }
lo --convert-to ods --outdir "$out" "$data"/*.xls "$data"/../../examples/*.xls "$work/styles-lo.xls"
lo --convert-to fods --outdir "$out" "$data/reader-lo8.xls"
/usr/bin/python3 "$here/make_ods_books.py" truth "$out/truth.json" "$out"/*.ods
