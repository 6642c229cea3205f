#!/usr/bin/env bash
# Regenerates tests/data/reader-lo8.xls (BIFF8, saved by LibreOffice) and
# tests/data/reader-gnumeric5.xls (BIFF5, saved by Gnumeric from the first)
# from make_reader_books.py. Needs Debian's libreoffice-calc and gnumeric;
# the results are committed, so the tests need neither.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_reader_books.py" "$work/reader-book.fods"
(cd "$work" && HOME="$work" soffice --headless --convert-to 'xls:MS Excel 97' --outdir "$work/out" reader-book.fods >/dev/null)
cp "$work/out/reader-book.xls" "$data/reader-lo8.xls"
HOME="$work" ssconvert -T Gnumeric_Excel:excel_biff7 "$data/reader-lo8.xls" "$data/reader-gnumeric5.xls" >/dev/null 2>&1
