#!/usr/bin/env bash
# Sets Lorvane up on a Debian 12 machine: installs what is missing, fetches PDFium,
# builds into build/, then either starts the program (run) or checks the formatting
# and runs every test (test).
#   bash scripts/setup.sh run     install, build and start the search window
#   bash scripts/setup.sh test    install, build and run all tests
set -euo pipefail

mode="${1:-run}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  qt6-base-dev qt6-base-dev-tools libgl-dev libfreetype-dev
  zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libzstd-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-chi-sim tesseract-ocr-eng
  fonts-noto-cjk qt6-translations-l10n
  nodejs npm
  xvfb xauth
  ripgrep pdfgrep
  locales
  clang libclang-rt-14-dev clang-format time
  desktop-file-utils appstream dpkg-dev file groff-base lintian debootstrap
  bash-completion zsh fish
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian (node and npm already on the PATH).
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi

bash "$root/scripts/fetch_pdfium.sh"

echo "== building"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j "$(nproc)"
cp "$root/third_party/pdfium/libpdfium.so" "$root/build/bin/libpdfium.so"

case "$mode" in
  test)
    echo "== checking the formatting"
    bash "$root/scripts/check_format.sh"
    echo "== testing"
    cd "$root/build"
    ctest --output-on-failure -j "$(nproc)"
    bash "$root/scripts/package_check.sh" "$root/build"
    bash "$root/scripts/hardening.sh"
    ;;
  run)
    if [ -x "$root/build/bin/lorvane" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
      exec "$root/build/bin/lorvane"
    elif [ -x "$root/build/bin/lorvane" ]; then
      echo "No display found: starting the search window under a virtual display (xvfb-run)."
      exec xvfb-run -a "$root/build/bin/lorvane"
    else
      "$root/build/bin/lorvane-cli" --help
    fi
    ;;
  *)
    echo "usage: bash scripts/setup.sh run|test" >&2
    exit 2
    ;;
esac
