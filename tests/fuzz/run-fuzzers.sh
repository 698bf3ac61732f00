#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each one for a while.
#   tests/fuzz/run-fuzzers.sh [seconds per target] [target ...]
# Targets: index xmldom inifile settings handshake unzip merge review (default: all).
# New inputs go to build-fuzz/corpus/<target>/ (the seeds in tests/fuzz/corpus
# are read, never written); findings go to build-fuzz/findings/<target>/.
# Exits non-zero when a target found a crash, hang, leak or undefined behaviour.
set -uo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(index xmldom inifile settings handshake unzip merge review)
fi
build=${CORVANE_FUZZ_BUILD:-build-fuzz}
jobs=${CORVANE_FUZZ_JOBS:-1}
# 0 lets libFuzzer pick a random seed; a fixed seed repeats a run's inputs.
seed=${CORVANE_FUZZ_SEED:-0}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_FUZZ=ON -DCORVANE_BUILD_TESTS=OFF || exit 1
fi
cmake --build "$build" -j"$(nproc)" --target fuzzers || exit 1

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=()
for t in "${targets[@]}"; do
  bin="$build/bin/fuzz_$t"
  if [ ! -x "$bin" ]; then
    echo "run-fuzzers: no target $t" >&2
    failed+=("$t")
    continue
  fi
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  echo "run-fuzzers: $t for ${seconds}s"
  dict=()
  if [ -f "tests/fuzz/$t.dict" ]; then dict=(-dict="tests/fuzz/$t.dict"); fi
  tuning=()
  case $t in
    # Its inputs reach tens of thousands of features: the entropic schedule's
    # upkeep of them and naming each new function cost more than the input.
    index) tuning=(-entropic=0 -print_funcs=0) ;;
  esac
  if ! "$bin" "$work" "tests/fuzz/corpus/$t" "${dict[@]}" "${tuning[@]}" \
      -max_total_time="$seconds" -seed="$seed" -timeout=25 -rss_limit_mb=4096 -max_len=65536 \
      -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
      -artifact_prefix="$findings/" >"$build/findings/$t.log" 2>&1; then
    echo "run-fuzzers: $t FOUND A FAULT; see $build/findings/$t.log and $findings/" >&2
    tail -n 40 "$build/findings/$t.log" >&2
    failed+=("$t")
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$build/findings/$t.log" | tail -n 2
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "run-fuzzers: findings in ${failed[*]}" >&2
  exit 1
fi
echo "run-fuzzers: no findings"
