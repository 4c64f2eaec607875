#!/usr/bin/env bash
# Builds the library and the tests that run it on several threads with
# ThreadSanitizer (GCC) into build-tsan/ and runs them. Any report fails the
# run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TSAN_BUILD_DIR:-build-tsan}
werror=OFF
[ "${TALVERIN_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DTALVERIN_THREAD_SANITIZE=ON \
  -DTALVERIN_WERROR=$werror -DTALVERIN_GUI=OFF -DTALVERIN_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target threads_tests dlopen_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1}
# The sanitizer's shadow memory needs the address space laid out as it
# expects; newer kernels randomise mappings further than it allows.
run=()
if command -v setarch >/dev/null; then run=(setarch "$(uname -m)" -R); fi
"${run[@]}" ctest --test-dir "$build" --output-on-failure -R '^(Threads|Dlopen)\.'
