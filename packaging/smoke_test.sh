#!/usr/bin/env bash
# Installs a built tree into a scratch prefix, starts the installed console on
# a virtual display, waits for its main window by title, takes a screenshot,
# closes the window with Escape and expects exit status 0.
# usage: smoke_test.sh BUILD_DIR   (the screenshot goes to BUILD_DIR/packaging)
set -euo pipefail
build=$1
work=$(mktemp -d)
app=""
xvfb=""
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/usr" >/dev/null

# Xvfb chooses a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

library=$(find "$work/usr" -name 'libORQTalverin5_Parsingva.so' | head -n1)
LD_LIBRARY_PATH=$(dirname "$library") "$work/usr/bin/TALVERIN_CERTPARSING" >"$work/console.log" 2>&1 &
app=$!

window=""
for _ in $(seq 300); do
  kill -0 "$app" 2>/dev/null || break
  window=$(xdotool search --onlyvisible --name '^TALVERIN_CERTPARSING$' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "FAIL: no window titled TALVERIN_CERTPARSING appeared"
  cat "$work/console.log"
  exit 1
fi
import -window "$window" "$build/packaging/smoke_main_window.png"
echo "screenshot: $build/packaging/smoke_main_window.png"

# No window manager runs here, so focus the window directly before the key.
xdotool windowfocus --sync "$window"
xdotool key Escape

status=0
timeout 20 tail --pid="$app" -f /dev/null || { echo "FAIL: the console did not close on Escape"; exit 1; }
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; cat "$work/console.log"; exit 1; }
