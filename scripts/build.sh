#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR) with the given extra CMake
# options. TALVERIN_WERROR=1 in the environment turns warnings into errors,
# as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
werror=OFF
[ "${TALVERIN_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B "$build" -G Ninja -DTALVERIN_WERROR=$werror "$@"
cmake --build "$build" -j "$(nproc)"
