#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# Run it as the user: setup.sh asks for sudo only to install missing packages,
# so the build tree stays the user's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
