#!/usr/bin/env bash
# Hardening checks, run by `bash scripts/setup.sh test` after the normal build and tests:
#   1. the whole test suite built with the address and undefined-behaviour sanitizers
#      (build-asan/), run by ctest;
#   2. peak memory of one lorvane-cli run over the shared corpus (normal build), < 1 GB;
#   3. every libFuzzer target (build-fuzz/, clang) run for a short while on its seed
#      folder fuzz/<reader>/, the targets sharing one time budget; any crash, hang or
#      runaway memory fails the script;
#   4. the tests of the code that runs on more than one thread (the search worker and
#      its callbacks, the package reader's read-ahead) built with the thread
#      sanitizer (build-tsan/); any reported race fails the script.
# Environment: FUZZ_TOTAL_SECONDS (default 360): the wall time of all fuzz runs together,
#   shared out between the targets (at least 10 s each); FUZZ_SECONDS: a fixed time per
#   target instead; HARDENING_JOBS (default: the processors this process may use).
#   bash scripts/hardening.sh [asan|memory|fuzz|threads ...]   (default: all four)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${HARDENING_JOBS:-$(nproc)}"
fuzz_total_seconds="${FUZZ_TOTAL_SECONDS:-360}"
fuzz_seconds="${FUZZ_SECONDS:-}"
corpus="${LORVANE_CORPUS_DIR:-$root/../shared/corpus}"
corpus_new_kinds="${LORVANE_CORPUS_NEW_KINDS_DIR:-$root/../shared/corpus-new-kinds}"
steps=("$@")
[ "${#steps[@]}" -gt 0 ] || steps=(asan memory fuzz threads)

stamp() { date +%s; }
report() { echo "== hardening: $1 took $(($(stamp) - $2)) s"; }

sanitizer_tests() {
  local t0; t0=$(stamp)
  echo "== hardening: sanitizer build (address, undefined)"
  # -O1 -g1: the sanitizers' usual build, with line tables for their reports; a third
  # less compile time than -O2 -g on a small machine.
  cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DLORVANE_SANITIZE=ON -DLORVANE_BUILD_UI=OFF -DLORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/build-asan" -j "$jobs"
  echo "== hardening: tests under the sanitizers"
  (cd "$root/build-asan" &&
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    LORVANE_CORPUS_TIMEOUT=120 \
    ctest --output-on-failure -j "$jobs")
  report "sanitizer build and tests" "$t0"
}

corpus_memory() {
  local t0 cli log kb; t0=$(stamp)
  cli="$root/build/bin/lorvane-cli"
  if [ ! -x "$cli" ] || [ ! -d "$corpus" ]; then
    echo "== hardening: no $cli or no corpus: memory check skipped"
    return 0
  fi
  log="$(mktemp)"
  # Exit status 0 or 1 (found or not) both count as a completed run.
  set +e
  /usr/bin/time -v "$cli" -i -e "lorvane memory probe" \
    -t doc,docx,wps,xls,xlsx,pdf,txt "$corpus" >/dev/null 2>"$log"
  local status=$?
  set -e
  kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$log")
  rm -f "$log"
  echo "== hardening: corpus run: exit status $status, peak memory ${kb:-?} KB"
  if [ "$status" -gt 1 ] || [ -z "$kb" ] || [ "$kb" -ge 1048576 ]; then
    echo "== hardening: FAILED: a run over the corpus must end normally under 1 GB" >&2
    return 1
  fi
  # The further kinds (presentations, OpenDocument, WPS spreadsheets, RTF, OFD) likewise.
  if [ -d "$corpus_new_kinds" ]; then
    log="$(mktemp)"
    set +e
    /usr/bin/time -v "$cli" -i -e "lorvane memory probe" \
      -t pptx,ppt,odt,ods,odp,et,rtf,ofd "$corpus_new_kinds" >/dev/null 2>"$log"
    status=$?
    set -e
    kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$log")
    rm -f "$log"
    echo "== hardening: further kinds run: exit status $status, peak memory ${kb:-?} KB"
    if [ "$status" -gt 1 ] || [ -z "$kb" ] || [ "$kb" -ge 1048576 ]; then
      echo "== hardening: FAILED: a run over the further kinds must end normally under 1 GB" >&2
      return 1
    fi
  fi
  report "corpus memory check" "$t0"
}

