#!/bin/sh
# SPDX-License-Identifier: MIT
# The game in its window on a virtual X display, played from the outside: the question and the
# legend in the title, full screen at 4:3, the answer, Esc's pause, the Caps Lock hint in the
# title, a steer, "YOUR DEAD", the idle load at game over, Q (and how long the process outlives the
# window) and exit
# status 0; then a second run answered Y with no stick, whose title says so, ended by the
# window's close button, also status 0; then the first run's game replayed in the window from its
# kept replay, to the screen that run ended on. Without a display first: status 2.
# Usage: window_e2e.sh SLOPE WINDOW_PROBE
set -eu

for tool in Xvfb xdotool xwininfo; do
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
slope=$1
probe=$2
fail() { echo "window_e2e: $*" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
pid=
trap end_window EXIT
trap 'exit 1' INT TERM
. "$(cd "$(dirname "$0")" && pwd)/xvfb.sh"
start_xvfb
DISPLAY=$display
export DISPLAY


# The run's best scores and replays are its own.
export XDG_DATA_HOME="$work/data"
start() {
  # Any seed will do: sliding to the left edge, every one of them meets a tree within about
  # 30 s at 15 frames a second.
  "$slope" --window "$@" &
  pid=$!
  # This run's own window: the last run's may not be gone from the display yet.
  wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --class '^slope$' | head -n 1) || true
  [ -n "$wid" ] || fail "no window appeared"
  xdotool windowfocus --sync "$wid"
  wait_window_shows 20 13 30 7 0 "ARE YOU GOING TO USE A JOYSTICK? " || fail "no question"
}

# Waits for the window's title to begin with $1 (BEST may follow).
title_is() {
  tries=0
  until case "$(xdotool getwindowname "$wid")" in "$1"*) true ;; *) false ;; esac do
    tries=$((tries + 1))
    [ "$tries" -le 50 ] || return 1
    sleep 0.2
  done
}

start --dump-screen "$work/played.screen"
legend="P pause · Q quits at YOUR DEAD or in the pause"
title_is "Slope - $legend" || fail "the title is \"$(xdotool getwindowname "$wid")\""
# F11 with no window manager: the window covers the display and the picture fills it at 4:3 at
# once (1024 x 768 here, not 720 x 540 in a border), and F11 again puts it back; never shifted or
# clipped until a resize.
xdotool key F11
wait_window_shows 5 13 30 7 0 "ARE YOU GOING TO USE A JOYSTICK? " fill || fail "F11 did not fill the screen at 4:3"
[ "$(xwininfo -id "$wid" | awk '/Width:/ {print $2}')" = 1024 ] || fail "F11 did not cover the display"
xdotool key F11
wait_window_shows 5 13 30 7 0 "ARE YOU GOING TO USE A JOYSTICK? " || fail "F11 again left the picture off its place"
[ "$(xwininfo -id "$wid" | awk '/Width:/ {print $2}')" -lt 1024 ] || fail "F11 again did not give the window back"
xdotool type --delay 50 "N"
# The answer changes one row: the window sends only that row to the display, and it shows there.
wait_window_shows 30 13 63 7 0 "N" || fail "the typed N did not show at the question"
xdotool key Return
wait_window_shows 10 1 31 0 7 "SCORE" || fail "no game after the answer"
# Esc pauses as P does, and any key goes on.
xdotool key Escape
wait_window_shows 10 12 24 15 1 " PAUSED: any key goes on, Q quits " || fail "Esc did not pause"
xdotool type x
tries=0
while "$probe" shows "$wid" 12 24 15 1 " PAUSED"; do
  tries=$((tries + 1))
  [ "$tries" -le 50 ] || fail "a key did not go on after the pause"
  sleep 0.2
done
# A lower-case key: the Caps Lock hint takes the title; F steers and takes it away.
xdotool type f
title_is "Slope - Caps Lock is off: the skier steers with F, G, H" ||
  fail "the title is \"$(xdotool getwindowname "$wid")\""
xdotool type F
title_is "Slope - $legend" || fail "the hint stayed in the title"
wait_window_shows 90 10 10 12 0 "YOUR DEAD" || fail "no YOUR DEAD"
wait_window_shows 5 11 5 12 0 "TAP A KEY TO PLAY AGAIN" || fail "no TAP A KEY"

# Idle at game over the window sleeps until a key comes: over 5 s its threads wake a few times at
# most, where a wait that looked every clock tick would wake some 90 times. Counted, not timed, so
# a busy machine does not change the answer.
wakes() { cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
before=$(wakes)
sleep 5
woken=$(( $(wakes) - before ))
echo "window_e2e: idle at game over: woke $woken times in 5 s"
[ "$woken" -le 25 ] || fail "idle at game over, the window woke $woken times in 5 s"

# Q: the window goes and the process with it, without closing the sound, the sticks and the
# display one by one first.
before=$(date +%s%N)
xdotool key q
status=0
wait "$pid" || status=$?
after=$(date +%s%N)
pid=
[ "$status" -eq 0 ] || fail "Q at game over gave status $status"
echo "window_e2e: the process ended $(( (after - before) / 1000000 )) ms after Q"

# Y with no stick: the title says that none is connected. The close button ends the run as Q
# does.
start
xdotool type --delay 50 "Y"
xdotool key Return
title_is "Slope - No joystick is connected: the skier slides left until one is plugged in" ||
  fail "the title is \"$(xdotool getwindowname "$wid")\""
"$probe" close "$wid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "closing the window gave status $status"

# The first run's game was kept with its replay: --window --replay 1 plays it again in the window,
# its pause and all, to its YOUR DEAD, the very screen the run ended on, with status 0.
"$slope" --window --replay 1 --dump-screen "$work/replayed.screen" > "$work/replay.out" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --class '^slope$' | head -n 1) || true
[ -n "$wid" ] || fail "no window appeared for the replay"
wait_window_shows 20 1 31 0 7 "SCORE" || fail "the replay shows no game"
# Its YOUR DEAD stands, a notice in the panel's empty row, until a key.
wait_window_shows 120 23 31 15 1 " The end: R plays it again, any other key leaves " ||
  fail "the replay's end does not stand"
kill -0 "$pid" 2>/dev/null || fail "the replay ended before a key"
xdotool key x
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the replay in the window gave status $status"
grep -q "^The 1st best game, replayed: score [0-9]* in [0-9]*:[0-9][0-9], the 1st game of its session$" \
  "$work/replay.out" || fail "the replay said: $(cat "$work/replay.out")"
cmp -s "$work/played.screen" "$work/replayed.screen" || fail "the replay ends on another screen"
echo "window_e2e: passed"
