#!/usr/bin/env bash
# Renders the program's icon (data/icons/brisklet-hollmere.svg) into the PNG
# sizes that are installed beside it. The PNGs are committed, so neither the
# build nor the package needs the renderer; run this after editing the SVG.
# Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"

for size in 16 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" brisklet-hollmere.svg -o "${size}x${size}/brisklet-hollmere.png"
done