fuzz_one() {
  local bin="$1" name reader work log status args=()
  name="$(basename "$bin")"
  reader="${name#fuzz_}"
  work="$(mktemp -d)"
  log="$root/build-fuzz/$name.log"
  [ -f "$root/fuzz/$reader.dict" ] && args+=("-dict=$root/fuzz/$reader.dict")
  set +e
  "$bin" "${args[@]}" -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$root/build-fuzz/$name-" \
    "$work" "$root/fuzz/$reader" >"$log" 2>&1
  status=$?
  set -e
  rm -rf "$work"
  local execs cov
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    echo "== hardening: $name FAILED (status $status); see $log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written|invariant)' "$log" >&2 || true
    return 1
  fi
  echo "== hardening: $name: ${execs:-?} runs, ${cov:-cov: ?}"
}

fuzz_smoke() {
  local t0; t0=$(stamp)
  echo "== hardening: fuzz targets (clang, libFuzzer)"
  cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLORVANE_FUZZ=ON -DLORVANE_BUILD_UI=OFF -DLORVANE_BUILD_TESTS=OFF \
    -DLORVANE_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$root/build-fuzz" -j "$jobs" --target fuzz
  local bins=() failed=0
  for b in "$root"/build-fuzz/bin/fuzz_*; do
    [ -x "$b" ] && [ -d "$root/fuzz/$(basename "$b" | sed 's/^fuzz_//')" ] && bins+=("$b")
  done
  # More targets mean shorter runs each, not a longer test run.
  if [ -z "$fuzz_seconds" ]; then
    fuzz_seconds=$((fuzz_total_seconds * jobs / (${#bins[@]} > 0 ? ${#bins[@]} : 1)))
    [ "$fuzz_seconds" -ge 10 ] || fuzz_seconds=10
  fi
  echo "== hardening: ${#bins[@]} fuzz targets, $fuzz_seconds s each, $jobs at a time"
  # As many targets at once as there are jobs.
  local pids=()
  for b in "${bins[@]}"; do
    fuzz_one "$b" & pids+=($!)
    if [ "${#pids[@]}" -ge "$jobs" ]; then
      wait "${pids[0]}" || failed=1
      pids=("${pids[@]:1}")
    fi
  done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
  report "fuzz build and smoke runs (${#bins[@]} targets)" "$t0"
  return "$failed"
}

thread_tests() {
  local t0; t0=$(stamp)
  # core_test holds the search engine's tests, cli_test runs lorvane-cli (built with
  # the sanitizer too) on several matching threads, matchers_test the failure log,
  # cache_test the text cache's writer beside its caller.
  local targets=(core_test cli_test matchers_test cache_test lorvane_package_tests
    lorvane_xlsx_tests)
  echo "== hardening: thread sanitizer build (${targets[*]})"
  cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLORVANE_TSAN=ON -DLORVANE_BUILD_UI=OFF -DLORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/build-tsan" -j "$jobs" --target "${targets[@]}"
  local t
  local options
  for t in "${targets[@]}"; do
    echo "== hardening: $t under the thread sanitizer"
    options="halt_on_error=1:second_deadlock_stack=1"
    # A second Ctrl-C ends lorvane-cli with _exit at once, by design, while matching
    # threads that have stopped wait to be joined: not a leak worth reporting.
    [ "$t" = cli_test ] && options="$options:report_thread_leaks=0"
    (cd "$root/build-tsan" && TSAN_OPTIONS="$options" "bin/$t" --gtest_brief=1)
  done
  report "thread sanitizer build and tests" "$t0"
}

for s in "${steps[@]}"; do
  case "$s" in
    asan) sanitizer_tests ;;
    memory) corpus_memory ;;
    fuzz) fuzz_smoke ;;
    threads) thread_tests ;;
    *) echo "usage: bash scripts/hardening.sh [asan|memory|fuzz|threads ...]" >&2; exit 2 ;;
  esac
done
echo "== hardening: all checks passed"
