#!/bin/sh
# SPDX-License-Identifier: MIT
# A race in the window on a virtual X display, recorded, then its recording played back in the
# window: both show the ghost's badge beside the scores while the game plays and the result at
# YOUR DEAD, pixel for pixel, and the playback says the result once it ends.
# Usage: race_window_e2e.sh SLOPE WINDOW_PROBE DEMOS_DIR
set -eu
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "race_window_e2e: $tool is missing (scripts/install-deps)"; exit 1; }
done
slope=$1
probe=$2
run="$3/keyboard_three_games.demo"
fail() { echo "race_window_e2e: $*" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
pid=
trap end_window EXIT
trap 'exit 1' INT TERM
. "$(cd "$(dirname "$0")" && pwd)/xvfb.sh"
start_xvfb
DISPLAY=$display
export DISPLAY XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" SLOPE_SOUND=silent

start() {
  "$slope" --window "$@" > "$work/out" &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --class '^slope$' | head -n 1) || true
  [ -n "$wid" ] || fail "no window appeared"
}
ended() {
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "$1 ended with status $status"
}
# The ghost's badge, white on magenta, beside the scores on the panel's top row; the ghost's
# line of the result over the slope, white on blue.
badge() { wait_window_shows 20 1 61 15 5 " GHOST "; }
ghost_result() { wait_window_shows 60 15 2 15 1 " GHOST   920 IN 0:27"; }

# The race of the run's third game: the player goes hard right.
start --race "$run" --game 3 --record "$work/race.demo"
xdotool windowfocus --sync "$wid"
wait_window_shows 20 13 30 7 0 "ARE YOU GOING TO USE A JOYSTICK? " || fail "no question"
xdotool type --delay 50 "N"
xdotool key Return
badge || fail "no ghost's badge in the race"
xdotool type "H"
ghost_result || fail "no result at YOUR DEAD"
# A wait at YOUR DEAD that the playback waits again, long enough to be seen.
sleep 1
xdotool type "Q"
ended "the race"
grep -q "^Race 1: you [0-9]* in [0-9]*:[0-9][0-9], the ghost 920 in 0:27: " "$work/out" ||
  fail "the race said: $(cat "$work/out")"

# Its recording, played back in the window: the ghost runs again, and the result is said again.
start --playdemo "$work/race.demo"
badge || fail "no ghost's badge in the playback"
ghost_result || fail "no result at the playback's YOUR DEAD"
# Q stops a playback that holds its last screen; one that has ended takes no key.
xdotool type "Q" 2>/dev/null || true
ended "the playback"
grep -q "^Race 1: you .* the ghost 920 in 0:27: " "$work/out" || fail "the playback said: $(cat "$work/out")"
echo "race_window_e2e: passed"
