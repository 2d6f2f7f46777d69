#!/usr/bin/env bash
# PDF search speed: lorvane-cli -t pdf against pdfgrep -r -l -F on the same tree of
# PDFs, in the same run. The tree holds COUNT generated text PDFs (1 to 12 pages
# each, one in ten with the word "lighthouse") plus COPIES copies of every corpus PDF.
# Two searches: a word found in some files, and a word found in none (every page of
# every file is read).
#   bash bench/pdf_search.sh [BUILD_DIR] [COUNT] [COPIES]
# Needs a built lorvane-cli with libpdfium.so beside it, pdfgrep, and hyperfine
# (falls back to /usr/bin/time without it).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-500}"
copies="${3:-3}"
cli="$build/bin/lorvane-cli"
corpus="${LORVANE_CORPUS_DIR:-$root/../shared/corpus}"

for need in "$cli" "$build/bin/libpdfium.so"; do
  [ -e "$need" ] || { echo "error: $need is missing; build first" >&2; exit 1; }
done
command -v pdfgrep >/dev/null || { echo "error: pdfgrep is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

c++ -O2 -std=c++20 -I"$root" -o "$work/make_pdf_tree" "$root/bench/make_pdf_tree.cpp"
"$work/make_pdf_tree" "$tree" "$count"
if [ -d "$corpus/pdf" ]; then
  for k in $(seq 1 "$copies"); do
    mkdir -p "$tree/corpus$k"
    cp "$corpus"/pdf/*.pdf "$tree/corpus$k/"
  done
fi
files=$(find "$tree" -type f -name '*.pdf' | wc -l)
bytes=$(du -sh "$tree" | cut -f1)
echo "== tree: $files PDFs, $bytes, in $tree"

# Same answers first: a speed figure is worth nothing if the two disagree.
for word in lighthouse quasarbeacon; do
  "$cli" -t pdf -e "$word" "$tree" 2>/dev/null | sort >"$work/lorvane.txt" || true
  pdfgrep -r -l -F "$word" "$tree" 2>/dev/null | sort >"$work/pdfgrep.txt" || true
  if cmp -s "$work/lorvane.txt" "$work/pdfgrep.txt"; then
    echo "== $word: both list the same $(wc -l <"$work/lorvane.txt") files"
  else
    echo "== $word: the answers differ (lorvane < >pdfgrep):"
    diff "$work/lorvane.txt" "$work/pdfgrep.txt" | head -20 || true
  fi
done

field_of() {  # the value of field $3 ("mean", "user", "system") of command number $2
  awk -v want="$2" -v key="\"$3\":" \
    '$1 == key { n++; if (n == want) { gsub(/[^0-9.eE+-]/, "", $2); print $2 } }' "$1"
}

for word in lighthouse quasarbeacon; do
  echo
  echo "== searching for \"$word\""
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "${RUNS:-5}" -i --export-json "$work/$word.json" \
      -n lorvane "$cli -t pdf -e $word $tree" \
      -n pdfgrep "pdfgrep -r -l -F $word $tree"
    lv=$(field_of "$work/$word.json" 1 mean)
    pg=$(field_of "$work/$word.json" 2 mean)
    # On a shared machine the wall clock includes waiting for a core; the CPU time
    # (user + system) is the steadier comparison.
    lvcpu=$(awk -v u="$(field_of "$work/$word.json" 1 user)" \
      -v s="$(field_of "$work/$word.json" 1 system)" 'BEGIN { print u + s }')
    pgcpu=$(awk -v u="$(field_of "$work/$word.json" 2 user)" \
      -v s="$(field_of "$work/$word.json" 2 system)" 'BEGIN { print u + s }')
    awk -v lv="$lvcpu" -v pg="$pgcpu" -v w="$word" \
      'BEGIN { printf "RESULT %s (CPU): lorvane-cli %.3f s, pdfgrep %.3f s, pdfgrep/lorvane = %.2f\n", w, lv, pg, pg / lv }'
  else
    t0=$(date +%s.%N); "$cli" -t pdf -e "$word" "$tree" >/dev/null 2>&1 || true; t1=$(date +%s.%N)
    pdfgrep -r -l -F "$word" "$tree" >/dev/null 2>&1 || true; t2=$(date +%s.%N)
    lv=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    pg=$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')
  fi
  awk -v lv="$lv" -v pg="$pg" -v w="$word" \
    'BEGIN { printf "RESULT %s (wall): lorvane-cli %.3f s, pdfgrep %.3f s, pdfgrep/lorvane = %.2f\n", w, lv, pg, pg / lv }'
done
