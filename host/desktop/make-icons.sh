#!/usr/bin/env bash
# Draws the app icon (a white check on a rounded brand-green square) at 1024 px and scales it down to every
# hicolor size the desktop entry uses. Needs ImageMagick; rewrites icons/ beside itself. Not part of the build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 1024x1024 xc:none -fill '#07C160' -draw 'roundrectangle 64,64 959,959 208,208' \
  -fill none -stroke white -strokewidth 104 \
  -draw 'stroke-linecap round stroke-linejoin round polyline 288,528 448,688 752,368' "$work/big.png"
for size in 16 24 32 48 64 128 256 512; do
  dir=$here/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  convert "$work/big.png" -filter Lanczos -resize "${size}x${size}" -strip "PNG32:$dir/com.orvane.tallyway.desktop.png"
done
