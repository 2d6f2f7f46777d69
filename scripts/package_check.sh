#!/usr/bin/env bash
# Checks Lorvane as a Linux user gets it. Builds the two .deb packages from a built
# tree (lorvane-cli: the command line, the reader helper and PDFium; lorvane: the
# window), checks their contents (layout, no RUNPATH, dependencies), runs lintian
# over them (any error or warning that the packages do not override fails the
# check) and validates the desktop entry, AppStream entry and manual pages. Then,
# as root, installs both with dpkg, runs the installed programs, removes them and
# checks that nothing of them is left behind:
#   - lorvane-cli over the shared corpus must list exactly the corpus files that
#     can be read (one text of each, from the corpus manifest) and report exactly
#     the files expected to fail, PDFs included, so the reader helper and PDFium
#     are found where installed;
#   - the search window, started offscreen with a fresh home, runs the same search
#     (a small library, tests/install/window_probe.cpp, is preloaded into the
#     installed binary to fill in the window and press its run button) and must
#     show the same files; on closing it writes its settings to the XDG location;
#   - started without that library and ended with SIGTERM, as at the end of a
#     desktop session, the window writes its settings to the XDG location too.
# No settings file may appear beside the installed programs (root may write there).
# Also as root, lorvane-cli alone is installed into a fresh minimal Debian 12
# (debootstrap --variant=minbase, from the mirror apt uses here), run there by a
# user who is not root over the same corpus, removed, and the system thrown away;
# when no mirror can be reached that part says so and is skipped
# (LORVANE_DEBIAN_MIRROR=URL names another mirror).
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
packages=(lorvane lorvane-cli)  # removal order: the window first
installed_by_us=0
chroot_dir=""
cleanup() {
  if [ "$installed_by_us" = 1 ]; then
    for p in "${packages[@]}"; do
      if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed; then
        echo "package check: removing $p after a failure" >&2
        dpkg --purge "$p" >/dev/null 2>&1 || true
      fi
    done
  fi
  remove_chroot
  rm -rf "$work"
}
remove_chroot() {
  [ -n "$chroot_dir" ] || return 0
  local m
  # What is mounted inside (our /proc; what a failed debootstrap left), deepest first.
  while IFS= read -r m; do umount "$m" 2>/dev/null || umount -l "$m" || true; done < <(
    awk -v d="$chroot_dir/" 'index($2, d) == 1 { print $2 }' /proc/mounts | sort -r
  )
  # Removed only once nothing is mounted there, never across into another file system.
  if awk -v d="$chroot_dir/" 'index($2, d) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
    echo "package check: $chroot_dir still has something mounted; left in place" >&2
  else
    rm -rf --one-file-system "$chroot_dir"
  fi
  chroot_dir=""
}
trap cleanup EXIT

# --- the packages --------------------------------------------------------------
step "building the .deb packages"
rm -f "$build"/lorvane_*.deb "$build"/lorvane-cli_*.deb
if ! cmake --build "$build" --target package >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  die "building the packages failed"
fi
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
arch="$(dpkg --print-architecture)"
deb="$build/lorvane_${version}_$arch.deb"
cli_deb="$build/lorvane-cli_${version}_$arch.deb"
for d in "$cli_deb" "$deb"; do
  [ -f "$d" ] || die "cpack did not write $d"
  echo "   $d: $(du -k "$d" | cut -f1) KB, installed $(dpkg-deb -f "$d" Installed-Size) KB"
done

