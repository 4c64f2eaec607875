#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console.
# Run it as the user: setup.sh asks for sudo only to install missing packages,
# so the build tree stays the user's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/TALVERIN_CERTPARSING/TALVERIN_CERTPARSING
