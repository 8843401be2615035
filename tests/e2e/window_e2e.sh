#!/bin/sh
# SPDX-License-Identifier: MIT
# The game in its window on a virtual X display, played from the outside: the question, the
# answer, a steer, "YOUR DEAD", the idle load at game over, Q and exit status 0; then a second
# run ended by the window's close button, also status 0. Without a display first: status 2.
# Usage: window_e2e.sh SLOPE WINDOW_PROBE
set -eu

if [ "${1:-}" != --inside ]; then
  for tool in xvfb-run xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "window_e2e: $tool is missing (scripts/install-deps)"; exit 1; }
  done
  # Without a display (none set, or one that is not there): one line on stderr and status 2, at
  # once, never a window on a driver that shows nothing.
  for display in "" ":77"; do
    status=0
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ${display:+DISPLAY=$display} \
      timeout 10 "$1" --window 2>&1 >/dev/null) || status=$?
    [ "$status" -eq 2 ] || { echo "window_e2e: no display '$display' gave status $status"; exit 1; }
    [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] && [ "${err#slope: }" != "$err" ] ||
      { echo "window_e2e: no display '$display' said: $err"; exit 1; }
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" sh "$0" --inside "$@"
fi
slope=$2
probe=$3
fail() { echo "window_e2e: $*" >&2; exit 1; }

# Waits up to $1 seconds for the window to show a text: row column fg bg text.
wait_shows() {
  limit=$1; shift
  tries=0
  until "$probe" shows "$wid" "$@"; do
    tries=$((tries + 1))
    [ $((tries * 2)) -le $((limit * 10)) ] || return 1
    sleep 0.2
  done
}

start() {
  # Any seed will do: sliding to the left edge, every one of them meets a tree within about
  # 30 s at 15 frames a second.
  "$slope" --window &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --class '^slope$' | head -n 1) || true
  [ -n "$wid" ] || fail "no window appeared"
  xdotool windowfocus --sync "$wid"
  wait_shows 20 13 30 7 0 "ARE YOU GOING TO USE A JOYSTICK? " || fail "no question"
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start
# F11 with no window manager: the window covers the display and the picture is laid out on it at
# once, and F11 again puts it back; never shifted or clipped until a resize.
xdotool key F11
wait_shows 5 13 30 7 0 "ARE YOU GOING TO USE A JOYSTICK? " || fail "F11 left the picture off its place"
[ "$(xwininfo -id "$wid" | awk '/Width:/ {print $2}')" = 1024 ] || fail "F11 did not cover the display"
xdotool key F11
wait_shows 5 13 30 7 0 "ARE YOU GOING TO USE A JOYSTICK? " || fail "F11 again left the picture off its place"
[ "$(xwininfo -id "$wid" | awk '/Width:/ {print $2}')" -lt 1024 ] || fail "F11 again did not give the window back"
xdotool type --delay 50 "N"
# The answer changes one row: the window sends only that row to the display, and it shows there.
wait_shows 5 13 63 7 0 "N" || fail "the typed N did not show at the question"
xdotool key Return
xdotool type F
wait_shows 90 10 10 12 0 "YOUR DEAD" || fail "no YOUR DEAD"
wait_shows 5 11 5 12 0 "TAP A KEY TO PLAY AGAIN" || fail "no TAP A KEY"

# Idle at game over: well under 2% of a core.
ticks_per_s=$(getconf CLK_TCK)
before=$(cpu_ticks "$pid")
sleep 5
after=$(cpu_ticks "$pid")
percent=$(( (after - before) * 100 * 100 / (5 * ticks_per_s) ))
echo "window_e2e: idle at game over: $((percent / 100)).$((percent % 100 / 10))% of a core"
[ "$percent" -lt 200 ] || fail "idle load $percent/100 % is not under 2%"

xdotool key q
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "Q at game over gave status $status"

# The close button ends the run as Q does.
start
"$probe" close "$wid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "closing the window gave status $status"
echo "window_e2e: passed"
