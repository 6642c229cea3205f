#!/usr/bin/env bash
# check-package.sh [BUILD_DIR]   (default build)
#
# Checks what a configured and built tree installs and packages:
#   1. `cmake --install` into a temporary prefix gives every file that is
#      meant to be installed; the desktop entry passes desktop-file-validate,
#      each manual page renders without a warning, the systemd units start the
#      program installed under that prefix, and the installed programs answer
#      --help and --version.
#   2. `cpack -G DEB` in BUILD_DIR gives brisklet-hollmere_<version>_<arch>.deb
#      with its dependencies, description and maintainer; it lists the same
#      files under /usr, the programs extracted from it answer --version (the
#      window program without any display server), and the window program
#      keeps its settings in the user's configuration folder.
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
expected=()
for p in "${programs[@]}"; do expected+=("bin/$p" "share/man/man1/$p.1"); done
expected+=(share/applications/brisklet-hollmere.desktop
  share/icons/hicolor/scalable/apps/brisklet-hollmere.svg
  share/doc/brisklet-hollmere/README.md)
for size in 16 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/brisklet-hollmere.png")
done
[ -e "$source_dir/CHANGELOG.md" ] && expected+=(share/doc/brisklet-hollmere/CHANGELOG.md)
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
  page=$prefix/share/man/man1/$p.1
  [ -f "$page" ] || continue
  if ! warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null); then
    fail "man -l $p.1 failed"
  elif [ -n "$warnings" ]; then
    fail "man -l $p.1 warns: $warnings"
  fi
  if ! grep -q '^\.SH "\?EXIT STATUS' "$page"; then fail "$p.1 has no EXIT STATUS section"; fi
done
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
  for lib in libc6 libqt6core6 libqt6widgets6; do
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
    timeout --preserve-status -s TERM 2 "$bin/brisklet-hollmere" --headless --workbook "$tmp/none.xls" \
    --display 127.0.0.1:9 </dev/null >/dev/null 2>&1 || status=$?
  chmod u+w "$bin"
  [ "$status" -eq 0 ] || fail "the installed program, run headless and stopped by SIGTERM, exited $status"
  [ -f "$home/.config/brisklet-hollmere/brisklet-hollmere.oxp" ] ||
    fail "the installed program did not keep its settings in ~/.config/brisklet-hollmere/"
  [ ! -e "$bin/brisklet-hollmere.oxp" ] || fail "the installed program wrote its settings beside itself"
  echo "check-package: $(basename "$deb"), $(wc -l <<<"$listing") entries"
fi

if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures problem(s)" >&2
  exit 1
fi
echo "check-package: install and package are complete"