unpacked="$work/unpacked"
cli_files="$work/cli-files"
dpkg-deb -x "$cli_deb" "$unpacked"
(cd "$unpacked" && find . ! -type d | sed 's|^\.||' | sort) >"$cli_files"
dpkg-deb -x "$deb" "$unpacked"
desktop=("$unpacked"/usr/share/applications/*.desktop)
{ [ "${#desktop[@]}" = 1 ] && [ -f "${desktop[0]}" ]; } || die "expected one desktop entry: ${desktop[*]}"
id="$(basename "${desktop[0]}" .desktop)"
# What belongs to which package; nothing internal on the PATH.
for f in /usr/bin/lorvane-cli /usr/libexec/lorvane/lorvane-reader /usr/libexec/lorvane/libpdfium.so \
  /usr/share/man/man1/lorvane-cli.1.gz /usr/share/doc/lorvane-cli/copyright \
  /usr/share/doc/lorvane-cli/changelog.gz /usr/share/lintian/overrides/lorvane-cli \
  /usr/share/bash-completion/completions/lorvane-cli /usr/share/zsh/vendor-completions/_lorvane-cli \
  /usr/share/fish/vendor_completions.d/lorvane-cli.fish; do
  grep -qxF "$f" "$cli_files" || die "lorvane-cli lacks $f"
done
for f in usr/bin/lorvane "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  usr/share/man/man1/lorvane.1.gz usr/share/doc/lorvane/copyright usr/share/doc/lorvane/changelog.gz; do
  [ -f "$unpacked/$f" ] || die "the package lacks /$f"
  ! grep -qxF "/$f" "$cli_files" || die "/$f belongs to lorvane, not to lorvane-cli"
done
[ "$(ls "$unpacked/usr/bin")" = "$(printf 'lorvane\nlorvane-cli')" ] ||
  die "/usr/bin holds more than the two programs: $(ls "$unpacked/usr/bin" | tr '\n' ' ')"
for size in 16 22 24 32 48 64 128 256; do
  png="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  file -b "$png" | grep -q "^PNG image data, $size x $size," || die "no ${size}x$size icon: $png"
done
grep -qx "Icon=$id" "${desktop[0]}" || die "the desktop entry does not name the icon $id"
grep -qx '  <project_license>Apache-2.0</project_license>' "$unpacked/usr/share/metainfo/$id.metainfo.xml" ||
  die "the AppStream entry does not give the licence"
for exe in usr/bin/lorvane usr/bin/lorvane-cli usr/libexec/lorvane/lorvane-reader; do
  # The programs find the helper and PDFium themselves; no search path is needed.
  ! readelf -d "$unpacked/$exe" | grep -qE '\((RUNPATH|RPATH)\)' || die "/$exe has a RUNPATH"
done
cli_depends="$(dpkg-deb -f "$cli_deb" Depends)"
cli_recommends="$(dpkg-deb -f "$cli_deb" Recommends)"
if grep -qiE 'qt|libx|xcb|libgl|fonts-|xdg-utils' <<<"$cli_depends, $cli_recommends"; then
  die "lorvane-cli needs a desktop: Depends: $cli_depends; Recommends: $cli_recommends"
fi
depends="$(dpkg-deb -f "$deb" Depends)"
recommends="$(dpkg-deb -f "$deb" Recommends)"
for d in "lorvane-cli (= $version)" libqt6widgets6 libc6; do
  [[ ", $depends," == *", $d"[\ ,]* ]] || die "lorvane's Depends lacks $d: $depends"
done
for d in fonts-noto-cjk qt6-translations-l10n xdg-utils; do
  [[ ", $recommends," == *", $d,"* ]] || die "lorvane's Recommends lacks $d: $recommends"
done
for d in tesseract-ocr-chi-sim tesseract-ocr-eng; do
  [[ ", $cli_recommends," == *", $d,"* ]] || die "lorvane-cli's Recommends lacks $d: $cli_recommends"
done
echo "   lorvane-cli Depends: $cli_depends"
echo "   lorvane-cli Recommends: $cli_recommends"
echo "   lorvane Depends: $depends"
echo "   lorvane Recommends: $recommends"

step "lintian --pedantic"
# Every tag is shown; errors and warnings fail the check unless overridden (the
# overrides, each with the reason, are installed by the packages themselves).
status=0
lintian --pedantic --display-info --display-experimental "$cli_deb" "$deb" >"$work/lintian.log" 2>&1 || status=$?
{ grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" || true; } | sed 's/^/   /'
[ "$status" -le 1 ] || die "lintian could not check the packages (status $status)"
if grep -qE '^[EW]: ' "$work/lintian.log"; then
  die "lintian reports errors or warnings"
fi
grep -qE '^[EWIPX]: ' "$work/lintian.log" || echo "   no tags"

step "validating the desktop entry, the AppStream entry and the manual pages"
desktop-file-validate "${desktop[0]}"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/$id.metainfo.xml"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  warnings="$(zcat "$page" | groff -k -Tutf8 -man -ww -z 2>&1)"
  [ -z "$warnings" ] || die "$(basename "$page"): $warnings"
done

step "shell completions and the manual page"
completions="$unpacked/usr/share"
bash_completion="$completions/bash-completion/completions/lorvane-cli"
zsh_completion="$completions/zsh/vendor-completions/_lorvane-cli"
fish_completion="$completions/fish/vendor_completions.d/lorvane-cli.fish"
# Every long option of the usage text must be completed by each shell.
LC_ALL=C "$unpacked/usr/bin/lorvane-cli" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/options"
[ -s "$work/options" ] || die "lorvane-cli --help names no option"
while IFS= read -r option; do
  grep -qE -- "'?$option([^a-z-]|\$)" "$zsh_completion" || die "the zsh completion lacks $option"
  grep -qE -- "-l ${option#--}( |\$)" "$fish_completion" || die "the fish completion lacks $option"
  # The manual page writes each as \-\-name.
  zcat "$unpacked/usr/share/man/man1/lorvane-cli.1.gz" | grep -qF -- "${option//-/\\-}" ||
    die "the manual page lorvane-cli(1) does not describe $option"
done <"$work/options"
# bash: the completion itself, run as bash-completion runs it.
complete_bash() {  # the words of the command line, the last one being completed
  PATH="$unpacked/usr/bin:$PATH" bash -c '
    source /usr/share/bash-completion/bash_completion && source "$1" || exit 1
    compopt() { :; }  # outside a real completion there are no options to set
    shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _lorvane_cli lorvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$bash_completion" "$@"
}
if [ -f /usr/share/bash-completion/bash_completion ]; then
  complete_bash lorvane-cli -- | sed -n 's/=$//; /^--/p' | sort -u | diff -u "$work/options" - >&2 ||
    die "the bash completion does not offer exactly the long options of --help"
  [ "$(complete_bash lorvane-cli -o '' | sort | tr '\n' ' ')" = "hits json list paths " ] ||
    die "the bash completion of -o: $(complete_bash lorvane-cli -o '' | tr '\n' ' ')"
  [ "$(complete_bash lorvane-cli -t pdf,do | tr '\n' ' ')" = "pdf,doc pdf,docx " ] ||
    die "the bash completion of -t pdf,do: $(complete_bash lorvane-cli -t pdf,do | tr '\n' ' ')"
else
  echo "   bash-completion is not installed: the bash completion is checked for syntax only"
  bash -n "$bash_completion" || die "the bash completion does not parse"
fi
if command -v zsh >/dev/null; then zsh -n "$zsh_completion" || die "the zsh completion does not parse"; fi
if command -v fish >/dev/null; then fish -n "$fish_completion" || die "the fish completion does not parse"; fi
echo "   $(wc -l <"$work/options") long options completed by bash, zsh and fish and described in lorvane-cli(1)"

# --- the programs ----------------------------------------------------------------
# What the corpus manifest promises: one text of every file that can be read (each
# must be listed), and the files that cannot be read (each must be reported).
# A row of tests/data/corpus_overrides.tsv replaces the manifest's row of the same
# file (a file the manifest calls unsupported that Lorvane reads, say).
awk -F'\t' 'FNR == 1 { next } NR == FNR { o[$1] = $0; next } { print ($1 in o) ? o[$1] : $0 }' \
  "$root/tests/data/corpus_overrides.tsv" "$corpus/manifest.tsv" >"$work/manifest"
texts="$(awk -F'\t' '$2 == "ok" { split($4, t, / \|\| /); printf "%s%s", (n++ ? "," : ""), t[1] }' "$work/manifest")"
awk -F'\t' -v c="$corpus" '$2 == "ok" { print c "/" $1 }' "$work/manifest" | sort >"$work/readable"
awk -F'\t' -v c="$corpus" '$2 == "fail" { print c "/" $1 }' "$work/manifest" | sort >"$work/failing"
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

# One run of lorvane-cli over the corpus against the manifest: STATUS, its standard
# output and error files, and where the corpus was seen by the run.
cli_run_matches() {
  local status="$1" out="$2" err="$3" seen="$4"
  [ "$status" = 0 ] || die "lorvane-cli ended with status $status: $(head -5 "$err")"
  sed "s|^$corpus/|$seen/|" "$work/readable" >"$work/readable.seen"
  sed "s|^$corpus/|$seen/|" "$work/failing" >"$work/failing.seen"
  sort "$out" | diff -u "$work/readable.seen" - >&2 || die "lorvane-cli did not list exactly the readable corpus files"
  sed 's/.*|//' "$err" | sort | diff -u "$work/failing.seen" - >&2 ||
    die "lorvane-cli did not report exactly the corpus files expected to fail"
  echo "   $(wc -l <"$work/readable") files listed, $(wc -l <"$work/failing") reported"
}

check_programs() {  # the bin folder of the installed programs
  local bin="$1" home pid status n caught

  step "lorvane-cli over the corpus ($bin/lorvane-cli)"
  status=0
  timeout -k 5 "$deadline_s" "$bin/lorvane-cli" -e "$texts" -t "$types" "$corpus" \
    >"$work/cli.out" 2>"$work/cli.err" </dev/null || status=$?
  cli_run_matches "$status" "$work/cli.out" "$work/cli.err" "$corpus"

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
  beside="$(find "$bin" "$bin/../libexec/lorvane" -maxdepth 1 -name '*.ini')"
  [ -z "$beside" ] || die "a settings file beside the installed program: $beside"
}

# The mirror apt uses here for bookworm (deb822 sources first, then sources.list),
# else Debian's own.
apt_mirror() {
  local f uri=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri="$(awk 'BEGIN { RS = ""; FS = "\n" }
      { u = ""; s = ""
        for (i = 1; i <= NF; i++) { if ($i ~ /^URIs:/) u = $i; if ($i ~ /^Suites:/) s = $i }
        if (s ~ /[ \t]bookworm([ \t]|$)/ && u != "") {
          sub(/^URIs:[ \t]*/, "", u); split(u, a, /[ \t]+/); print a[1]; exit } }' "$f")"
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri="$(awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
                              if ($(i + 1) == "bookworm") { print $i; exit } }' /etc/apt/sources.list)"
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

