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
# Processes per target (the index target picks its own when unset).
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
  workers=$jobs
  case $t in
    # Its inputs reach tens of thousands of features: the entropic schedule's
    # upkeep of them and naming each new function cost more than the input.
    # One input is a whole parse under the sanitizers (15-20 ms), so the target
    # runs as several processes sharing one corpus, each with a seed of its own.
    index)
      tuning=(-entropic=0 -print_funcs=0)
      if [ -z "${CORVANE_FUZZ_JOBS:-}" ]; then
        cores=$(nproc)
        workers=$(( cores > 8 ? 8 : cores ))
      fi
      ;;
  esac
  pids=()
  for ((w = 0; w < workers; w++)); do
    # Seed 0 lets each worker pick its own; a fixed seed gives worker w seed+w.
    wseed=$seed
    if [ "$seed" != 0 ]; then wseed=$((seed + w)); fi
    log="$build/findings/$t.$w.log"
    "$bin" "$work" "tests/fuzz/corpus/$t" "${dict[@]}" "${tuning[@]}" \
      -max_total_time="$seconds" -seed="$wseed" -timeout=25 -rss_limit_mb=4096 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 &
    pids+=($!)
  done
  found=0
  for ((w = 0; w < workers; w++)); do
    if ! wait "${pids[$w]}"; then
      found=1
      echo "run-fuzzers: $t FOUND A FAULT; see $build/findings/$t.$w.log and $findings/" >&2
      tail -n 40 "$build/findings/$t.$w.log" >&2
    fi
  done
  if [ $found -ne 0 ]; then
    failed+=("$t")
  else
    executed=0
    for ((w = 0; w < workers; w++)); do
      n=$(grep -E '^stat::number_of_executed_units' "$build/findings/$t.$w.log" | awk '{print $2}' | tail -n 1)
      executed=$((executed + ${n:-0}))
    done
    echo "run-fuzzers: $t ran $executed inputs in ${seconds}s ($workers process(es))"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "run-fuzzers: findings in ${failed[*]}" >&2
  exit 1
fi
echo "run-fuzzers: no findings"
