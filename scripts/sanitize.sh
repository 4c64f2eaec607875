#!/usr/bin/env bash
# Builds the library and every test that builds without Qt with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs
# them. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ASAN_BUILD_DIR:-build-asan}
werror=OFF
[ "${TALVERIN_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B "$build" -G Ninja -DTALVERIN_SANITIZE=ON -DTALVERIN_WERROR=$werror -DTALVERIN_GUI=OFF -DTALVERIN_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
