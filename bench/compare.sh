#!/usr/bin/env bash
# Times whole processes side by side, interleaved, and prints medians:
#   bench/compare.sh BUILD_DIR WORKLOAD_DIR [RUNS]
# Readers: xlsbench (this project), the floor decoder (xlsfloor decode, from
# ../shared/bench when present), freexl (bench/peers/freexl_read.c, when
# libfreexl-dev is installed), xlrd (when python3-xlrd is installed) and
# Apache POI (bench/peers/PoiRead.java, when libapache-poi-java and a JDK
# are installed), each reading every cell value. Workloads come from
# ../shared/bench/gen_workloads.py.
set -euo pipefail
build=$1
work=$2
runs=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
floor=${XLSFLOOR:-$here/../../shared/bench/xlsfloor}
xlrd_script=$(mktemp)
poi_dir=$(mktemp -d)
trap 'rm -rf "$xlrd_script" "${freexl_bin:-}" "${timeone_bin:-}" "$poi_dir"' EXIT
cat > "$xlrd_script" <<'PY'
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
n = 0
total = 0.0
for sheet in book.sheets():
    for r in range(sheet.nrows):
        for v in sheet.row_values(r):
            if v == "":
                continue
            n += 1
            total += len(v) if isinstance(v, str) else float(v)
print(n, total)
PY

readers=("xlsbench" "floor")
[ -x "$floor" ] || readers=("xlsbench")
# freexl through its C library, when Debian's libfreexl-dev is installed,
# linked dynamically: its fastest form (linked statically, its character
# conversions load their modules at run time and it starts slower).
freexl_bin=$(mktemp -u)
if [ -f /usr/include/freexl.h ] && cc -O2 -o "$freexl_bin" "$here/peers/freexl_read.c" -lfreexl 2>/dev/null; then
  readers+=("freexl")
fi
if /usr/bin/python3 -c 'import xlrd' 2>/dev/null; then readers+=("xlrd"); fi
# Apache POI (Debian's libapache-poi-java) through peers/PoiRead.java, when
# it and a JDK are installed.
poi_cp=/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:/usr/share/java/commons-codec.jar
if [ -f /usr/share/java/poi.jar ] && command -v javac >/dev/null &&
   javac -cp "$poi_cp" -d "$poi_dir" "$here/peers/PoiRead.java" 2>/dev/null; then
  readers+=("poi")
fi

command_of() {
  case $1 in
    xlsbench) echo "$build/bin/xlsbench $2" ;;
    floor) echo "$floor decode $2" ;;
    freexl) echo "$freexl_bin $2" ;;
    xlrd) echo "/usr/bin/python3 $xlrd_script $2" ;;
    poi) echo "java -cp $poi_dir:$poi_cp PoiRead $2" ;;
  esac
}

# One run: wall seconds and peak resident kilobytes of the reader's own
# process, from bench/timeone.c: to the microsecond, and without the
# start-up of a wrapper such as /usr/bin/time, which varies by as much as a
# small workload takes.
timeone_bin=$(mktemp -u)
cc -O2 -o "$timeone_bin" "$here/timeone.c"
measure() {
  # shellcheck disable=SC2086  # the command line is split on purpose
  "$timeone_bin" $1
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Which readers are linked statically: start-up differs by about a
# millisecond, which matters on the small workload.
for r in "${readers[@]}"; do
  bin=$(command_of "$r" x | cut -d' ' -f1)
  if file -L "$bin" 2>/dev/null | grep -q "statically linked"; then echo "# $r: static"; else echo "# $r: dynamic"; fi
done
printf "%-10s %-10s %10s %10s\n" workload reader "median s" "peak MB"
for w in big8 wide8 big5 small; do
  f="$work/$w.xls"
  [ -f "$f" ] || continue
  declare -A times=() mems=()
  for ((i = 0; i < runs; i++)); do
    for r in "${readers[@]}"; do
      # The slow peers: three runs are enough for their medians on the big
      # workloads.
      if { [ "$r" = xlrd ] || [ "$r" = freexl ] || [ "$r" = poi ]; } && [ "$i" -ge 3 ] && [ "$w" != wide8 ] && [ "$w" != small ]; then
        continue
      fi
      # A reader that cannot read the workload (POI reads no BIFF5) shows
      # as failing there.
      if ! result=$(measure "$(command_of "$r" "$f")" 2>/dev/null); then continue; fi
      read -r t m <<< "$result"
      times[$r]+="$t "
      mems[$r]+="$m "
    done
  done
  for r in "${readers[@]}"; do
    if [ -z "${times[$r]:-}" ]; then
      printf "%-10s %-10s %10s %10s\n" "$w" "$r" "fails" "-"
      continue
    fi
    t=$(echo "${times[$r]}" | tr ' ' '\n' | grep . | median)
    m=$(echo "${mems[$r]}" | tr ' ' '\n' | grep . | median)
    printf "%-10s %-10s %10.4f %10.1f\n" "$w" "$r" "$t" "$(echo "$m / 1024" | bc -l)"
  done
  unset times mems
done
