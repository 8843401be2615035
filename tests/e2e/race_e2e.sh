#!/bin/sh
# SPDX-License-Identifier: MIT
# Races and today's slope in a real terminal (tmux): a race against a recorded run shows its ghost
# and both scores while it plays, the result at YOUR DEAD and one line after the terminal is
# given back; its recording names the raced run, --verify checks both and --playdemo shows the
# ghost again; what cannot be raced is one line and its status. --daily twice on one day, at two
# times of day, plays the same first game; on another day another.
# Usage: race_e2e.sh SLOPE_BINARY DEMOS_DIR
set -eu
slope=$(realpath "$1")
demos=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
name="slope-race-$$"
. "$here/tmux_run.sh"
. "$here/faketime.sh"
trap 'kill_terminals; forget_dead_faketime; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "$faketime_lib" ] || fail "libfaketime is missing (scripts/install-deps)"
cd "$work"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
# The pane's text, each row without the blanks at its end, a line the terminal wrapped joined.
pane() { T capture-pane -J -p -t e2e | sed 's/ *$//'; }
# Quick frames: a frame is the same at any pace.
game="LANG=C.UTF-8 TZ=UTC SLOPE_SOUND=silent $slope --fps 60"
run="$demos/keyboard_three_games.demo"

# What cannot be raced: one line each, and its status.
refused() {
  expected_status=$1
  expected=$2
  shift 2
  status=0
  "$slope" "$@" > refused.out 2> refused.err || status=$?
  [ "$status" = "$expected_status" ] || fail "$* ended with $status, not $expected_status"
  [ "$(wc -l < refused.err)" = 1 ] || fail "$* said more than one line: $(cat refused.err)"
  grep -q "$expected" refused.err || fail "$* said: $(cat refused.err)"
}
refused 2 "no-such.demo" --race no-such.demo
refused 2 "holds 3 games: there is no game 4 to race" --race "$run" --game 4
refused 2 "there is no 1st best game" --race best:1
# Steered otherwise than recorded, the run parts ways with the game.
sed '7s/poll F/poll H/' "$run" > parted.demo
refused 3 "parted.demo:" --race parted.demo
refused 2 "'--game' picks the game '--race' races" --game 2

# The ghost (its head is a smiling face) on the slope, seen in a pause, where the picture stands
# still; a tree or the player's skier may hide it at one frame, so another pause is tried later.
unpaused() { ! shows "PAUSED"; }
ghost_in_a_pause() {
  tries=0
  until { T send-keys -t e2e "P"; wait_shows "PAUSED"; shows "☺"; }; do
    tries=$((tries + 1))
    [ $tries -lt 10 ] || fail "no ghost in ten pauses: $(pane)"
    T send-keys -t e2e "x"
    eventually unpaused || fail "the pause did not end"
  done
  T send-keys -t e2e "x"
}

# The race of the run's third game, recorded: the player goes hard right from the start.
start "$game --race $run --game 3 --record race.demo --dump-screen race.screen"
wait_shows "JOYSTICK"
T send-keys -t e2e "N" Enter
wait_shows "GHOST"
T send-keys -t e2e "H"
ghost_in_a_pause
wait_shows "OR Q TO QUIT"
wait_shows "GHOST   920 IN 0:27"
pane > over.txt
grep -q "^│ YOU  *[0-9]* IN [0-9]*:[0-9][0-9]" over.txt || fail "no result at YOUR DEAD: $(cat over.txt)"
grep -q "^│ GHOST  *920 IN 0:27" over.txt || fail "the ghost's result is not game 3's: $(cat over.txt)"
T send-keys -t e2e "Q"
[ "$(wait_exit)" = 0 ] || fail "the race did not end with status 0"
pane | grep -Eq "^Race 1: you [0-9]+ in [0-9]+:[0-9]{2}, the ghost 920 in 0:27: (.* went [0-9]+ frames? further|neck and neck, 410 frames each)$" ||
  fail "no result line after the race: $(pane | grep -v '^$')"
# The dump is the game's own screen: YOUR DEAD without the race's result, ghost or scores.
grep -q "YOUR DEAD" race.screen || fail "the dump is not the race's last screen"
! grep -q "GHOST\|FURTHER\|NECK AND NECK\|☺" race.screen || fail "the race is in the dump: $(head -n 25 race.screen)"
head -n 3 race.demo > head.txt
printf 'slope-demo 5\nrace 3\n> slope-demo 3\n' | cmp -s - head.txt || fail "the race's recording begins: $(cat head.txt)"
"$slope" --verify race.demo > verify.out 2> verify.err || fail "--verify of the race: $(cat verify.err)"
grep -q "^raced game 3: score 920, 410 frames, 0:27$" verify.out || fail "--verify said: $(cat verify.out)"
grep -q "so does the run it races$" verify.out || fail "--verify said: $(cat verify.out)"
# Played back at its own pace, the ghost runs beside the recorded player again, and the result
# is said again.
start "LANG=C.UTF-8 SLOPE_SOUND=silent $slope --playdemo race.demo"
wait_shows "☺"
wait_shows "GHOST"
# Its YOUR DEAD, then a key: one that ends a playback holding its last screen, or none at all
# for one already over.
eventually shows_or_ended "OR Q TO QUIT" || fail "the playback never came to YOUR DEAD"
T send-keys -t e2e "Q"
[ "$(wait_exit)" = 0 ] || fail "the race's playback did not end with status 0"
pane | grep -q "^Race 1: you .* the ghost 920 in 0:27" || fail "the playback said: $(pane | grep -v '^$')"

# Today's slope: the skier left straight on, so that the first game is all the slope's own. At
# two times of one day the same game; on the next day another.
daily() {
  forget_dead_faketime
  start "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$faketime_lib FAKETIME='@$1' FAKETIME_DONT_FAKE_MONOTONIC=1 $game --daily --record $2"
  wait_shows "JOYSTICK"
  T send-keys -t e2e "N" Enter
  wait_shows "OR Q TO QUIT"
  T send-keys -t e2e "Q"
  [ "$(wait_exit)" = 0 ] || fail "--daily at $1 did not end with status 0"
  "$slope" --verify "$2" | sed -n 's/^game 1: \(score [0-9]*, [0-9]* frames\).*/\1/p' > "$2.game"
  [ -s "$2.game" ] || fail "--verify $2 names no first game"
}
daily "2026-05-04 07:12:09" morning.demo
daily "2026-05-04 21:47:53" evening.demo
daily "2026-05-05 07:12:09" tomorrow.demo
grep -qx "daily 2026-05-04" morning.demo || fail "the recording does not say its day: $(head -n 3 morning.demo)"
grep -qx "daily 2026-05-05" tomorrow.demo || fail "the recording does not say its day"
cmp -s morning.demo.game evening.demo.game ||
  fail "one day, two first games: $(cat morning.demo.game) and $(cat evening.demo.game)"
! cmp -s morning.demo.game tomorrow.demo.game || fail "two days, one first game: $(cat tomorrow.demo.game)"
echo "race e2e: today's first game $(cat morning.demo.game), tomorrow's $(cat tomorrow.demo.game)"
