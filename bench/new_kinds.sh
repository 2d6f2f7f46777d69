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

# Source files per kind: the fixtures and the corpus files expected to open.
sources() {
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
    farm-bench -n 5 --timeout 600 --vs "sh -c \"$theirs\"" -- sh -c "$ours >/dev/null 2>&1; true" || true
  else
    hyperfine -w 1 -r 5 -N "sh -c \"$ours >/dev/null 2>&1; true\"" "sh -c \"$theirs\"" || true
  fi
done
