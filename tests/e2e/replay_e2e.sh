#!/bin/sh
# SPDX-License-Identifier: MIT
# The best games' replays in a real terminal (tmux): three games played, each kept with its
# replay; slope --scores marks them; slope --replay 1 ends on the very screen of the best game's
# YOUR DEAD, and says what replaying it gave; --verify plays every kept replay; a damaged replay
# is said once and set aside, and the table keeps its game; Q stops a replay.
# Usage: replay_e2e.sh SLOPE_BINARY
set -eu
slope=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
name="slope-replay-$$"
. "$here/tmux_run.sh"
. "$here/faketime.sh"
trap 'kill_terminals; forget_dead_faketime; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "$faketime_lib" ] || fail "libfaketime is missing (scripts/install-deps)"
cd "$work"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
data="$work/data/slope"
# The pane's text, each row without the blanks at its end.
pane() { T capture-pane -p -t e2e | sed 's/ *$//'; }
# The pane once a whole frame has reached it: the game-over screen's last line shows, and two
# looks a moment apart agree (a busy machine may hand the terminal a frame in pieces).
settled_pane() {
  wait_shows "OR Q TO QUIT" 600
  i=0
  until [ "$(pane)" = "$(sleep 0.1; pane)" ]; do
    i=$((i + 1))
    [ $i -lt 300 ] || fail "the game-over screen never settled"
  done
  pane
}

# A game under way: its first frame wiped the last one's YOUR DEAD.
not_dead() { ! shows "YOUR DEAD"; }

# Three games at 30 frames a second, the skier sent to the left edge, then to the right edge,
# then straight on, each time until a tree comes: the screen of each game's YOUR DEAD is kept,
# then a key plays again, and Q quits after the third.
forget_dead_faketime
start "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$faketime_lib FAKETIME='@2026-03-09 16:42:05' FAKETIME_DONT_FAKE_MONOTONIC=1 $slope --mute --fps 30"
wait_shows "JOYSTICK"
T send-keys -t e2e "N" Enter
for game in 1 2 3; do
  wait_shows "SCORE"
  T send-keys -t e2e "$(echo FHG | cut -c $game)"
  settled_pane > "live$game.txt"
  if [ $game = 3 ]; then
    T send-keys -t e2e "Q"
  else
    T send-keys -t e2e "x"
    # Until the next game's first frame, the pane still holds this game's end, which the next
    # look would take for the next game's.
    eventually not_dead || fail "game $((game + 1)) did not begin"
  fi
done
[ "$(wait_exit)" = 0 ] || fail "the session did not end with status 0"
[ "$(head -n 1 "$data/scores")" = "slope-scores 2" ] || fail "the table has no replays: $(cat "$data/scores")"
[ "$(ls "$data" | grep -c '^replay-.*\.demo$')" = 3 ] || fail "not three replays: $(ls "$data")"

# Each game's score, as its YOUR DEAD showed it: under SCORE, after the panel's edge. The score
# is first shown when a tree reaches the bottom: a game that ended before shows none, and scored 0.
score_of() {
  sed -n 2p "live$1.txt" | awk -F'│' '{ split($3, w, " "); print (w[1] ~ /^[0-9]+$/) ? w[1] : 0 }'
}
best_game=1
for game in 2 3; do
  [ "$(score_of $game)" -gt "$(score_of $best_game)" ] && best_game=$game
done
best_score=$(score_of $best_game)
[ "$(awk 'NR == 2 { print $1 }' "$data/scores")" = "$best_score" ] ||
  fail "the best game on the screens scored $best_score, the table says $(sed -n 2p "$data/scores")"

# --scores marks the three.
"$slope" --scores > scores.out 2> scores.err || fail "--scores failed: $(cat scores.err)"
[ ! -s scores.err ] || fail "--scores said: $(cat scores.err)"
grep -q "CONTROLS   REPLAY$" scores.out || fail "no column of replays: $(cat scores.out)"
[ "$(grep -c ' yes$' scores.out)" = 3 ] || fail "not three marks: $(cat scores.out)"

# --verify plays each kept replay, by its place and by its file, to its game's end.
for rank in 1 2 3; do
  "$slope" --verify "best:$rank" > verify.out 2> verify.err || fail "--verify best:$rank: $(cat verify.err)"
  grep -q "plays to its end, where the recording was cut short" verify.out ||
    fail "--verify best:$rank said: $(cat verify.out)"
