#!/usr/bin/env bash
# Makes the program's icon in the sizes desktops use (PNG, 16 to 256 dots)
# and the Windows icon with all of them from fieldstrength.svg, into the
# directory given (the build calls it; rsvg-convert and icotool come from
# Debian's librsvg2-bin and icoutils).
#
#   bash packaging/icons/make_icons.sh OUTPUT_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?the output directory}"
mkdir -p "$out"
pngs=()
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$here/fieldstrength.svg" -o "$out/fieldstrength-$size.png"
  pngs+=("$out/fieldstrength-$size.png")
done
# The largest stored as PNG inside the .ico, as Windows reads it since Vista;
# the others as bitmaps, which every version reads.
icotool -c -o "$out/fieldstrength.ico.part" "${pngs[@]:0:6}" -r "$out/fieldstrength-256.png"
mv "$out/fieldstrength.ico.part" "$out/fieldstrength.ico"
