#!/usr/bin/env bash
# The parallel search's figures on the medium mixed tree, each pair timed in one run.
#
#   bash bench/parallel_search.sh [TREE] [TEXT_DIR]
#
# TREE      made by ../shared/bench/make_corpus.py TREE --scale medium (default
#           /tmp/bc-medium: 6,000 files, 705 PDFs); its three texts come from TREE/truth.json.
# TEXT_DIR  the text tree of bench/text_search.sh (default /tmp/lorvane-bench-text), made
#           by that script (1 GB of 512 KB files) when it is missing.
# RUNS      timed runs per command (default 5; WHOLE_RUNS, default 3, for the pipeline
#           of existing tools, which is slow); ONLY="a c" runs some figures only.
#
# Needs a Release build (build/bin/lorvane-cli), /usr/bin/time (or hyperfine with
# ENGINE=hyperfine), pdfgrep, ripgrep, python3
# and, for b, the existing-tool pipelines of ../shared/bench/peers.sh (its README lists
# the Debian packages). The page cache is warmed before each figure (a run of each).
#   a  lorvane-cli -j 1 -t pdf  against  pdfgrep -r -l -F (the same three texts, -e each)
#   b  the whole tree, lorvane-cli -j 2  against  peers.sh whole-job (2 workers)
#   c  the whole tree, lorvane-cli -j 2  against  -j 1
#   d  the text tree, lorvane-cli -j 1 -t txt  against  rg -j1 -l -F
#   e  -j 2 lists the same paths and failure entries, in the same order, as -j 1 (the
#      tree and the shared corpora); with MAIN_CLI=path, -t pdf also as that program does
#   f  the peak memory of a whole run, lorvane-cli and its reader helpers together
#      (bench/tree_memory.py), and the largest single process (/usr/bin/time -f %M)
#
# The figures depend on the machine and its load: run it on a quiet machine and read
# the summary it prints at the end.
#
# Measured with this script on the 2-core machine of the issue, at a quiet moment
# (medium tree, seed 42, warm cache; medians, 5 pairs taking turns, 2 for b; CPU = user
# + system of all processes, the reader helpers included):
#   a  -j 1 -t pdf 4.31 s (CPU 4.27 s) against pdfgrep 6.48 s (CPU 6.47 s): 0.66x
#      (the same 35 files, and 4 more whose text PDFium's search finds split over lines)
#   b  -j 2, whole tree 3.82 s (CPU 7.07 s) against whole-job 62.9 s (CPU 122.6 s): 0.06x
#      (starting a process is slow on this virtual machine; the pipeline starts thousands)
#   c  -j 2 4.04 s against -j 1 7.62 s: 0.53x (pairs 0.48x to 0.60x; CPU 7.72 s against
#      7.75 s). While other builds run, the ratio goes towards 1.0x: the scheduler shares
#      the cores between sessions (autogroups), not between threads
#   d  -j 1 -t txt 0.230 s against rg -j1 -l -F 0.230 s: 1.05x (1 GB in 2,048 files)
#   e  identical paths and failure entries, -j 2 against -j 1, on the tree (three sets of
#      texts) and on both shared corpora; -t pdf -o hits identical to a build from before
#      the font cache (705 files, 38,176 lines)
#   f  -j 2: 114 MiB for all processes at once (sum of the resident sets; 103 MiB
#      proportional), the largest single process 51 MiB; -j 1: 66 MiB
# Before glyph-box fonts were kept on disk, every reader helper made its own (about a
# second of CPU each): -j 2 took 10.5 s of CPU against 8.5 s for -j 1, and a was 0.77x.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${1:-/tmp/bc-medium}"
textdir="${2:-/tmp/lorvane-bench-text}"
runs="${RUNS:-5}"
whole_runs="${WHOLE_RUNS:-3}"
only="${ONLY:-a b c d e f}"
cli="$root/build/bin/lorvane-cli"
peers="${LORVANE_BENCH_DIR:-$root/../shared/bench}/peers.sh"
corpora=("${LORVANE_CORPUS_DIR:-$root/../shared/corpus}" "$root/../shared/corpus-new-kinds")
types="txt,log,md,csv,pdf,docx,doc,xlsx,xls"

