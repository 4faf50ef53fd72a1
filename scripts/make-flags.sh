#!/usr/bin/env bash
# Regenerates assets/flags/: one PNG per two-letter country code, rendered
# from the MIT-licensed "flag-icons" SVG set of the npm registry. The screens
# draw flags 3:2 with rounded corners, so the 4:3 pictures are cut to 3:2
# around their centre and their corners are rounded here, once: that needs
# no effect support in the renderer. 72 px wide covers a 28 px flag on a
# screen scaled 250 %. The PNGs are committed, so the build never runs this.
# Needs npm, rsvg-convert (librsvg2-bin), ImageMagick and optipng.
set -euo pipefail

version=7.6.0
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/assets/flags
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "flag-icons@$version" >/dev/null && tar xzf "flag-icons-$version.tgz")

rm -f "$out"/*.png
mkdir -p "$out"
for svg in "$work"/package/flags/4x3/??.svg; do
  code=$(basename "$svg" .svg)
  # "xx" is the set's placeholder for an unknown country: the app draws its
  # own globe for that.
  [[ $code == xx ]] && continue
  rsvg-convert --width 72 --height 54 --format png "$svg" -o "$work/$code.png"
  convert "$work/$code.png" -gravity center -crop 72x48+0+0 +repage \
    \( -size 72x48 xc:none -fill white -draw "roundrectangle 0,0 71,47 8,8" \) \
    -compose DstIn -composite "$out/$code.png"
done
optipng -quiet -o5 -strip all "$out"/*.png
cp "$work/package/LICENSE" "$out/LICENSE"
echo "flag-icons $version: $(ls "$out"/*.png | wc -l) flags in $out"
