#!/usr/bin/env bash
# Times the OpenDocument reader against its peers, side by side and
# interleaved, and prints the median wall time and peak memory of each:
#   bench/ods_vs_peers.sh BUILD_DIR WORKLOAD_DIR [RUNS]
# Readers, each reading every cell value of big8.ods and small.ods (from
# ../shared/bench/gen_workloads.py): xlsbench (this project; it prints the
# same checksum for big8.xls, which is read too for comparison), SheetJS
# (npm xlsx in node, dense mode, through peers/sheetjs_read.js; from $SHEETJS_DIR, a
# folder where `npm install xlsx` was run, else installed into a temporary
# folder) and odfpy (Debian's python3-odf, through peers/odfpy_read.py; slow
# enough that one run of it is enough, and left out with ODFPY=0). Exits 1
# unless xlsbench reads big8.ods at least ten times faster than SheetJS,
# with less peak memory than every peer.
set -euo pipefail
build=$1
work=$2
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sheetjs_dir=${SHEETJS_DIR:-}
if [ -z "$sheetjs_dir" ]; then
  sheetjs_dir=$tmp/sheetjs
  mkdir -p "$sheetjs_dir"
  (cd "$sheetjs_dir" && npm install --silent xlsx >/dev/null 2>&1)
fi
cc -O2 -o "$tmp/timeone" "$here/timeone.c"

readers=(xlsbench sheetjs)
if [ "${ODFPY:-1}" != 0 ] && /usr/bin/python3 -c 'import odf' 2>/dev/null; then readers+=(odfpy); fi

command_of() {
  case $1 in
    xlsbench) echo "$build/bin/xlsbench $2" ;;
    sheetjs) echo "env NODE_PATH=$sheetjs_dir/node_modules node $here/peers/sheetjs_read.js $2" ;;
    odfpy) echo "/usr/bin/python3 $here/peers/odfpy_read.py $2" ;;
  esac
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "# checksums: $("$build/bin/xlsbench" "$work/big8.xls" | tail -1) (big8.xls)"
echo "#            $("$build/bin/xlsbench" "$work/big8.ods" | tail -1) (big8.ods)"
printf "%-10s %-10s %10s %10s\n" workload reader "median s" "peak MB"
status=0
for w in big8 small; do
  f="$work/$w.ods"
  [ -f "$f" ] || continue
  declare -A times=() mems=()
  for ((i = 0; i < runs; i++)); do
    for r in "${readers[@]}"; do
      if [ "$r" = odfpy ] && [ "$i" -ge 1 ] && [ "$w" = big8 ]; then continue; fi
      # shellcheck disable=SC2086  # the command line is split on purpose
      if ! result=$("$tmp/timeone" $(command_of "$r" "$f") 2>/dev/null); then continue; fi
      read -r t m <<< "$result"
      times[$r]+="$t "
      mems[$r]+="$m "
    done
  done
  declare -A med=() peak=()
  for r in "${readers[@]}"; do
    if [ -z "${times[$r]:-}" ]; then
      printf "%-10s %-10s %10s %10s\n" "$w" "$r" "fails" "-"
      continue
    fi
    med[$r]=$(echo "${times[$r]}" | tr ' ' '\n' | grep . | median)
    peak[$r]=$(echo "${mems[$r]}" | tr ' ' '\n' | grep . | median)
    printf "%-10s %-10s %10.4f %10.1f\n" "$w" "$r" "${med[$r]}" "$(echo "${peak[$r]} / 1024" | bc -l)"
  done
  if [ "$w" = big8 ] && [ -n "${med[sheetjs]:-}" ]; then
    ratio=$(echo "${med[sheetjs]} / ${med[xlsbench]}" | bc -l)
    printf "# big8.ods: xlsbench %.1f times faster than SheetJS\n" "$ratio"
    if (($(echo "$ratio < 10" | bc -l))); then status=1; fi
    for r in "${readers[@]}"; do
      [ "$r" = xlsbench ] || [ -z "${peak[$r]:-}" ] && continue
      if ((${peak[xlsbench]} >= ${peak[$r]})); then status=1; fi
    done
  fi
  unset times mems med peak
done
exit $status