# lorvane-cli alone in a fresh minimal Debian 12: installed with dpkg, run by a user
# who is not root over a copy of the corpus, removed; then the system is thrown away.
check_fresh_system() {
  local mirror started=$SECONDS status uid leftover
  step "lorvane-cli in a fresh minimal Debian 12 (debootstrap --variant=minbase)"
  if ! command -v debootstrap >/dev/null; then
    echo "   debootstrap is not installed (scripts/setup.sh installs it): skipped"
    return 0
  fi
  mirror="${LORVANE_DEBIAN_MIRROR:-$(apt_mirror)}"
  chroot_dir="$(mktemp -d /var/tmp/lorvane-chroot.XXXXXX)"
  chmod 755 "$chroot_dir"  # its root folder, which every user must be able to enter
  if ! timeout -k 10 900 debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror" \
    >"$work/debootstrap.log" 2>&1; then
    echo "   debootstrap could not make the system from $mirror (is the mirror reachable?): skipped"
    tail -3 "$work/debootstrap.log" | sed 's/^/   /'
    remove_chroot
    return 0
  fi
  echo "   made from $mirror in $((SECONDS - started)) s"
  mount -t proc proc "$chroot_dir/proc"
  cp "$cli_deb" "$chroot_dir/tmp/lorvane-cli.deb"
  if ! chroot "$chroot_dir" dpkg -i /tmp/lorvane-cli.deb >"$work/chroot-dpkg.log" 2>&1; then
    # A dependency the minimal system lacks comes from the mirror, as apt would get it.
    cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2>/dev/null || true
    if ! chroot "$chroot_dir" env DEBIAN_FRONTEND=noninteractive apt-get -y -f --no-install-recommends install \
      >>"$work/chroot-dpkg.log" 2>&1; then
      cat "$work/chroot-dpkg.log" >&2
      die "lorvane-cli does not install into a minimal Debian 12"
    fi
  fi
  leftover="$(chroot "$chroot_dir" dpkg-query -W -f='${Package}\n' |
    grep -E '^(libqt|libx11|libxcb|libgl|fonts-|xdg-utils|qt6-)' || true)"
  [ -z "$leftover" ] || die "installing lorvane-cli brought desktop packages: $leftover"
  echo "   installed with its dependencies: $(dpkg-deb -f "$cli_deb" Depends)"

  cp -a "$corpus" "$chroot_dir/srv/corpus"
  chroot "$chroot_dir" useradd --create-home --shell /bin/sh searcher
  uid="$(chroot "$chroot_dir" id -u searcher)"
  run_as_searcher() {
    timeout -k 5 "$deadline_s" chroot --userspec="$uid:$uid" "$chroot_dir" \
      env -i HOME=/home/searcher PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
  }
  [ -z "$(run_as_searcher sh -c 'command -v lorvane-reader' || true)" ] || die "lorvane-reader is on the PATH"
  status=0
  run_as_searcher lorvane-cli -e "$texts" -t "$types" /srv/corpus \
    >"$work/chroot.out" 2>"$work/chroot.err" </dev/null || status=$?
  cli_run_matches "$status" "$work/chroot.out" "$work/chroot.err" /srv/corpus

  chroot "$chroot_dir" dpkg --purge lorvane-cli >"$work/chroot-dpkg.log" 2>&1 ||
    { cat "$work/chroot-dpkg.log" >&2; die "dpkg --purge lorvane-cli failed in the fresh system"; }
  leftover="$(chroot "$chroot_dir" find /usr /etc -name '*lorvane*' 2>/dev/null || true)"
  [ -z "$leftover" ] || die "left behind in the fresh system: $leftover"
  remove_chroot
  echo "   removed, nothing left; the system thrown away ($((SECONDS - started)) s in all)"
}

