#!/usr/bin/env bash
# Builds the bench, makes a CRL of about 200 MB with tools/gencrl in a
# temporary folder (never committed) and runs the bench on it.
#   bench/listing/run.sh [ENTRIES]           (default 4300000, about 200 MB)
#   bench/listing/run.sh --minimal [ENTRIES] entries of a one-byte serial and no
#                                            extension (default 10400000, about 199 MB)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
mode=bench
default=4300000
if [ "${1:-}" = --minimal ]; then
  mode=bench-minimal
  default=10400000
  shift
fi
entries=${1:-$default}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target listing_bench gencrl -j 2
"$build/tools/gencrl/gencrl" "$mode" "$tmp" "$entries"
ls -l "$tmp/full.crl"
"$build/bench/listing/listing_bench" "$tmp/full.crl"
