#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG into packaging/hicolor/.
# The PNGs are committed, so building and packaging need no SVG renderer; run this
# after changing the SVG. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
icons="$root/packaging/hicolor"
id="example.lorvane.Lorvane"

if ! command -v rsvg-convert >/dev/null; then
  echo "error: rsvg-convert not found; install librsvg2-bin" >&2
  exit 1
fi
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$icons/scalable/apps/$id.svg" \
    -o "$icons/${size}x${size}/apps/$id.png"
done
echo "== icons rendered under $icons"
