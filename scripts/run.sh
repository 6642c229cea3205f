#!/usr/bin/env bash
# Installs what building and running the programs needs, when missing (not
# the test tools: scripts/test.sh installs those), builds the window, the
# display emulator and xlsdump in build/, and starts the window. Run it from
# a desktop session (or under xvfb-run); packages are installed through sudo
# (or su) when needed.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! bash scripts/install-deps.sh run 2>/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    bash scripts/install-deps.sh run
  elif command -v sudo >/dev/null 2>&1; then
    sudo bash scripts/install-deps.sh run
  else
    echo "Installing the missing packages needs root:" >&2
    su root -c "bash '$PWD/scripts/install-deps.sh' run"
  fi
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOLLMERE_TESTS=OFF -DHOLLMERE_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target brisklet-hollmere hollmere-display xlsdump

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: start this from a desktop session, or try: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec build/bin/brisklet-hollmere
