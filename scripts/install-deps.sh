#!/usr/bin/env bash
# Installs the Debian packages that are missing, for one of two uses:
#
#   install-deps.sh run    what building and running the programs needs
#   install-deps.sh test   that, and what the tests, the fuzzers, the manual
#                          pages and the package check need (the default)
#
# As root it runs apt-get itself; otherwise it prints the line to run.
set -euo pipefail
cd "$(dirname "$0")/.."

use=${1:-test}
case "$use" in
  run | test) ;;
  *)
    echo "usage: install-deps.sh [run|test]" >&2
    exit 2
    ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev fonts-dejavu-core
  libzip-dev libexpat1-dev
)
# xlsdump writes its JSON with nlohmann/json for as long as its source
# includes it.
if grep -q 'nlohmann/' tools/xlsdump/*.cpp 2>/dev/null; then
  packages+=(nlohmann-json3-dev)
fi
if [ "$use" = test ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    clang clang-format libclang-rt-14-dev
    xvfb xauth
    help2man desktop-file-utils dpkg-dev file man-db lintian
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run: sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
