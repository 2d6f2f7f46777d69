#!/usr/bin/env bash
# The hit finders' cost against the search's.
#  (a) For the largest file of each kind in the shared corpora: the time the matcher
#      takes for that file alone, the time to the first hit, and to all hits
#      (build/bin/hits_bench, best of 5 rounds, in one process, files warm).
#  (b) A generated 100 MB log with 100,000 hits: first hit, all hits, peak memory.
#  (c) lorvane-cli -o hits over both corpora against -o paths in the same run
#      (farm-bench --vs when it is on the PATH, else hyperfine).
# Usage: bench/hits.sh [BUILD_DIR]   (default build; run from the repository root)
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="$root/../shared/corpus"
newkinds="$root/../shared/corpus-new-kinds"
cmake --build "$build" --target hits_bench lorvane-cli >/dev/null

echo "== (a) largest corpus file of each kind: search vs first hit"
files=()
for ext in txt doc docx wps xls xlsx pdf pptx ppt odt ods odp rtf ofd et; do
  f=$(find "$corpus" "$newkinds" -type f -iname "*.$ext" -printf '%s %p\n' 2>/dev/null |
      sort -n | tail -1 | cut -d' ' -f2-)
  [ -n "$f" ] && files+=("$f")
done
"$build/bin/hits_bench" "e" --ignore-case "${files[@]}"

echo
echo "== (b) a 100 MB log with 100,000 hits"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/big.log" <<'PY'
import sys
line_plain = "2024-06-11 12:00:00 INFO request served in 12 ms from the cache, nothing to report\n"
line_hit = "2024-06-11 12:00:00 WARN disk almost full on /var, 97 percent used, please check\n"
with open(sys.argv[1], "w") as f:
    n = 0
    i = 0
    while n < 100 * 1024 * 1024:
        s = line_hit if i % 12 == 0 else line_plain
        f.write(s)
        n += len(s)
        i += 1
PY
grep -c "almost full" "$tmp/big.log" | sed 's/^/lines with the text: /'
"$build/bin/hits_bench" "almost full" "$tmp/big.log"
/usr/bin/time -f "lorvane-cli -o hits: %e s, peak %M KB" \
  "$build/bin/lorvane-cli" -e "almost full" -t log -o hits "$tmp" | tail -2

echo
echo "== (c) lorvane-cli -o hits against -o paths over both corpora"
types=txt,doc,docx,wps,xls,xlsx,pdf,pptx,ppt,pps,dps,odt,odp,ods,rtf,ofd,et,ett
cli="$build/bin/lorvane-cli -i -e e -t $types"
paths_cmd="$cli '$corpus;$newkinds' >/dev/null 2>&1; true"
hits_cmd="$cli -o hits '$corpus;$newkinds' >/dev/null 2>&1; true"
if command -v farm-bench >/dev/null; then
  # A: -o hits, B: -o paths; the ratio A/B is taken pair by pair.
  farm-bench -n 10 --vs "sh -c \"$paths_cmd\"" -- sh -c "$hits_cmd"
else
  hyperfine -w 2 -r 10 "$paths_cmd" "$hits_cmd"
fi