[ -x "$cli" ] || { echo "build first: $cli is missing" >&2; exit 1; }
[ -f "$tree/truth.json" ] || { echo "no tree at $tree: make_corpus.py $tree --scale medium" >&2; exit 1; }
for tool in pdfgrep rg python3 "$([ "${ENGINE:-turns}" = hyperfine ] && echo hyperfine || echo /usr/bin/time)"; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
want() { [[ " $only " == *" $1 "* ]]; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dir="$tree/corpus"
mapfile -t needles < <(python3 -c 'import json,sys; print("\n".join(json.load(open(sys.argv[1]))["needles"]))' "$tree/truth.json")
texts="$(IFS=,; echo "${needles[*]}")"
pdfgrep_e=()
for n in "${needles[@]}"; do pdfgrep_e+=(-e "$n"); done
echo "== tree $dir, texts: $texts, $(nproc) cores, load: $(cut -d' ' -f1-3 /proc/loadavg)"

summary="$work/summary.txt"
# pair NAME JSON: the medians of the two commands of a hyperfine export and their ratio.
pair() {
  python3 - "$1" "$2" >>"$summary" <<'PY'
import json, sys
name, path = sys.argv[1], sys.argv[2]
r = json.load(open(path))["results"]
a, b = r[0], r[1]
cpu = lambda x: x["user"] + x["system"]
print(f"{name}: {a['command']}: median {a['median']:.3f} s (CPU {cpu(a):.2f} s); "
      f"{b['command']}: median {b['median']:.3f} s (CPU {cpu(b):.2f} s); "
      f"ratio {a['median'] / b['median']:.2f} (CPU {cpu(a) / cpu(b):.2f})")
PY
}

# Times two commands, RUNS runs each after a warm-up. By default they take turns,
# A B A B ... (timed by /usr/bin/time, the helpers included), and the ratio is the
# median of the pairs' ratios, which holds when the machine's speed drifts;
# ENGINE=hyperfine gives hyperfine's runs instead (all of A, then all of B).
time_pair() {  # NAME RUNS NAME_A CMD_A NAME_B CMD_B
  if [ "${ENGINE:-turns}" = hyperfine ]; then
    hyperfine -N -w 1 -r "$2" --export-json "$work/$1.json" -n "$3" "$4" -n "$5" "$6" \
      | grep -vE '^ *$'
    pair "$1" "$work/$1.json"
    return
  fi
  : >"$work/$1.tsv"
  bash -c "exec $4" >/dev/null 2>&1 || true
  bash -c "exec $6" >/dev/null 2>&1 || true
  for ((i = 0; i < $2; i++)); do
    for side in A B; do
      local cmd="$4"
      [ "$side" = B ] && cmd="$6"
      /usr/bin/time -f "$side %e %U %S" -o "$work/one-run" bash -c "exec $cmd" >/dev/null 2>&1 || true
      tail -1 "$work/one-run" >>"$work/$1.tsv"
    done
  done
  python3 - "$1" "$3" "$5" "$work/$1.tsv" <<'PY' | tee -a "$summary"
import statistics, sys
name, a_name, b_name, path = sys.argv[1:5]
runs = {"A": [], "B": []}
for line in open(path):
    side, wall, user, system = line.split()
    runs[side].append((float(wall), float(user) + float(system)))
med = lambda xs: statistics.median(xs)
a, b = runs["A"], runs["B"]
ratios = [x[0] / y[0] for x, y in zip(a, b)]
print(f"{name}: {a_name}: median {med([x[0] for x in a]):.3f} s (CPU {med([x[1] for x in a]):.2f} s); "
      f"{b_name}: median {med([x[0] for x in b]):.3f} s (CPU {med([x[1] for x in b]):.2f} s); "
      f"ratio {med(ratios):.2f} (pairs {min(ratios):.2f} to {max(ratios):.2f}), {len(ratios)} pairs")
PY
}

q() { printf '%q' "$1"; }

if want a; then
  echo "== a: -j 1 -t pdf against pdfgrep"
  "$cli" -j 1 -e "$texts" -t pdf "$dir" 2>/dev/null | sort >"$work/a-lorvane.txt" || true
  pdfgrep -r -l -F "${pdfgrep_e[@]}" --include='*.pdf' --include='*.PDF' "$dir" 2>/dev/null \
    | sort >"$work/a-pdfgrep.txt" || true
  echo "   files found: lorvane $(wc -l <"$work/a-lorvane.txt"), pdfgrep $(wc -l <"$work/a-pdfgrep.txt")" \
       "(PDFium's search also finds a text split over two lines)"
  time_pair a "$runs" lorvane-j1-pdf "$(q "$cli") -j 1 -e $(q "$texts") -t pdf $(q "$dir")" \
    pdfgrep "pdfgrep -r -l -F $(for n in "${needles[@]}"; do printf -- '-e %q ' "$n"; done)--include=*.pdf --include=*.PDF $(q "$dir")"
fi

if want b; then
  if [ -f "$peers" ]; then
    echo "== b: the whole tree, -j 2 against the whole-job pipeline (slow)"
    bash "$peers" prepare "$work/peer" "${needles[@]}"
    time_pair b "$whole_runs" lorvane-j2 "$(q "$cli") -j 2 -e $(q "$texts") -t $types $(q "$dir")" \
      whole-job "bash $(q "$peers") run whole-job $(q "$dir") $(q "$work/peer")"
  else
    echo "== b: skipped, no $peers"
  fi
fi

if want c; then
  echo "== c: the whole tree, -j 2 against -j 1"
  time_pair c "$runs" lorvane-j2 "$(q "$cli") -j 2 -e $(q "$texts") -t $types $(q "$dir")" \
    lorvane-j1 "$(q "$cli") -j 1 -e $(q "$texts") -t $types $(q "$dir")"
fi

if want d; then
  echo "== d: the text tree, -j 1 against rg -j1"
  [ -f "$textdir/.complete-1024" ] || bash "$root/bench/text_search.sh" "$textdir" 1024 >/dev/null
  needle="年度预算审批表"
  time_pair d "$runs" lorvane-j1-txt "$(q "$cli") -j 1 -t txt -e $needle $(q "$textdir/utf8")" \
    ripgrep "rg -j1 -l -F $needle $(q "$textdir/utf8")"
fi

if want e; then
  echo "== e: -j 2 against -j 1, paths and failure entries in order"
  all_types="doc,docx,wps,xls,xlsx,pdf,txt,log,md,csv,tsv,pptx,ppt,odt,ods,odp,ofd,rtf,et"
  for d in "$dir" "${corpora[@]}"; do
    [ -d "$d" ] || continue
    for t in "$texts" '的,合同,the,a' '1,e,中'; do
      for j in 1 2; do
        "$cli" -j "$j" -e "$t" -t "$all_types" "$d" >"$work/e$j.out" 2>"$work/e$j.err" || true
      done
      verdict=identical
      cmp -s "$work/e1.out" "$work/e2.out" && cmp -s "$work/e1.err" "$work/e2.err" || verdict=DIFFERENT
      echo "   $d [$t]: $verdict ($(wc -l <"$work/e1.out") paths, $(wc -l <"$work/e1.err") entries)" \
        | tee -a "$summary"
    done
  done
  if [ -n "${MAIN_CLI:-}" ]; then
    for t in "$texts" '合同,发票,预算,会议,the,INVOICE,审批,项目,客户'; do
      "$MAIN_CLI" -e "$t" -t pdf -o hits "$dir" >"$work/m.out" 2>"$work/m.err" || true
      "$cli" -j 2 -e "$t" -t pdf -o hits "$dir" >"$work/n.out" 2>"$work/n.err" || true
      verdict=identical
      cmp -s "$work/m.out" "$work/n.out" && cmp -s "$work/m.err" "$work/n.err" || verdict=DIFFERENT
      echo "   -t pdf -o hits [$t] against $MAIN_CLI: $verdict ($(grep -c '^/' "$work/m.out") files," \
           "$(wc -l <"$work/m.out") lines)" | tee -a "$summary"
    done
  fi
fi

if want f; then
  echo "== f: peak memory of a whole run, all processes"
  for j in 1 2; do
    echo "   -j $j: $(python3 "$root/bench/tree_memory.py" -- "$cli" -j "$j" -e "$texts" -t "$types" "$dir" | tail -1)" \
      | tee -a "$summary"
    /usr/bin/time -f "   -j $j: largest single process %M KB (/usr/bin/time)" \
      "$cli" -j "$j" -e "$texts" -t "$types" "$dir" 2>&1 >/dev/null | tail -1 | tee -a "$summary"
  done
fi

echo
echo "== summary (medians; ratio = first / second)"
cat "$summary"
