#!/usr/bin/env bash
# Checks Lorvane as a Linux user gets it. Builds the .deb from a built tree, checks
# its contents (layout, RUNPATH, dependencies) and validates its desktop entry,
# AppStream entry and manual pages. Then, as root, installs it with dpkg, runs the
# installed programs, removes it and checks that nothing of it is left behind:
#   - lorvane-cli over the shared corpus must list exactly the corpus files that
#     can be read (one text of each, from the corpus manifest) and report exactly
#     the files expected to fail, PDFs included, so PDFium is found where installed;
#   - the search window, started offscreen with a fresh home, runs the same search
#     (a small library, tests/install/window_probe.cpp, is preloaded into the
#     installed binary to fill in the window and press its run button) and must
#     show the same files; on closing it writes its settings to the XDG location;
#   - started without that library and ended with SIGTERM, as at the end of a
#     desktop session, the window writes its settings to the XDG location too.
# No settings file may appear beside the installed programs (root may write there).
# Not as root, the same programs are checked unpacked in a temporary folder instead,
# and the installation and removal are skipped with a message.
#   bash scripts/package_check.sh [BUILD_DIR]     (default build/, built with the UI)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
corpus="$(cd "$root/../shared/corpus" && pwd)"
probe="$build/lib/libwindow_probe.so"
types="doc,docx,wps,xls,xlsx,pdf,txt"
deadline_s=120  # for each program run

step() { echo "== package [${SECONDS} s]: $*"; }
die() {
  echo "package check: $*" >&2
  exit 1
}

