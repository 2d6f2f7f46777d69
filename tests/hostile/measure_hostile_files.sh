#!/bin/bash
# Searches each folder written by make_hostile_files with lorvane-cli and prints the
# wall time, the peak resident memory, the matches and the failure entries.
#   tests/hostile/measure_hostile_files.sh build/bin/lorvane-cli OUT_DIR [NAME...]
# Each run is killed after LIMIT_S seconds (default 300) and limited to LIMIT_KB kilobytes of
# address space (default 6 GB), so that the faults themselves cannot take the machine.
set -u
cli=$1
out=$2
shift 2
names=("$@")
[ ${#names[@]} -eq 0 ] && names=($(ls "$out"))
for name in "${names[@]}"; do
  dir=$out/$name
  log=$(mktemp)
  (
    ulimit -v "${LIMIT_KB:-6000000}"
    /usr/bin/time -v -o "$log" timeout -s KILL "${LIMIT_S:-300}" "$cli" -t xls,xlsx,docx \
      -e HOSTILE_NEEDLE "$dir" >"$log.out" 2>"$log.err"
    echo "exit $?" >>"$log.out"
  )
  echo "== $name"
  grep -E "Elapsed \\(wall|Maximum resident|User time|System time" "$log" | sed 's/^\s*/   /'
  sed 's/^/   out: /' "$log.out"
  sed 's/^/   err: /' "$log.err" | cut -c1-300
  rm -f "$log" "$log.out" "$log.err"
done
