#!/usr/bin/env bash
# Starts the console on a private X server, under a window manager with a task
# bar protocol where openbox is installed, waits for its main window and takes
# a screenshot of the screen. Checks that the window manager lists the window
# for a task bar, opens the file dialog from the focused choose button and
# checks that it speaks Chinese, closes it, closes the dialog with Escape as an
# operator would and checks that the process ended with status 0. Every wait
# is bounded, and everything started here is stopped on the way out.
#
# usage: x11_console.sh CONSOLE SCREENSHOT.png
set -uo pipefail

console=$1 shot=$2
title=TALVERIN_CERTPARSING
work=$(mktemp -d)
xvfb_pid='' app_pid='' wm_pid=''

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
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

if command -v openbox >/dev/null; then
  openbox >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wm_ready() { x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  poll 15 wm_ready || { cat "$work/wm.log"; die "openbox did not start"; }
else
  echo "openbox is not installed: no window manager, no task bar check"
fi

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

# The main window has a task bar entry: the window manager lists it among its
# clients and does not ask task bars to skip it.
if [ -n "$wm_pid" ]; then
  hex=$(printf '0x%x' "$window")
  listed() { x xprop -root _NET_CLIENT_LIST | grep -qw "$hex"; }
  poll 10 listed || die "the window manager does not list $hex: $(x xprop -root _NET_CLIENT_LIST)"
  state=$(x xprop -id "$window" _NET_WM_STATE)
  ! grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" || die "the main window skips the task bar: $state"
  echo "task bar: the window manager lists $hex"
fi

# Let the dialog paint before the picture is taken.
sleep 1
mkdir -p "$(dirname "$shot")"
x import -window root "$shot" || die "screenshot failed"
# A blank screen means the dialog did not draw.
spread=$(convert "$shot" -colorspace Gray -format '%[fx:standard_deviation]' info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' || die "screenshot $shot is blank"
echo "screenshot: $shot"

# Give the dialog the focus directly (there may be no window manager to do
# it). Space on the first choose button, which has the focus, opens the file
# dialog: its title, like its buttons, comes from Qt's Chinese translations.
x xdotool windowfocus --sync "$window" 2>/dev/null || x xdotool windowfocus "$window"
x xdotool key --clearmodifiers space || die "xdotool could not press Space"
dialog=''
find_dialog() {
  running || return 0
  dialog=$(x xdotool search --onlyvisible --name '^開啟$' 2>/dev/null | head -n1)
  [ -n "$dialog" ]
}
poll 15 find_dialog
[ -n "$dialog" ] || die "no file dialog titled 開啟 after Space: $(x xdotool search --onlyvisible --name . getwindowname %@ 2>&1)"
echo "file dialog: $(x xprop -id "$dialog" _NET_WM_NAME)"
x xdotool windowfocus --sync "$dialog" 2>/dev/null || x xdotool windowfocus "$dialog"
x xdotool key --clearmodifiers Escape || die "xdotool could not press Escape"
dialog_gone() { ! x xdotool search --onlyvisible --name '^開啟$' >/dev/null 2>&1; }
poll 15 dialog_gone || die "the file dialog did not close on Escape"

# Then Escape closes the console as the keyboard would.
x xdotool windowfocus --sync "$window" 2>/dev/null || x xdotool windowfocus "$window"
x xdotool key --clearmodifiers Escape || die "xdotool could not press Escape"

ended() { ! running; }
poll 15 ended || die "the console did not end within 15 s of Escape"
wait "$app_pid"
status=$?
app_pid=''
[ $status -eq 0 ] || die "the console ended with status $status"
echo "console closed by Escape with status 0"