work="$(mktemp -d)"
installed_by_us=0
cleanup() {
  if [ "$installed_by_us" = 1 ] && dpkg-query -W -f='${Status}' lorvane 2>/dev/null | grep -q installed; then
    echo "package check: removing the package after a failure" >&2
    dpkg --purge lorvane >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

[ -f "$probe" ] || die "$probe is missing: build with the UI and the tests (the default)"

# --- the package ---------------------------------------------------------------
step "building the .deb"
if ! cmake --build "$build" --target package >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  die "building the package failed"
fi
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
deb="$build/lorvane_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || die "cpack did not write $deb"
echo "   $deb"

unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
desktop=("$unpacked"/usr/share/applications/*.desktop)
{ [ "${#desktop[@]}" = 1 ] && [ -f "${desktop[0]}" ]; } || die "expected one desktop entry: ${desktop[*]}"
id="$(basename "${desktop[0]}" .desktop)"
for f in usr/bin/lorvane usr/bin/lorvane-cli usr/bin/lorvane-reader usr/lib/lorvane/libpdfium.so \
  "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  usr/share/man/man1/lorvane-cli.1.gz usr/share/man/man1/lorvane.1.gz; do
  [ -f "$unpacked/$f" ] || die "the package lacks /$f"
done
for size in 16 22 24 32 48 64 128 256; do
  png="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  file -b "$png" | grep -q "^PNG image data, $size x $size," || die "no ${size}x$size icon: $png"
done
grep -qx "Icon=$id" "${desktop[0]}" || die "the desktop entry does not name the icon $id"
for exe in lorvane lorvane-cli lorvane-reader; do
  runpath="$(readelf -d "$unpacked/usr/bin/$exe" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')"
  # shellcheck disable=SC2016 # $ORIGIN is the dynamic loader's, not the shell's
  [ "$runpath" = '$ORIGIN/../lib/lorvane' ] || die "$exe has RUNPATH '$runpath'"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for d in fonts-noto-cjk qt6-translations-l10n libqt6widgets6 libc6; do
  [[ ", $depends," == *", $d"[\ ,]* ]] || die "Depends lacks $d: $depends"
done
echo "   Depends: $depends"

step "validating the desktop entry, the AppStream entry and the manual pages"
desktop-file-validate "${desktop[0]}"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/$id.metainfo.xml"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  warnings="$(zcat "$page" | groff -k -Tutf8 -man -ww -z 2>&1)"
  [ -z "$warnings" ] || die "$(basename "$page"): $warnings"
done

# --- the programs ----------------------------------------------------------------
# What the corpus manifest promises: one text of every file that can be read (each
# must be listed), and the files that cannot be read (each must be reported).
texts="$(awk -F'\t' 'NR > 1 && $2 == "ok" { split($4, t, / \|\| /); printf "%s%s", (n++ ? "," : ""), t[1] }' "$corpus/manifest.tsv")"
awk -F'\t' -v c="$corpus" 'NR > 1 && $2 == "ok" { print c "/" $1 }' "$corpus/manifest.tsv" | sort >"$work/readable"
awk -F'\t' -v c="$corpus" 'NR > 1 && $2 == "fail" { print c "/" $1 }' "$corpus/manifest.tsv" | sort >"$work/failing"
{ [ -s "$work/readable" ] && [ -s "$work/failing" ]; } || die "no corpus manifest at $corpus"

# A fresh home for one run of the window; XDG_CONFIG_HOME inside it.
fresh_home() {
  local home="$work/$1"
  mkdir -p "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  echo "$home"
}
run_window() {  # HOME then the command; the window offscreen, with that home
  local home="$1"
  shift
  exec env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=offscreen "$@"
}
settings_written() {  # HOME, what the run was
  [ -s "$1/config/lorvane/lorvane.ini" ] || die "$2: no settings file at $1/config/lorvane/lorvane.ini"
}

check_programs() {  # the bin folder of the installed programs
  local bin="$1" home pid status n caught

  step "lorvane-cli over the corpus ($bin/lorvane-cli)"
  status=0
  timeout -k 5 "$deadline_s" "$bin/lorvane-cli" -e "$texts" -t "$types" "$corpus" \
    >"$work/cli.out" 2>"$work/cli.err" </dev/null || status=$?
  [ "$status" = 0 ] || die "lorvane-cli ended with status $status: $(head -5 "$work/cli.err")"
  sort "$work/cli.out" | diff -u "$work/readable" - >&2 || die "lorvane-cli did not list exactly the readable corpus files"
  sed 's/.*|//' "$work/cli.err" | sort | diff -u "$work/failing" - >&2 ||
    die "lorvane-cli did not report exactly the corpus files expected to fail"
  echo "   $(wc -l <"$work/readable") files listed, $(wc -l <"$work/failing") reported"

  step "the window: one search ($bin/lorvane, offscreen)"
  home="$(fresh_home search)"
  status=0
  (run_window "$home" timeout -k 5 "$deadline_s" env LD_PRELOAD="$probe" \
    LORVANE_PROBE_FOLDERS="$corpus" LORVANE_PROBE_TEXTS="$texts" LORVANE_PROBE_TYPES="$types" \
    LORVANE_PROBE_OUT="$work/window.out" "$bin/lorvane") >"$work/window.log" 2>&1 </dev/null ||
    status=$?
  [ "$status" = 0 ] || die "the window ended with status $status: $(cat "$work/window.log")"
  grep -vx 'failures [0-9]*' "$work/window.out" | sort | diff -u "$work/readable" - >&2 ||
    die "the window did not show exactly the readable corpus files"
  n="$(wc -l <"$work/failing")"
  grep -qx "failures $n" "$work/window.out" || die "the window did not count $n failures: $(tail -1 "$work/window.out")"
  settings_written "$home" "the search"
  grep -qF "$corpus" "$home/config/lorvane/lorvane.ini" ||
    die "the settings file does not remember the folder searched"
  echo "   $(wc -l <"$work/readable") rows, $n failures; settings in $home/config/lorvane/"

  step "the window: closed by SIGTERM as at the end of a session"
  home="$(fresh_home term)"
  # exec all the way down: $! is the window's own process.
  (run_window "$home" "$bin/lorvane") >"$work/term.log" 2>&1 </dev/null &
  pid=$!
  # Ready once SIGTERM is caught: the window installs that handler as it shows.
  for ((n = 0; ; n++)); do
    kill -0 "$pid" 2>/dev/null || die "the window ended by itself: $(cat "$work/term.log")"
    caught="$(sed -n 's/^SigCgt:\t//p' "/proc/$pid/status" 2>/dev/null || true)"
    [ -n "$caught" ] && (((0x$caught >> 14) & 1)) && break
    [ "$n" -lt $((deadline_s * 10)) ] || { kill -KILL "$pid"; die "the window did not come up in $deadline_s s"; }
    sleep 0.1
  done
  kill -TERM "$pid"
  for ((n = 0; ; n++)); do
    kill -0 "$pid" 2>/dev/null || break
    [ "$n" -lt $((deadline_s * 10)) ] || { kill -KILL "$pid"; die "the window did not close on SIGTERM in $deadline_s s"; }
    sleep 0.1
  done
  status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || die "the window ended with status $status on SIGTERM: $(cat "$work/term.log")"
  settings_written "$home" "SIGTERM"

  local beside
  beside="$(find "$bin" "$bin/../lib/lorvane" -maxdepth 1 -name '*.ini')"
  [ -z "$beside" ] || die "a settings file beside the installed program: $beside"
}

if [ "$(id -u)" -ne 0 ]; then
  check_programs "$unpacked/usr/bin"
  step "not root: installing and removing the .deb skipped (run as root to check them)"
  exit 0
fi
if dpkg-query -W -f='${Status}' lorvane 2>/dev/null | grep -q "ok installed"; then
  check_programs "$unpacked/usr/bin"
  step "lorvane is already installed on this machine: left alone, installing and removing skipped"
  exit 0
fi

# --- installed, used, removed ------------------------------------------------------
step "installing with dpkg -i"
installed_by_us=1
if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log" >&2
  die "dpkg -i failed"
fi
dpkg -L lorvane >"$work/files"
check_programs /usr/bin

step "removing with dpkg --purge"
dpkg --purge lorvane >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; die "dpkg --purge failed"; }
installed_by_us=0
! dpkg-query -W -f='${Status}' lorvane 2>/dev/null | grep -q "installed" || die "lorvane is still installed"
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder stays only while it is another package's too or holds others' files.
    dpkg -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ] || left+=("$path")
  else
    left+=("$path")
  fi
done <"$work/files"
# Nor anything else of ours under /usr (a checkout or build tree there excepted).
while IFS= read -r path; do left+=("$path"); done < <(
  find /usr \( -path "$root" -o -path "$build" \) -prune -o -name '*lorvane*' -print 2>/dev/null
)
[ "${#left[@]}" = 0 ] || die "left behind after removal: ${left[*]}"
echo "   $(wc -l <"$work/files") installed paths, none left"
step "passed"
