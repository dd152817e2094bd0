#!/usr/bin/env bash
# Renders the program's icon into the PNG sizes of the hicolor theme,
# data/icons/<N>x<N>/org.kalvena.kalvena.png: the small sizes (16, 22 and 24) from their own
# drawings, org.kalvena.kalvena-<N>.svg, made on that size's pixel grid (the yen sign alone, dark
# on light, so that it reads at 16 pixels), the others from org.kalvena.kalvena.svg. Run it after
# changing a drawing and commit the PNGs, so that a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
. ../../scripts/debian-packages.sh
install_missing librsvg2-bin

for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  drawing=org.kalvena.kalvena-$size.svg
  [ -f "$drawing" ] || drawing=org.kalvena.kalvena.svg
  rsvg-convert --width "$size" --height "$size" "$drawing" -o "${size}x${size}/org.kalvena.kalvena.png"
done
echo "rendered into data/icons/"