if [ "$(id -u)" -ne 0 ]; then
  check_programs "$unpacked/usr/bin"
  step "not root: installing and removing the packages, here and in a fresh Debian 12, skipped (run as root to check them)"
  exit 0
fi
check_fresh_system
installed_here() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
if installed_here lorvane || installed_here lorvane-cli; then
  check_programs "$unpacked/usr/bin"
  step "lorvane is already installed on this machine: left alone, installing and removing skipped"
  exit 0
fi

# --- installed, used, removed ------------------------------------------------------
step "installing with dpkg -i"
installed_by_us=1
if ! dpkg -i "$cli_deb" "$deb" >"$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log" >&2
  die "dpkg -i failed"
fi
dpkg -L lorvane lorvane-cli >"$work/files"
check_programs /usr/bin

step "removing with dpkg --purge"
dpkg --purge "${packages[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; die "dpkg --purge failed"; }
installed_by_us=0
for p in "${packages[@]}"; do
  ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "installed" || die "$p is still installed"
done
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder stays only while it is another package's too or holds others' files.
    dpkg -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ] || left+=("$path")
  else
    left+=("$path")
  fi
done < <(sort -u "$work/files")
# Nor anything else of ours under /usr (a checkout or build tree there excepted).
while IFS= read -r path; do left+=("$path"); done < <(
  find /usr \( -path "$root" -o -path "$build" \) -prune -o -name '*lorvane*' -print 2>/dev/null
)
[ "${#left[@]}" = 0 ] || die "left behind after removal: ${left[*]}"
echo "   $(sort -u "$work/files" | wc -l) installed paths, none left"
step "passed"
