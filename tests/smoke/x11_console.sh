#!/usr/bin/env bash
# Starts the console on a private X server, waits for its main window, takes a
# screenshot of the screen, closes the dialog with Escape as an operator would
# and checks that the process ended with status 0. Every wait is bounded, and
# everything started here is stopped on the way out.
#
# usage: x11_console.sh CONSOLE SCREENSHOT.png
set -uo pipefail

console=$1 shot=$2
title=TALVERIN_CERTPARSING
work=$(mktemp -d)
xvfb_pid='' app_pid=''

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

die() {
  echo "FAIL: $*"
  [ -s "$work/console.log" ] && { echo "--- console output"; cat "$work/console.log"; }
  exit 1
}

# x COMMAND...: a client of the X server, which must not wait for it forever.
x() { timeout 10 "$@"; }

# poll SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds or SECONDS have passed.
poll() {
  local deadline=$((SECONDS + $1)); shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Xvfb picks a free display itself and writes its number to the file, so
# parallel runs never race for one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
poll 15 test -s "$work/display" || { cat "$work/xvfb.log"; die "Xvfb did not start"; }
export DISPLAY=:$(head -n1 "$work/display")
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work
export HOME=$work

"$console" >"$work/console.log" 2>&1 &
app_pid=$!

running() { kill -0 "$app_pid" 2>/dev/null; }
find_window() {
  running || return 0   # stop polling: the console is gone
  window=$(x xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1)
  [ -n "$window" ]
}
window=''
poll 30 find_window
if ! running; then
  wait "$app_pid"
  status=$?
  app_pid=''
  echo "--- X server output"; cat "$work/xvfb.log"
  die "the console ended with status $status before its window appeared"
fi
[ -n "$window" ] || die "no visible window titled $title within 30 s"

name=$(x xdotool getwindowname "$window")
[ "$name" = "$title" ] || die "window title is '$name'"
# The desktop entry's StartupWMClass groups the window with its launcher.
wm_class=$(x xprop -id "$window" WM_CLASS)
grep -q "\"$title\"" <<<"$wm_class" || die "WM_CLASS does not name $title: $wm_class"

# Let the dialog paint before the picture is taken.
sleep 1
mkdir -p "$(dirname "$shot")"
x import -window root "$shot" || die "screenshot failed"
# A blank screen means the dialog did not draw.
spread=$(convert "$shot" -colorspace Gray -format '%[fx:standard_deviation]' info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' || die "screenshot $shot is blank"
echo "screenshot: $shot"

# No window manager runs here, so give the dialog the focus directly, then
# press Escape as the keyboard would.
x xdotool windowfocus --sync "$window" 2>/dev/null || x xdotool windowfocus "$window"
x xdotool key --clearmodifiers Escape || die "xdotool could not press Escape"

ended() { ! running; }
poll 15 ended || die "the console did not end within 15 s of Escape"
wait "$app_pid"
status=$?
app_pid=''
[ $status -eq 0 ] || die "the console ended with status $status"
echo "console closed by Escape with status 0"
