#!/usr/bin/env bash
# Regenerates the programs' binary resources from their drawings:
#   resources/ICON0.ico   from resources/icon.svg (150 px) and
#                         resources/icon-small.svg (32 and 16 px)
#   resources/BITMAP0.bmp from resources/diagram.svg (663 x 412 px)
#   resources/icon-16.png, icon-32.png (from icon-small.svg) and
#   icon-128.png, icon-256.png (from icon.svg): the same icon for the
#   desktop's icon theme (installed by packaging/CMakeLists.txt)
# Needs rsvg-convert (Debian librsvg2-bin), python3 and the fonts
# Liberation Sans or DejaVu Sans (Cyrillic labels of the diagram).
set -euo pipefail
cd "$(dirname "$0")/.."

command -v rsvg-convert >/dev/null || { echo "make-resources: rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rsvg-convert -w 150 -h 150 resources/icon.svg -o "$tmp/icon-150.png"
rsvg-convert -w 32 -h 32 resources/icon-small.svg -o "$tmp/icon-32.png"
rsvg-convert -w 16 -h 16 resources/icon-small.svg -o "$tmp/icon-16.png"
python3 scripts/make_resources.py ico resources/ICON0.ico \
  "$tmp/icon-150.png" "$tmp/icon-32.png" "$tmp/icon-16.png"

rsvg-convert -w 663 -h 412 -b white resources/diagram.svg -o "$tmp/diagram.png"
python3 scripts/make_resources.py bmp resources/BITMAP0.bmp "$tmp/diagram.png"

for size in 16 32; do
  rsvg-convert -w $size -h $size resources/icon-small.svg -o resources/icon-$size.png
done
for size in 128 256; do
  rsvg-convert -w $size -h $size resources/icon.svg -o resources/icon-$size.png
done

echo "make-resources: resources/ICON0.ico resources/BITMAP0.bmp resources/icon-{16,32,128,256}.png"
