#!/usr/bin/env bash
# check-package.sh [BUILD_DIR]   (default build)
#
# Checks what a configured and built tree installs and packages:
#   1. `cmake --install` into a temporary prefix gives every file that is
#      meant to be installed; the desktop entry passes desktop-file-validate,
#      each manual page renders without a warning, the systemd units start the
#      program installed under that prefix, and the installed programs answer
#      --help and --version. The documentation folder holds the copyright
#      file in machine-readable form and every file the README links to.
#   2. `cpack -G DEB` in BUILD_DIR gives brisklet-hollmere_<version>_<arch>.deb
#      with its dependencies, description and maintainer; it lists the same
#      files under /usr, the programs extracted from it answer --version (the
#      window program without any display server), and the window program
#      keeps its settings in the user's configuration folder. Where lintian
#      is installed, it reports no error and no warning on the package, and
#      every override the package ships gives its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(cd "${1:-build}" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}

programs=(brisklet-hollmere hollmere-display xlsdump)
units=()
for unit in "$source_dir"/dist/systemd/*.service.in; do
  [ -e "$unit" ] && units+=("$(basename "$unit" .in)")
done

# The files under the prefix, relative to it.
doc=share/doc/brisklet-hollmere
expected=()
for p in "${programs[@]}"; do expected+=("bin/$p" "share/man/man1/$p.1.gz"); done
expected+=(share/applications/brisklet-hollmere.desktop
  share/icons/hicolor/scalable/apps/brisklet-hollmere.svg
  "$doc/README.md" "$doc/copyright")
for size in 16 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/brisklet-hollmere.png")
done
[ -e "$source_dir/CHANGELOG.md" ] && expected+=("$doc/CHANGELOG.md" "$doc/changelog.gz")
for f in "$source_dir"/examples/* "$source_dir"/docs/*.png; do
  [ -f "$f" ] && expected+=("$doc/${f#"$source_dir"/}")
done
for u in "${units[@]}"; do expected+=("lib/systemd/user/$u"); done

# Runs a program as a user without a display server would, with a home of
# its own so that nothing touches the real settings.
run_bare() {
  mkdir -p "$tmp/home"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
    timeout 10 "$@" </dev/null
}

# PROGRAM_PATH NAME: --version prints "NAME <version>" and --help a usage,
# both on stdout with exit status 0.
check_answers() {
  local path=$1 name=$2 out
  if ! out=$(run_bare "$path" --version 2>/dev/null); then
    fail "$path --version did not exit 0"
  elif ! grep -qE "^$name [0-9]+\.[0-9]+" <<<"$out"; then
    fail "$path --version printed '$out'"
  fi
  if [ "${3:-}" = help ]; then
    if ! out=$(run_bare "$path" --help 2>/dev/null); then
      fail "$path --help did not exit 0"
    elif [ -z "$out" ]; then
      fail "$path --help printed nothing on stdout"
    fi
  fi
}

# FILE is a copyright file in the machine-readable format (DEP-5): a header
# paragraph naming the format, then Files paragraphs that each give
# Copyright and License, and every license they name only by its short
# name spelled out in a License paragraph of its own.
check_dep5() {
  local problems
  problems=$(awk '
    function field(line) { return substr(line, 1, index(line, ":") - 1) }
    function end_paragraph() {
      if (n == 0) return
      if (n == 1) {
        if (fields["Format"] !~ /^https?:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/?$/)
          print "the first paragraph does not name the format"
      } else if ("Files" in fields) {
        if (!("Copyright" in fields)) print "a Files paragraph (" fields["Files"] ") has no Copyright"
        if (!("License" in fields)) print "a Files paragraph (" fields["Files"] ") has no License"
        else if (!text) named[fields["License"]] = 1
      } else if ("License" in fields) {
        if (text) spelled[fields["License"]] = 1
        else print "the License paragraph " fields["License"] " has no text"
      } else {
        print "paragraph " n " is neither a Files nor a License paragraph"
      }
      delete fields; text = 0; last = ""
    }
    /^[ \t]*$/ { end_paragraph(); in_par = 0; next }
    /^[ \t]/ { if (last == "License") text = 1; next }
    /^[A-Za-z-]+:/ {
      if (!in_par) { in_par = 1; n++ }
      last = field($0); value = substr($0, length(last) + 2); sub(/^[ \t]+/, "", value)
      fields[last] = value; next
    }
    { print "line " NR " is not a field: " $0 }
    END {
      end_paragraph()
      if (n < 2) print "no Files paragraph"
      for (l in named) if (!(l in spelled)) print "the license " l " is named but never spelled out"
    }
  ' "$1")
  [ -z "$problems" ] || fail "$1 is not in the machine-readable format: ${problems//$'\n'/; }"
}

# 1. cmake --install
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "cmake --install did not install $f"
done
# Nothing else: no tests, no benchmarks, no xlsbench.
while IFS= read -r f; do
  printf '%s\n' "${expected[@]}" | grep -qxF "$f" || fail "cmake --install installed $f, which it should not"
done < <(cd "$prefix" && find . -type f | sed 's|^\./||')
desktop-file-validate "$prefix/share/applications/brisklet-hollmere.desktop" || fail "desktop-file-validate failed"
for p in "${programs[@]}"; do
  page=$prefix/share/man/man1/$p.1.gz
  [ -f "$page" ] || continue
  if ! warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null); then
    fail "man -l $p.1.gz failed"
  elif [ -n "$warnings" ]; then
    fail "man -l $p.1.gz warns: $warnings"
  fi
  if ! zcat "$page" | grep -q '^\.SH "\?EXIT STATUS'; then fail "$p.1.gz has no EXIT STATUS section"; fi
done
# Every picture and file the installed README links to is installed beside
# it, under the same relative path.
while IFS= read -r target; do
  [ -e "$prefix/$doc/$target" ] || fail "the installed README links to $target, which is not installed"
done < <(grep -oE '\]\([^)#]+' "$prefix/$doc/README.md" | sed 's/^](//' | grep -vE '^[a-z]+:')
check_dep5 "$prefix/$doc/copyright"
for u in "${units[@]}"; do
  grep -qE "^ExecStart=[-@:+!]*$prefix/bin/brisklet-hollmere( |$)" "$prefix/lib/systemd/user/$u" ||
    fail "$u does not start $prefix/bin/brisklet-hollmere"
done
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] && check_answers "$prefix/bin/$p" "$p" help
done

# 2. cpack -G DEB
rm -f "$build"/brisklet-hollmere_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB failed"; }
arch=$(dpkg --print-architecture)
debs=("$build"/brisklet-hollmere_*_"$arch".deb)
if [ ! -f "${debs[0]}" ]; then
  fail "cpack made no brisklet-hollmere_<version>_$arch.deb"
else
  deb=${debs[0]}
  version=$(dpkg-deb -f "$deb" Version)
  [ "$(basename "$deb")" = "brisklet-hollmere_${version}_$arch.deb" ] || fail "package file name $(basename "$deb")"
  for field in Maintainer Description Depends; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
  done
  # dpkg-shlibdeps found the libraries the programs link.
  for lib in libc6 libqt6core6 libqt6widgets6 libzip4 libexpat1; do
    dpkg-deb -f "$deb" Depends | grep -qE "(^|, )$lib( |,|$)" || fail "the package does not depend on $lib"
  done
  listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  for f in "${expected[@]}"; do
    grep -qxF "./usr/$f" <<<"$listing" || fail "the package does not hold /usr/$f"
  done
  root=$tmp/root
  dpkg-deb -x "$deb" "$root"
  for p in "${programs[@]}"; do
    [ -x "$root/usr/bin/$p" ] && check_answers "$root/usr/bin/$p" "$p"
  done
  # Installed, the program keeps its settings in the user's configuration
  # folder: its own folder is not the user's to write. Run headless and
  # stopped by SIGTERM, it saves them there. Root may write anywhere, so as
  # root the check runs as nobody.
  bin=$root/usr/bin
  home=$tmp/user-home
  mkdir -p "$home"
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$tmp"
    chown nobody "$home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  chmod a-w "$bin"
  status=0
  "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME HOME="$home" \
    timeout --preserve-status -s TERM 2 "$bin/brisklet-hollmere" --headless \
    --display 127.0.0.1:9 </dev/null >/dev/null 2>&1 || status=$?
  chmod u+w "$bin"
  [ "$status" -eq 0 ] || fail "the installed program, run headless and stopped by SIGTERM, exited $status"
  [ -f "$home/.config/brisklet-hollmere/brisklet-hollmere.oxp" ] ||
    fail "the installed program did not keep its settings in ~/.config/brisklet-hollmere/"
  [ ! -e "$bin/brisklet-hollmere.oxp" ] || fail "the installed program wrote its settings beside itself"
  # Lintian, as Debian's archive would run it: no error and no warning; an
  # override is only ever there with the reason on the comment line above.
  if command -v lintian >/dev/null; then
    if ! tags=$(lintian --fail-on error,warning "$deb" 2>"$tmp/lintian.err"); then
      fail "lintian: $(grep -v 'root privileges' "$tmp/lintian.err")${tags:+$'\n'}$tags"
    fi
    overrides=$root/usr/share/lintian/overrides/brisklet-hollmere
    if [ -f "$overrides" ]; then
      bare=$(awk '!/^[ \t]*(#|$)/ && prev !~ /^[ \t]*#/ { print } { prev = $0 }' "$overrides")
      [ -z "$bare" ] || fail "lintian overrides without their reason on a comment line above: $bare"
    fi
  else
    echo "check-package: lintian is not installed; the package is not linted"
  fi
  echo "check-package: $(basename "$deb"), $(wc -l <<<"$listing") entries"
fi

if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures problem(s)" >&2
  exit 1
fi
echo "check-package: install and package are complete"
