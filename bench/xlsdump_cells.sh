#!/usr/bin/env bash
# Checks that `xlsdump cells` follows the cells a file holds, not the area of
# its used range:
#   bench/xlsdump_cells.sh BUILD_DIR [WORK_DIR]
# Writes two workbooks into WORK_DIR (a temporary folder by default) with the
# BIFF5 writer of ../shared/bench/gen_workloads.py (no LibreOffice needed):
#   merged.xls  a few cells under one merged area over the whole sheet
#               (65,536 x 256 positions): well under 2 s
#   big50.xls   the big8 model over 20 sheets, about 50 MB and 3,000,000
#               cells: under 800 MB peak memory
# and prints the wall time and peak memory of one dump of each (timeone.c).
# Exits 1 when a dump misses its target.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
gen=${GEN_WORKLOADS:-$here/../../shared/bench/gen_workloads.py}
work=${2:-}
cleanup=()
if [ -z "$work" ]; then
  work=$(mktemp -d)
  cleanup+=("$work")
fi
mkdir -p "$work"
timeone_bin=$(mktemp -u)
cleanup+=("$timeone_bin")
trap 'rm -rf "${cleanup[@]}"' EXIT
cc -O2 -o "$timeone_bin" "$here/timeone.c"

/usr/bin/python3 - "$gen" "$work" <<'PY'
import os, random, struct, sys, types
gen, work = sys.argv[1], sys.argv[2]
sys.modules.setdefault("xlwt", types.ModuleType("xlwt"))  # only the BIFF5 writer is used
sys.path.insert(0, os.path.dirname(gen))
import gen_workloads as g

merged = os.path.join(work, "merged.xls")
if not os.path.exists(merged):
    model = [("Sheet1", [(0, [(0, "n", 42.0, None)]), (3, [(5, "n", 7.0, None)])])]
    stream = g.biff5_stream(model)
    assert stream.endswith(g.rec(0x000A, b""))
    # MERGEDCELLS before the sheet's EOF: rows 0-65535, columns 0-255.
    area = g.rec(0x00E5, struct.pack("<HHHHH", 1, 0, 65535, 0, 255))
    with open(merged, "wb") as f:
        f.write(g.compound_document("Book", stream[:-4] + area + stream[-4:]))

big = os.path.join(work, "big50.xls")
if not os.path.exists(big):
    g.SHEETS8 = 20
    g.write_biff5(g.model_big(random.Random("%d-big" % g.SEED)), big)
PY

status=0
check() {
  local name=$1 file=$2 max_s=$3 max_mb=$4
  read -r t kb <<< "$("$timeone_bin" "$build/bin/xlsdump" cells "$file")"
  local mb
  mb=$(echo "$kb / 1024" | bc -l)
  local verdict=ok
  if (( $(echo "$t > $max_s || $mb > $max_mb" | bc -l) )); then
    verdict=OVER
    status=1
  fi
  printf "%-10s %8.1f MB file %8.3f s %8.1f MB peak  (target < %s s, < %s MB) %s\n" "$name" \
    "$(echo "$(stat -c %s "$file") / 1048576" | bc -l)" "$t" "$mb" "$max_s" "$max_mb" "$verdict"
}
check merged "$work/merged.xls" 0.5 100
check big50 "$work/big50.xls" 60 800
exit $status
