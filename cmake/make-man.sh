#!/bin/sh
# make-man.sh PROGRAM INCLUDE OUTPUT VERSION
#
# Writes PROGRAM's manual page with help2man. The program's own --help is the
# manual: its usage, description and options, and each block it heads with a
# line of its own such as "Exit status:" after the options, which becomes a
# section of the page ("EXIT STATUS"). The INCLUDE file adds the name line,
# what --help does not say (files, environment, see also) and sections that
# stand in for blocks --help lacks; a section of INCLUDE that --help also
# has is left out, so nothing is said twice.
#
# The program runs without a display server, so that the window program
# answers --help without opening its window. A program that does not answer
# --help and --version with exit status 0 still gets a page, from INCLUDE and
# a one-line synopsis, and a warning says so.
set -eu
program=$1
include=$2
output=$3
version=$4
name=$(basename "$program")

bare() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$@" </dev/null
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ulimit -c 0

if bare "$program" --help >"$work/help" 2>/dev/null && bare "$program" --version >/dev/null 2>&1; then
  subject=$program
else
  echo "warning: $name does not answer --help and --version yet; its manual page has no option list" >&2
  subject=$work/$name
  cat >"$subject" <<STUB
#!/bin/sh
case "\$1" in
  --version) echo "$name $version" ;;
  *) echo "Usage: $name [OPTION]..." ;;
esac
STUB
  chmod +x "$subject"
  "$subject" --help >"$work/help"
fi

# The headings of --help's blocks, upper case: "Exit status:" -> EXIT STATUS.
grep -E '^[A-Za-z][^:]*:$' "$work/help" | sed 's/:$//' | tr '[:lower:]' '[:upper:]' >"$work/headings" || true
awk -v headings="$work/headings" '
  BEGIN { while ((getline h < headings) > 0) have[h] = 1 }
  /^\[/ { s = $0; gsub(/^\[[<=>]?|\].*$/, "", s); skip = (toupper(s) in have) }
  !skip { print }
' "$include" >"$work/include"

bare help2man --no-info --section=1 --include="$work/include" --output="$work/page" "$subject"

# After OPTIONS, each "Heading:" block of --help is a section of its own.
awk '
  /^\.SH / { after_options = ($0 ~ /^\.SH OPTIONS/) || after_options }
  after_options && /^\.SS ".*:"$/ {
    h = $0; sub(/^\.SS "/, "", h); sub(/:"$/, "", h)
    print ".SH \"" toupper(h) "\""; next
  }
  { print }
' "$work/page" >"$output"
