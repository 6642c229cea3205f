#!/usr/bin/env bash
# Regenerates tests/data/corpus-shown-lo.json: the text LibreOffice shows for
# every number and date cell of the real-workbook corpus (its CSV export "as
# shown", en-US, one file per sheet), which the corpus comparison of the
# shown texts checks `xlsdump cells` against. Needs Debian's libreoffice-calc
# and the corpus (../shared/corpus/real, or the folder given); the result is
# committed, so the tests need neither LibreOffice nor this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
corpus=${1:-${HOLLMERE_REAL_CORPUS:-$data/../../../shared/corpus/real}}
[ -d "$corpus" ] || { echo "make_corpus_shown.sh: no corpus folder (give it as the argument)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
csv='csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1'
HOME="$work" soffice --headless --convert-to "$csv" --outdir "$work/csv" "$corpus"/*.xls >/dev/null 2>&1
python3 "$here/collect_corpus_shown.py" "$corpus" "$work/csv" "$data/corpus-shown-lo.json"
