#!/usr/bin/env bash
# The .xlsx reader against its peers, side by side in one run, interleaved:
#   bench/xlsx_compare.sh BUILD_DIR WORKLOAD_DIR [RUNS]
# Readers: xlsbench (this project) on FILE.xls and FILE.xlsx, openpyxl
# (read-only, stored values; peers/openpyxl_read.py, when python3-openpyxl
# is installed) and SheetJS (peers/sheetjs_read.js; `npm install xlsx` into
# a temporary folder, when node and npm are there) on FILE.xlsx. Prints the
# median wall time and peak memory of each, each run timed by timeone.c, and
# the ratio of each peer's time to xlsbench's on the same file. Workloads
# come from ../shared/bench/gen_workloads.py (big8.xlsx, small.xlsx).
set -euo pipefail
build=$1
work=$2
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

readers=("xlsbench")
if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then readers+=("openpyxl"); fi
if command -v node >/dev/null && command -v npm >/dev/null &&
  (cd "$tmp" && echo "{}" >package.json && npm install --prefix "$tmp" --silent --no-audit --no-fund xlsx >/dev/null 2>&1); then
  readers+=("sheetjs")
fi
cc -O2 -o "$tmp/timeone" "$here/timeone.c"

command_of() {
  case $1 in
    xlsbench) echo "$build/bin/xlsbench $2" ;;
    openpyxl) echo "/usr/bin/python3 $here/peers/openpyxl_read.py $2" ;;
    sheetjs) echo "env NODE_PATH=$tmp/node_modules node $here/peers/sheetjs_read.js $2" ;;
  esac
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf "%-11s %-10s %10s %10s %8s\n" workload reader "median s" "peak MB" "x ours"
for w in big8 small; do
  [ -f "$work/$w.xlsx" ] || continue
  declare -A times=() mems=()
  for ((i = 0; i < runs; i++)); do
    for r in xlsbench-xls "${readers[@]}"; do
      if [ "$r" = xlsbench-xls ]; then
        [ -f "$work/$w.xls" ] || continue
        cmd=$(command_of xlsbench "$work/$w.xls")
      else
        cmd=$(command_of "$r" "$work/$w.xlsx")
      fi
      # shellcheck disable=SC2086  # the command line is split on purpose
      if ! result=$("$tmp/timeone" $cmd 2>/dev/null); then continue; fi
      read -r t m <<<"$result"
      times[$r]+="$t "
      mems[$r]+="$m "
    done
  done
  ours=$(echo "${times[xlsbench]}" | tr ' ' '\n' | grep . | median)
  for r in xlsbench-xls "${readers[@]}"; do
    [ -n "${times[$r]:-}" ] || continue
    t=$(echo "${times[$r]}" | tr ' ' '\n' | grep . | median)
    m=$(echo "${mems[$r]}" | tr ' ' '\n' | grep . | median)
    label=$w.xlsx
    [ "$r" = xlsbench-xls ] && label=$w.xls
    printf "%-11s %-10s %10.4f %10.1f %8.1f\n" "$label" "${r%-xls}" "$t" "$(echo "$m / 1024" | bc -l)" \
      "$(echo "$t / $ours" | bc -l)"
  done
  unset times mems
done
# The checksums must agree between the two forms of each workbook.
for w in big8 small; do
  [ -f "$work/$w.xlsx" ] && [ -f "$work/$w.xls" ] || continue
  a=$("$build/bin/xlsbench" "$work/$w.xls")
  b=$("$build/bin/xlsbench" "$work/$w.xlsx")
  if [ "$a" = "$b" ]; then echo "# $w: xlsbench prints the same for .xls and .xlsx: $a"; else echo "# $w: DIFFERENT: '$a' / '$b'"; fi
done
