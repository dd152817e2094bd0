#!/usr/bin/env bash
# Renders the program's icon, data/icons/org.kalvena.kalvena.svg, into the PNG sizes of the
# hicolor theme, data/icons/<N>x<N>/org.kalvena.kalvena.png. Run it after changing the drawing
# and commit the PNGs, so that a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
. ../../scripts/debian-packages.sh
install_missing librsvg2-bin

for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" org.kalvena.kalvena.svg -o "${size}x${size}/org.kalvena.kalvena.png"
done
echo "rendered into data/icons/"
