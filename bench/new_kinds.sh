#!/usr/bin/env bash
# Times lorvane-cli on the further kinds of documents against the nearest Debian tool,
# run once per file and piped into grep -F, the way a script would search such a tree.
# One tree per kind of at least 200 files (copies of the test fixtures and of the
# corpus files of that kind that open), one text that occurs in none of them (every
# file is read to its end), both commands timed in turn in the same run.
#
#   bash bench/new_kinds.sh [COPIES]     (default 30 copies of each source file, at
#                                         least 200 files per kind)
#
# Peers (Debian packages odt2txt, catdoc, unrtf, unzip, sed, grep):
#   odt, ods, odp   odt2txt FILE | grep -F TEXT
#   ppt             catppt FILE | grep -F TEXT
#   rtf             unrtf --text FILE | grep -F TEXT
#   et              xls2csv FILE | grep -F TEXT
#   pptx            unzip -p FILE 'ppt/slides/*.xml' 'ppt/notesSlides/*.xml' | sed 's/<[^>]*>/ /g' | grep -F TEXT
#   ofd             unzip -p FILE '*/Content.xml' | sed 's/<[^>]*>/ /g' | grep -F TEXT
#   (no Debian tool reads .pptx or .ofd; unzip and sed do the least any reader must)
# Timing: farm-bench (A/B in turn, median ratio) when it is on the PATH, else hyperfine.
#
# Measured (2 cores, Release build, 3 runs each, median wall time for the whole tree,
# lorvane-cli / peer):
#   odt  201 files  0.118 s / 7.46 s  (63x)     pptx 201 files  0.174 s / 7.80 s  (45x)
#   ods  200 files  0.176 s / 12.8 s  (73x)     ppt  201 files  0.031 s / 1.88 s  (59x)
#   odp  201 files  0.098 s / 4.70 s  (49x)     rtf  200 files  0.035 s / 1.94 s  (56x)
#   et   200 files  0.024 s / 1.60 s  (67x)     ofd  201 files  0.287 s / 4.95 s  (21x)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
copies="${1:-30}"
cli="$root/build/bin/lorvane-cli"
corpus="$root/../shared/corpus-new-kinds"
text="lorvane absent text"
[ -x "$cli" ] || { echo "build lorvane-cli first (cmake --build build --target lorvane-cli)" >&2; exit 2; }
for tool in odt2txt catppt unrtf xls2csv unzip; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install odt2txt catdoc unrtf unzip" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Source files per kind: the fixtures and the corpus files expected to open, up to
# 1 MB; OpenDocument ones up to 100 KB (odt2txt alone needs some 20 s for the 350 KB
# corpus document, which would make the comparison about that one file).
sources() {
  local f limit=1048576
  case "$1" in odt|ods|odp) limit=102400 ;; esac
  all_sources "$1" | while read -r f; do
    [ "$(stat -c %s "$f")" -le "$limit" ] && echo "$f"
  done
  true
}
all_sources() {
  local kind="$1"
  find "$root/tests" -name "*.$kind" -type f
  [ "$kind" = ppt ] && { gunzip -c "$root/tests/presentation/data/slides.ppt.gz" >"$work/slides.ppt"; echo "$work/slides.ppt"; }
  if [ -f "$corpus/manifest.tsv" ]; then
    awk -F'\t' -v k=".$kind" 'NR > 1 && $2 == "ok" && substr($1, length($1) - length(k) + 1) == k { print $1 }' \
      "$corpus/manifest.tsv" | while read -r p; do echo "$corpus/$p"; done
  fi
}

make_tree() {
  local kind="$1" dir="$work/$1" n=0 i
  mkdir -p "$dir"
  mapfile -t files < <(sources "$kind")
  [ "${#files[@]}" -gt 0 ] || { echo "no $kind sources" >&2; exit 2; }
  while [ "$n" -lt 200 ] || [ "$n" -lt $((copies * ${#files[@]})) ]; do
    for f in "${files[@]}"; do cp "$f" "$dir/f$n.$kind"; n=$((n + 1)); done
  done
  echo "$n"
}

peer() {
  local kind="$1" dir="$work/$1"
  case "$kind" in
    odt|ods|odp) echo "for f in $dir/*.$kind; do odt2txt \"\$f\" | grep -F -q '$text'; done; true" ;;
    ppt) echo "for f in $dir/*.$kind; do catppt \"\$f\" | grep -F -q '$text'; done; true" ;;
    rtf) echo "for f in $dir/*.$kind; do unrtf --text \"\$f\" 2>/dev/null | grep -F -q '$text'; done; true" ;;
    et) echo "for f in $dir/*.$kind; do xls2csv \"\$f\" | grep -F -q '$text'; done; true" ;;
    pptx) echo "for f in $dir/*.$kind; do unzip -p \"\$f\" 'ppt/slides/*.xml' 'ppt/notesSlides/*.xml' | sed 's/<[^>]*>/ /g' | grep -F -q '$text'; done; true" ;;
    ofd) echo "for f in $dir/*.$kind; do unzip -p \"\$f\" '*/Content.xml' | sed 's/<[^>]*>/ /g' | grep -F -q '$text'; done; true" ;;
  esac
}

for kind in ${KINDS:-odt ods odp pptx ppt rtf et ofd}; do
  count="$(make_tree "$kind")"
  echo "== $kind: $count files"
  ours="$cli -e '$text' -t $kind $work/$kind"
  theirs="$(peer "$kind")"
  if command -v farm-bench >/dev/null; then
    farm-bench -n 3 --timeout 900 --vs "sh -c \"$theirs\"" -- sh -c "$ours >/dev/null 2>&1; true" || true
  else
    hyperfine -w 1 -r 3 -N "sh -c \"$ours >/dev/null 2>&1; true\"" "sh -c \"$theirs\"" || true
  fi
done
