#!/usr/bin/env bash
# Load-and-scan of a large BIFF8 workbook: the BIFF reader plus the cell scan, against
# xls2csv (Debian package catdoc) converting the same file.
#
#   bash bench/biff_vs_xls2csv.sh [FILE] [MB]
#
# Writes FILE (default /tmp/lorvane-bench-30mb.xls) with build/bin/biff_bench when it
# is missing, then runs each side RUNS times (default 5) with a warm page cache and
# reports the median wall time and the median CPU time (user + system). On a shared
# machine the CPU time is the fairer figure; both are printed with their ratio.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
file="${1:-/tmp/lorvane-bench-30mb.xls}"
mb="${2:-30}"
runs="${RUNS:-5}"
bench="$root/build/bin/biff_bench"
needle="没有这个文本"  # found nowhere: every cell is scanned

[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
command -v xls2csv >/dev/null || { echo "xls2csv is needed: apt-get install catdoc" >&2; exit 1; }
[ -f "$file" ] || "$bench" write "$file" "$mb"
cat "$file" > /dev/null

measure() {  # prints "wall cpu" medians in seconds over $runs runs of the command
  local walls=() cpus=()
  for ((i = 0; i < runs; i++)); do
    local out w u s
    out=$(mktemp)
    /usr/bin/time -f "%e %U %S" -o "$out" "$@" > /dev/null 2>&1
    read -r w u s < "$out"
    rm -f "$out"
    walls+=("$w")
    cpus+=("$(echo "$u + $s" | bc)")
  done
  local mw mc
  mw=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$((runs / 2 + 1))p")
  mc=$(printf '%s\n' "${cpus[@]}" | sort -n | sed -n "$((runs / 2 + 1))p")
  echo "$mw $mc"
}

echo "file: $file ($(stat -c %s "$file") bytes), $runs runs each, load average $(cut -d' ' -f1 /proc/loadavg)"
read -r ours_wall ours_cpu <<< "$(measure "$bench" scan "$file" "$needle" 1)"
read -r ref_wall ref_cpu <<< "$(measure xls2csv "$file")"
printf '%-28s wall %6.2f s   cpu %6.2f s\n' "lorvane load + scan" "$ours_wall" "$ours_cpu"
printf '%-28s wall %6.2f s   cpu %6.2f s\n' "xls2csv" "$ref_wall" "$ref_cpu"
printf 'ratio (xls2csv / lorvane): wall %.2fx   cpu %.2fx\n' \
  "$(echo "$ref_wall / $ours_wall" | bc -l)" "$(echo "$ref_cpu / $ours_cpu" | bc -l)"
