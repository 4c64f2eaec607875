#!/usr/bin/env bash
# Renders the main dialog and the About box to docs/screenshots/, and the
# application icon to resources/icon128.png (32 x 32) and resources/icon16.png,
# without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" -j 2 --target talverin-screenshots
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen "$build/TALVERIN_CERTPARSING/talverin-screenshots" docs/screenshots resources
echo "written: docs/screenshots/main_dialog.png docs/screenshots/about_box.png resources/icon128.png resources/icon16.png"
