#!/usr/bin/env bash
# Builds the bench, makes a CRL of about 200 MB with tools/gencrl in a
# temporary folder (never committed) and runs the bench on it.
#   bench/listing/run.sh [ENTRIES]   (default 4300000, about 200 MB)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
entries=${1:-4300000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target listing_bench -j 2
c++ -std=c++20 -O2 -o "$tmp/gencrl" "$root"/tools/gencrl/*.cpp -lcrypto
"$tmp/gencrl" bench "$tmp" "$entries"
ls -l "$tmp/full.crl"
"$build/bench/listing/listing_bench" "$tmp/full.crl"
