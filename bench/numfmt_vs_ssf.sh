#!/usr/bin/env bash
# The number-format engine against npm ssf, side by side in one run: the same
# million values over the same twenty codes (numfmt_codes.txt), ours through
# <build>/bin/bench/numfmt_bench, ssf through node numfmt_ssf.js. Prints
# each one's median time per million values and the ratio; exits 1 when ours
# is not at least ten times faster.
#
# Usage: bench/numfmt_vs_ssf.sh BUILD_DIR [ROUNDS]
# ssf comes from $SSF_DIR (a folder where `npm install ssf` was run) or is
# installed by npm into a temporary folder that is removed afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: numfmt_vs_ssf.sh BUILD_DIR [ROUNDS]}
rounds=${2:-5}
bench="$build/bin/bench/numfmt_bench"
[ -x "$bench" ] || { echo "numfmt_vs_ssf.sh: $bench is not built (libbenchmark-dev, -DHOLLMERE_BENCH=ON)" >&2; exit 2; }
command -v node >/dev/null || { echo "numfmt_vs_ssf.sh: node is not installed" >&2; exit 2; }
if [ -z "${SSF_DIR:-}" ]; then
  SSF_DIR=$(mktemp -d)
  trap 'rm -rf "$SSF_DIR"' EXIT
  (cd "$SSF_DIR" && npm install --silent --no-audit --no-fund ssf >/dev/null)
fi
module="$SSF_DIR/node_modules/ssf"
echo "ssf $(node -p "require('$module/package.json').version"), node $(node --version)"

ours_ms=()
ssf_ms=()
for _ in $(seq "$rounds"); do
  ours_ms+=("$("$bench" --benchmark_filter=BM_FormatMillionValuesOverTwentyCodes --benchmark_format=json \
    --benchmark_repetitions=1 2>/dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')")
  ssf_ms+=("$(node "$here/numfmt_ssf.js" "$module" 1 | python3 -c 'import json,sys; print(json.load(sys.stdin)["ms"])')")
done
python3 - "${ours_ms[*]}" "${ssf_ms[*]}" <<'PY'
import statistics, sys
ours = [float(x) for x in sys.argv[1].split()]
ssf = [float(x) for x in sys.argv[2].split()]
o, s = statistics.median(ours), statistics.median(ssf)
print("ours: %.1f ms per million values (runs: %s)" % (o, " ".join("%.1f" % x for x in ours)))
print("ssf:  %.1f ms per million values (runs: %s)" % (s, " ".join("%.1f" % x for x in ssf)))
print("ours is %.1f times faster" % (s / o))
sys.exit(0 if s / o >= 10 else 1)
PY
