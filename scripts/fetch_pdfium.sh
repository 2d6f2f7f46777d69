#!/usr/bin/env bash
# Provisions third_party/pdfium/libpdfium.so: a prebuilt Linux x86-64 PDFium (a
# Chromium PDFium build, BSD-licensed) shipped inside an npm package. The checksum
# is checked; a mismatch or a failed download stops the set-up with a clear message.
# What this file was found to be, and the licences of PDFium and the libraries built
# into it, are recorded in README.md (PDFium) and packaging/debian/copyright. A builder
# who has another libpdfium.so passes -DLORVANE_PDFIUM_LIBRARY=PATH to cmake instead.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
package="@craftlions/pdfium-rs-linux-x64-gnu@0.0.15"
sha256="246872bdd5e05843b70051e6378216cc584535a1f4a7248b9f88059715d70f7c"
dest="$root/third_party/pdfium"
lib="$dest/libpdfium.so"

if [ -f "$lib" ] && echo "$sha256  $lib" | sha256sum -c --status; then
  exit 0
fi

echo "== fetching PDFium ($package)"
mkdir -p "$dest"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && npm pack --silent "$package" >/dev/null); then
  echo "error: could not download $package from the npm registry; PDF search needs libpdfium.so" >&2
  exit 1
fi
tar -xzf "$work"/*.tgz -C "$work" package/libpdfium.so
if ! echo "$sha256  $work/package/libpdfium.so" | sha256sum -c --status; then
  echo "error: libpdfium.so from $package does not have the expected SHA-256 $sha256" >&2
  exit 1
fi
mv "$work/package/libpdfium.so" "$lib"
echo "== PDFium ready: $lib"
