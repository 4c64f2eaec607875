#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one
# for the given number of seconds (default 60), starting from its seed corpus
# in fuzz/corpus/<name>/. New inputs go to build-fuzz/corpus/<name>/, crash
# reproducers to build-fuzz/artifacts/<name>/. FUZZ_JOBS=2 runs two targets
# at a time; FUZZ_TARGETS="cert crl" picks targets. Prints executions and
# time per target and fails when any target found a fault.
#
# Short runs (under FUZZ_LONG_FROM seconds, default 600: CI's) keep inputs
# to 64 KB and give one input 10 s, a wide margin on a loaded machine. Long
# runs take inputs up to 4 MB, add the hostile shapes of the cost benchmark
# at full size as seeds, and give one input 3 s: every operation is linear,
# so even a 4 MB input stays well under that with the sanitizers, and an
# input that takes longer is reported as a slow-input finding.
# FUZZ_MAX_LEN (bytes) and FUZZ_TIMEOUT (seconds) override either.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-1}

long=0
if ((seconds >= ${FUZZ_LONG_FROM:-600})); then
  long=1
fi
if ((long)); then
  max_len=${FUZZ_MAX_LEN:-4194304}
  timeout=${FUZZ_TIMEOUT:-3}
else
  max_len=${FUZZ_MAX_LEN:-65536}
  timeout=${FUZZ_TIMEOUT:-10}
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTALVERIN_FUZZ=ON \
  -DTALVERIN_GUI=OFF -DTALVERIN_TESTS=OFF -DTALVERIN_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j 2

targets=${FUZZ_TARGETS:-$(cd fuzz/corpus && ls)}

seeds="$build/seeds"
if ((long)); then
  rm -rf "$seeds"
  "$build/bench/adversarial/adversarial_seeds" --large "$seeds" >/dev/null
fi

run_one() {
  local name=$1
  local work="$build/corpus/$name" artifacts="$build/artifacts/$name/" log="$build/fuzz_$name.log"
  local corpora=("$work" "fuzz/corpus/$name")
  if ((long)) && [ -d "$seeds/$name" ]; then
    corpora+=("$seeds/$name")
  fi
  mkdir -p "$work" "$artifacts"
  # -rss_limit_mb bounds what a single input may make the library allocate.
  set +e
  "$build/fuzz/fuzz_$name" "${corpora[@]}" \
    -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$artifacts" >"$log" 2>&1
  echo $? >"$build/fuzz_$name.rc"
}

for name in $targets; do
  rm -f "$build/fuzz_$name.rc"
  run_one "$name" &
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
done
wait

failed=0
for name in $targets; do
  log="$build/fuzz_$name.log"
  if [ "$(cat "$build/fuzz_$name.rc" 2>/dev/null)" != 0 ]; then
    failed=1
    if grep -q 'ERROR: libFuzzer: timeout' "$log"; then
      echo "fuzz_$name: SLOW INPUT (over ${timeout} s), see $log and $build/artifacts/$name/"
    elif grep -q 'ERROR: libFuzzer: out-of-memory' "$log"; then
      echo "fuzz_$name: MEMORY (over the RSS or malloc limit), see $log and $build/artifacts/$name/"
    else
      echo "fuzz_$name: FAULT FOUND, see $log and $build/artifacts/$name/"
    fi
    grep -m 5 -E 'ERROR|invariant broken|SUMMARY' "$log" || true
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  printf 'fuzz_%-32s %12s executions in %6s s\n' "$name" "${runs:-?}" "${took:-?}"
done
exit $failed
