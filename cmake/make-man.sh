#!/bin/sh
# make-man.sh PROGRAM INCLUDE OUTPUT VERSION
#
# Writes PROGRAM's manual page with help2man: the options from the program's
# own --help and --version, the rest (files, exit status, output formats) from
# the INCLUDE file. The program runs without a display server, so that the
# window program answers --help without opening its window.
#
# A program that does not answer --help and --version with exit status 0
# still gets a page, from the INCLUDE file and a one-line synopsis, and a
# warning says so.
set -eu
program=$1
include=$2
output=$3
version=$4
name=$(basename "$program")

probe() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$program" "$1" </dev/null >/dev/null 2>&1
}

ulimit -c 0
if probe --help && probe --version; then
  exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    help2man --no-info --section=1 --include="$include" --output="$output" "$program"
fi

echo "warning: $name does not answer --help and --version yet; its manual page has no option list" >&2
stub_dir=$(mktemp -d)
trap 'rm -rf "$stub_dir"' EXIT
stub="$stub_dir/$name"
cat >"$stub" <<STUB
#!/bin/sh
case "\$1" in
  --version) echo "$name $version" ;;
  *) echo "Usage: $name [OPTION]..." ;;
esac
STUB
chmod +x "$stub"
help2man --no-info --section=1 --include="$include" --output="$output" "$stub"
