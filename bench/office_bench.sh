#!/usr/bin/env bash
# Word-document search speed: lorvane-cli over a tree of .doc/.docx files against a
# per-file text extractor pipeline (catdoc for .doc, docx2txt for .docx, each piped
# into grep -F), in the same run on the same tree.
#
#   bench/office_bench.sh [BUILD_DIR] [TEXT] [COPIES]
#
# The tree is made of COPIES copies (default 30) of the corpus Word files, each copy
# in its own folder. Needs: apt-get install catdoc docx2txt.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
text=${2:-table}
copies=${3:-30}
corpus=${LORVANE_CORPUS_DIR:-$here/../shared/corpus}
cli=$build/bin/lorvane-cli

for tool in catdoc docx2txt grep; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
[ -x "$cli" ] || { echo "missing $cli (build lorvane-cli first)" >&2; exit 2; }

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
for ((i = 0; i < copies; i++)); do
  mkdir -p "$tree/set$i"
  cp "$corpus"/doc/*.doc "$corpus"/doc/*.DOC "$corpus"/docx/*.docx "$tree/set$i/" 2>/dev/null || true
done
files=$(find "$tree" -type f | wc -l)
echo "tree: $files Word files, text \"$text\""

now() { date +%s.%N; }

start=$(now)
"$cli" -i -t doc,docx -e "$text" "$tree" >"$tree.lorvane" 2>/dev/null || true
mid=$(now)
while IFS= read -r -d '' f; do
  case "$f" in
    *.docx) docx2txt "$f" - 2>/dev/null ;;
    *) catdoc "$f" 2>/dev/null ;;
  esac | grep -F -i -q -- "$text" && echo "$f"
done < <(find "$tree" -type f -print0) >"$tree.baseline" || true
end=$(now)

ours=$(echo "$mid - $start" | bc)
theirs=$(echo "$end - $mid" | bc)
echo "lorvane-cli:        ${ours}s, $(wc -l <"$tree.lorvane") matches"
echo "extractor | grep:   ${theirs}s, $(wc -l <"$tree.baseline") matches"
echo "ratio: $(echo "scale=1; $theirs / $ours" | bc)x"
rm -f "$tree.lorvane" "$tree.baseline"
