#!/usr/bin/env bash
# Installs what is missing, builds the window and the display emulator in
# build/, and starts the window. Run it from a desktop session (or under
# xvfb-run); packages are installed through sudo (or su) when needed.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! bash scripts/install-deps.sh 2>/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    bash scripts/install-deps.sh
  elif command -v sudo >/dev/null 2>&1; then
    sudo bash scripts/install-deps.sh
  else
    echo "Installing the missing packages needs root:" >&2
    su root -c "bash '$PWD/scripts/install-deps.sh'"
  fi
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target brisklet-hollmere hollmere-display

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: start this from a desktop session, or try: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec build/bin/brisklet-hollmere
