#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one
# for the given number of seconds (default 60), starting from its seed corpus
# in fuzz/corpus/<name>/. New inputs go to build-fuzz/corpus/<name>/, crash
# reproducers to build-fuzz/artifacts/<name>/. FUZZ_JOBS=2 runs two targets
# at a time; FUZZ_TARGETS="cert crl" picks targets. Prints executions and
# time per target and fails when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-1}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTALVERIN_FUZZ=ON \
  -DTALVERIN_GUI=OFF -DTALVERIN_TESTS=OFF -DTALVERIN_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j 2

targets=${FUZZ_TARGETS:-$(cd fuzz/corpus && ls)}

run_one() {
  local name=$1
  local work="$build/corpus/$name" artifacts="$build/artifacts/$name/" log="$build/fuzz_$name.log"
  mkdir -p "$work" "$artifacts"
  # -rss_limit_mb bounds what a single input may make the library allocate.
  set +e
  "$build/fuzz/fuzz_$name" "$work" "fuzz/corpus/$name" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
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
  if [ "$(cat "$build/fuzz_$name.rc" 2>/dev/null)" != 0 ]; then
    failed=1
    echo "fuzz_$name: FAULT FOUND, see $build/fuzz_$name.log and $build/artifacts/$name/"
    grep -m 5 -E 'ERROR|invariant broken|SUMMARY' "$build/fuzz_$name.log" || true
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$name.log")
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/fuzz_$name.log")
  printf 'fuzz_%-32s %12s executions in %6s s\n' "$name" "${runs:-?}" "${took:-?}"
done
exit $failed