done
for file in "$data"/replay-*.demo; do
  "$slope" --verify "$file" > verify.out 2> verify.err || fail "--verify $file: $(cat verify.err)"
done
bytes=$(cat "$data"/replay-*.demo | wc -c)
echo "replay e2e: three games of $(score_of 1), $(score_of 2) and $(score_of 3); the kept replays take $bytes bytes"

# --replay 1 in the terminal: the session's games before the best one unseen, the best one at
# its own pace, and the end on the very screen of its YOUR DEAD, which stands, a notice in the
# panel's empty row 23, until a key.
start "$slope --replay 1 --dump-screen replay.screen"
wait_shows "SCORE"
wait_shows "The end: R plays it again, any other key leaves" 600
[ ! -s "$work/started.status" ] || fail "--replay 1 ended before a key"
pane | sed 23d > held.txt
sed 23d "live$best_game.txt" > live-rows.txt
cmp -s held.txt live-rows.txt || {
  diff live-rows.txt held.txt | head -20
  fail "--replay 1 holds another screen than game $best_game's YOUR DEAD"
}
T send-keys -t e2e "x"
[ "$(wait_exit)" = 0 ] || fail "--replay 1 did not end with status 0"
T capture-pane -p -t e2e | grep -q "The 1st best game, replayed: score $best_score in [0-9]*:[0-9][0-9], the [0-9]*[a-z][a-z] game of its session" ||
  fail "--replay 1 said: $(pane | grep -v '^$')"
head -n 25 replay.screen | sed 's/ *$//' > replay.txt
cmp -s replay.txt "live$best_game.txt" || {
  diff "live$best_game.txt" replay.txt | head -20
  fail "--replay 1 ends on another screen than game $best_game's YOUR DEAD"
}
# As --timedemo of its file ends.
replay_file=$data/$(awk 'NR == 2 { print $5 }' "$data/scores")
"$slope" --timedemo "$replay_file" --dump-screen timed.screen > /dev/null 2>&1 || true
cmp -s timed.screen replay.screen || fail "--timedemo of the replay ends elsewhere"

# Q stops a replay at once, and nothing is said of it.
start "$slope --replay 1"
wait_shows "SCORE"
T send-keys -t e2e "Q"
[ "$(wait_exit)" = 0 ] || fail "Q did not stop the replay with status 0"
! T capture-pane -p -t e2e | grep -q "replayed" || fail "a stopped replay said it was replayed"

# A replay damaged, its seed changed (the clock read at the start) and its last reads gone: said
# once, moved aside, and the table keeps its game without it. (Another seed alone can give a game
# that dies at the very same frame with the same score, when it dies before any tree is down.)
third=$data/$(awk 'NR == 4 { print $5 }' "$data/scores")
sed -n 2p "$third" | grep -q "^clock 2 16:42:0" || fail "the replay does not start with the seed's clock"
sed -i -e '2s/.*/clock 2 00:07:03/' -e '$d' "$third"
"$slope" --scores > scores.out 2> scores.err || fail "--scores with a damaged replay failed"
[ "$(wc -l < scores.err)" = 1 ] && grep -q "^slope: the replay of the 3rd best game, $third, does not play back: .*; it is moved aside to $third.bad$" scores.err ||
  fail "the damaged replay was said as: $(cat scores.err)"
[ "$(grep -c ' yes$' scores.out)" = 2 ] || fail "the damaged replay is still marked: $(cat scores.out)"
[ -f "$third.bad" ] && [ ! -e "$third" ] || fail "the damaged replay was not set aside"
[ "$(awk 'NR == 4 { print NF }' "$data/scores")" = 4 ] || fail "the table still names it: $(cat "$data/scores")"
"$slope" --scores > /dev/null 2> again.err
[ ! -s again.err ] || fail "the damaged replay was said again: $(cat again.err)"
status=0
"$slope" --replay 3 > /dev/null 2> third.err < /dev/null || status=$?
[ $status = 2 ] && [ "$(wc -l < third.err)" = 1 ] || fail "--replay 3 without its replay: status $status, $(cat third.err)"
grep -q "^slope: the 3rd best game has no replay" third.err || fail "--replay 3 said: $(cat third.err)"
status=0
"$slope" --replay 9 > /dev/null 2> ninth.err < /dev/null || status=$?
[ $status = 2 ] && grep -q "^slope: there is no 9th best game: 3 kept" ninth.err ||
  fail "--replay 9: status $status, $(cat ninth.err)"
echo "replay e2e: all good"
