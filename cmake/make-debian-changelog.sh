#!/bin/sh
# make-debian-changelog.sh CHANGELOG VERSION MAINTAINER OUTPUT
#
# Writes the package's changelog.gz: the entry of VERSION in the format
# Debian tools read (`apt changelog`, lintian), made from the section
# "## VERSION" of CHANGELOG (the project's own CHANGELOG.md), each of its
# items one "*" item folded to 78 columns. A version without a section gets
# a one-line entry. The package's version has no Debian revision, so this
# one file is both the upstream and the Debian changelog.
#
# The entry's date is the time of the last commit (or $SOURCE_DATE_EPOCH, or
# CHANGELOG's own time outside a checkout), so that the same sources give
# the same file; gzip -9n keeps no name or time of its own.
set -eu
changelog=$1
version=$2
maintainer=$3
output=$4

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
elif ! epoch=$(git -C "$(dirname "$changelog")" log -1 --format=%ct 2>/dev/null) || [ -z "$epoch" ]; then
  epoch=$(stat -c %Y "$changelog")
fi
date=$(LC_ALL=C date -u -R -d "@$epoch")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The items of the version's section, one per line, Markdown's backquotes
# dropped.
awk -v version="$version" '
  /^## / { in_section = ($2 == version); next }
  !in_section { next }
  /^- / { if (item != "") print item; item = substr($0, 3); next }
  /^  +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
  /^$/ { if (item != "") print item; item = "" }
  END { if (item != "") print item }
' "$changelog" | tr -d '`' >"$work/items"
[ -s "$work/items" ] || echo "Version $version." >"$work/items"

{
  echo "brisklet-hollmere ($version) stable; urgency=medium"
  echo
  while IFS= read -r item; do
    printf '%s\n' "$item" | fold -s -w 74 | sed -e 's/ *$//' -e '1s/^/  * /' -e '1!s/^/    /'
  done <"$work/items"
  echo
  echo " -- $maintainer  $date"
} >"$work/changelog"

gzip -9n <"$work/changelog" >"$output"
