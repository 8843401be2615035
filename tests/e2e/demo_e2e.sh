#!/bin/sh
# SPDX-License-Identifier: MIT
# Records a game in a real terminal (tmux) from a scripted key string, plays the demo back with
# --timedemo and with --playdemo, and checks that all three end on the same screen, every cell and
# colour; then the faults of demo files, each with its message and exit status.
# Usage: demo_e2e.sh SLOPE_BINARY
set -eu
slope=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
name="slope-demo-$$"
. "$here/tmux_run.sh"
trap 'kill_terminals; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# Record: the seed fixed by the time of day, the answer, then steering until a tree hits.
# libfaketime is preloaded straight, as the faketime command would, and the leftovers of games
# it was preloaded into are cleared first (faketime.sh says why). A sanitized build must be told
# to accept the preload.
. "$here/faketime.sh"
[ -n "$faketime_lib" ] || fail "libfaketime is missing (scripts/install-deps)"
forget_dead_faketime
start "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$faketime_lib FAKETIME='@2026-02-14 10:17:23' FAKETIME_DONT_FAKE_MONOTONIC=1 $slope --record run.demo --dump-screen record.screen"
wait_shows "JOYSTICK"
# The steering keys go in at once as the game starts, one read each frame, so they are all taken
# long before the first tree reaches the skier: none can come after the crash and start a second
# game, however slowly the machine runs.
T send-keys -t e2e "N" Enter
wait_shows "SCORE"
T send-keys -t e2e "F" "F" "G" "H" "G"
wait_shows "OR Q TO QUIT" 600
T capture-pane -e -p -t e2e > record.capture
# A wait at game over long enough to be written down in clock ticks.
sleep 1
T send-keys -t e2e "Q"
[ "$(wait_exit)" = 0 ] || fail "the recorded run did not end with status 0"
# Once the terminal is given back, one line says where the recording went and how to play it.
screen | grep -qx "Recorded in run.demo: slope --playdemo run.demo plays it back" ||
  fail "no line for the recording: $(screen | grep -v '^$')"
grep -q "$(printf '\033')\[" record.capture || fail "the capture holds no colours"
[ -s run.demo ] || fail "no demo written"
head -n 1 run.demo | grep -qx "slope-demo 3" || fail "the demo has no version line"
# The program slept at game over until the Q, and wrote down how long.
grep -Eqx "pause [0-9]+ idle" run.demo || fail "the wait at game over is not written down"
ls -a | grep -q '^\.run\.demo\.' && fail "the temporary file was left beside the demo"

# As fast as it goes, on the headless machine.
"$slope" --timedemo run.demo --dump-screen time.screen > time.out || fail "timedemo failed"
grep -Eq '^frames [0-9]+, games 1, final score [0-9]+, [0-9.]+ s, [0-9]+ frames/s$' time.out ||
  fail "timedemo printed: $(cat time.out)"
cmp -s record.screen time.screen || fail "--timedemo ends on another screen than the recorded run"

# A playback's end stands on the terminal, a notice in the panel's empty row 23, until a key:
# $1 names the playback, $2 the capture to keep. The game-over screen is the recorded run's, the
# notice's row aside.
end_notice="The end: R plays it again, any other key leaves"
held_at_its_end() {
  wait_shows "$end_notice" 600
  T capture-pane -e -p -t e2e > "$2"
  [ ! -s "$work/started.status" ] || fail "$1 ended before a key"
  sed -n 23p "$2" | grep -qF " $end_notice " || fail "$1: the notice is not in row 23"
  sed 23d record.capture > "$2.record"
  sed 23d "$2" > "$2.rows"
  cmp -s "$2.record" "$2.rows" || {
    diff "$2.record" "$2.rows" | head -20
    fail "$1: the terminal shows another game-over screen"
  }
  T send-keys -t e2e "x"
}
# At the game's speed, in the terminal; keys other than the playback's own do not change it.
start "$slope --playdemo run.demo --dump-screen play.screen"
wait_shows "SCORE"
played_from=$(date +%s%N)
T send-keys -t e2e "H" "F" "x" Enter
held_at_its_end "the playback" play.capture
played_ms=$(( ($(date +%s%N) - played_from) / 1000000 ))
[ "$(wait_exit)" = 0 ] || fail "the playback did not end with status 0"
cmp -s record.screen play.screen || fail "--playdemo ends on another screen than the recorded run"

# P pauses a playback until a key: the notice over the slope, TIME standing; 4 then plays the
# rest four times as fast. Its end comes well before the end of the playback at 1x ($played_ms
# ms from the first frame): on a busy machine each frame's work adds to both, so the bound is
# loose, three quarters of the time for a quarter.
start "$slope --playdemo run.demo --dump-screen fast.screen"
wait_shows "SCORE"
T send-keys -t e2e "P"
wait_shows "PAUSED: any key goes on, Q stops the playback"
paused=$(screen)
sleep 1
[ "$(screen)" = "$paused" ] || fail "the playback went on in its pause"
T send-keys -t e2e "4"
fast_from=$(date +%s%N)
not_paused() { ! shows "PAUSED"; }
eventually not_paused || fail "4 did not go on after the pause"
held_at_its_end "the playback at 4x" fast.capture
fast_ms=$(( ($(date +%s%N) - fast_from) / 1000000 ))
[ "$(wait_exit)" = 0 ] || fail "the playback at 4x did not end with status 0"
cmp -s record.screen fast.screen || fail "the playback at 4x ends on another screen"
echo "demo e2e: the playback took $played_ms ms at 1x, $fast_ms ms at 4x"
[ $((fast_ms * 4)) -lt $((played_ms * 3)) ] || fail "at 4x the playback took $fast_ms ms, at 1x $played_ms ms"

# R starts it again from its first frame, on the same terminal.
start "$slope --playdemo run.demo --dump-screen again.screen"
wait_shows "SCORE"
T send-keys -t e2e "4"
wait_shows "$end_notice" 600
T send-keys -t e2e "R"
started_again() { shows "00:00" && ! shows "$end_notice"; }
eventually started_again || fail "R did not start the playback again"
[ ! -s "$work/started.status" ] || fail "R ended the playback"
held_at_its_end "the playback started again" again.capture
[ "$(wait_exit)" = 0 ] || fail "the playback started again did not end with status 0"
cmp -s record.screen again.screen || fail "the playback started again ends on another screen"

# Q stops a playback at once.
start "$slope --playdemo run.demo"
wait_shows "SCORE"
T send-keys -t e2e "Q"
[ "$(wait_exit)" = 0 ] || fail "Q did not stop the playback with status 0"

# The run in a link: --share prints it under the settings' page, and --playdemo plays it from the
# link, in the terminal, to the same game-over screen and the same final screen as the recording.
mkdir -p config/slope
echo "share_url = https://games.example.org/slope/index.html" > config/slope/slope.conf
XDG_CONFIG_HOME=$work/config "$slope" --share run.demo > link.txt 2> share.err ||
  fail "--share failed: $(cat share.err)"
link=$(cat link.txt)
[ "$(wc -l < link.txt)" = 1 ] || fail "--share printed more than the link: $(cat link.txt)"
case "$link" in
  "https://games.example.org/slope/index.html#run=slope-run:"*) ;;
  *) fail "--share printed $link" ;;
esac
printf '%s' "${link#*#run=slope-run:}" | grep -Eq '^[A-Za-z0-9_-]+[.][A-Za-z0-9_-]{6}$' ||
  fail "the link holds more than base64url and its checksum"
echo "demo e2e: the recorded game ($(grep -c . run.demo) lines, $(wc -c < run.demo) bytes) takes a link of ${#link} characters"
start "$slope --playdemo '$link' --dump-screen link.screen"
held_at_its_end "the playback of the link" link.capture
[ "$(wait_exit)" = 0 ] || fail "the playback of the link did not end with status 0"
cmp -s record.screen link.screen || fail "--playdemo LINK ends on another screen than the recorded run"
# The run's text alone plays too, and --verify tells the same game from the file and the link.
"$slope" --timedemo "${link#*#run=}" --dump-screen link-time.screen > /dev/null || fail "--timedemo of the run's text failed"
cmp -s record.screen link-time.screen || fail "--timedemo of the run's text ends elsewhere"
"$slope" --verify run.demo > verify-file.out || fail "--verify run.demo failed"
"$slope" --verify "$link" > verify-link.out || fail "--verify LINK failed"
[ "$(head -n 1 verify-file.out)" = "$(head -n 1 verify-link.out)" ] ||
  fail "--verify tells the file and the link apart: $(cat verify-file.out verify-link.out)"
grep -Eq "^game 1: score $(sed 's/.*final score \([0-9]*\).*/\1/' time.out), [0-9]+ frames, [0-9]+:[0-9][0-9]$" verify-file.out ||
  fail "--verify printed: $(cat verify-file.out) (the timedemo: $(cat time.out))"
# A link cut short, garbled or too long: one line and status 2, at once, for each reader.
payload=${link#*#run=slope-run:}
long=$(head -c 130000 /dev/zero | tr '\0' A)
for bad in "${link%?????}" "${link}AAAA" "https://x.example/#run=slope-run:${payload}!" \
           "https://x.example/#run=nothing" "slope-run:$long"; do
  for mode in --playdemo --timedemo --verify; do
    status=0
    timeout 10 "$slope" $mode "$bad" > /dev/null 2> link.err < /dev/null || status=$?
    [ $status = 2 ] || fail "$mode with a bad link: status $status, $(cat link.err)"
    [ "$(wc -l < link.err)" = 1 ] && grep -q "^slope: the link" link.err ||
      fail "$mode with a bad link said: $(cat link.err)"
  done
done

# --verify plays every committed demo to its end, and tells how long the longest took.
for demo in "$here"/../demos/*.demo; do
  "$slope" --verify "$demo" > verify.out 2> verify.err || fail "--verify $demo: $(cat verify.err)"
  grep -q ": plays to its end" verify.out || fail "--verify $demo printed: $(cat verify.out)"
done
longest=$(ls -S "$here"/../demos/*.demo | head -n 1)
started=$(date +%s%N)
"$slope" --verify "$longest" > verify.out
echo "demo e2e: --verify $(basename "$longest") took $(( ($(date +%s%N) - started) / 1000000 )) ms: $(tail -n 1 verify.out)"

# An existing file is kept unless --force is given.
cp run.demo keep.demo
status=0
"$slope" --record keep.demo 2> exists.err < /dev/null || status=$?
[ $status = 2 ] || fail "recording over an existing file: status $status"
grep -q "keep.demo: the file exists; give --force to write over it" exists.err ||
  fail "recording over an existing file said: $(cat exists.err)"
cmp -s run.demo keep.demo || fail "the existing file was changed"

# Faults of demo files: a one-line message naming the file and line, and status 2.
printf 'hello\n' > not.demo
printf 'slope-demo 7\nclock 12:00:00\nend 1\n' > newer.demo
# Cut in the middle of a line: a byte more or less where the cut falls on a line's end.
cut_at=$(($(wc -c < run.demo) * 2 / 3))
head -c "$cut_at" run.demo | tail -c 1 | od -An -c | grep -q '\\n' && cut_at=$((cut_at - 2))
head -c "$cut_at" run.demo > cut.demo
sed '3s/.*/poll 12 sideways/' run.demo > bad.demo
check_fault() { # FILE LINE MESSAGE
  for mode in --timedemo --playdemo; do
    status=0
    "$slope" $mode "$1" > /dev/null 2> fault.err < /dev/null || status=$?
    [ $status = 2 ] || fail "$mode $1: status $status"
    [ "$(wc -l < fault.err)" = 1 ] || fail "$mode $1: not one line: $(cat fault.err)"
    grep -q "^slope: $1:$2: $3" fault.err || fail "$mode $1 said: $(cat fault.err)"
  done
}
check_fault not.demo 1 "not a demo"
check_fault newer.demo 1 "a demo of a newer version (7)"
check_fault cut.demo "[0-9]*" "\(truncated\|bad line\)"
check_fault bad.demo 3 'bad line: "sideways" is not a key or "empty"'

# A demo cut short but well formed runs out: a clear message, and playback stops.
head -n 12 run.demo > short.demo
echo "end $(sed -n '2,12p' run.demo | awk '{n = (NF == 3 && $1 != "stick" && $1 != "button") || NF == 4 ? $(NF-1) : 1; s += n} END {print s}')" >> short.demo
status=0
"$slope" --timedemo short.demo > /dev/null 2> short.err || status=$?
[ $status = 3 ] || fail "a demo that runs out: status $status ($(cat short.err))"
grep -q "short.demo: the demo ran out after" short.err || fail "ran out said: $(cat short.err)"
# A run of other rules is refused before a display is taken: one line
# naming both versions, and status 3, by every reader.
sed '1a rules 2' run.demo > rules.demo
for mode in --playdemo --timedemo --verify --share; do
  status=0
  timeout 10 "$slope" $mode rules.demo > /dev/null 2> rules.err < /dev/null || status=$?
  [ $status = 3 ] || fail "$mode of a demo of other rules: status $status, $(cat rules.err)"
  [ "$(grep -c '' rules.err)" = 1 ] &&
    grep -q "^slope: rules.demo: recorded under the rules of version 2; this program plays version 1$" rules.err ||
    fail "$mode of a demo of other rules said: $(cat rules.err)"
done
# A recording cut short by a signal, in play: it has no end line, and plays back to the screen
# its run ended on, with one line and status 0, at once and at the game's speed.
forget_dead_faketime
start "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$faketime_lib FAKETIME='@2026-02-14 10:17:23' FAKETIME_DONT_FAKE_MONOTONIC=1 sh -c 'echo \$\$ > $work/pid; exec $slope --record signalled.demo --dump-screen signalled.screen'"
wait_shows "JOYSTICK"
T send-keys -t e2e "N" Enter
wait_shows "SCORE"
sleep 0.5
kill -TERM "$(cat "$work/pid")"
[ "$(wait_exit)" = 143 ] || fail "SIGTERM did not end the recorded run with 143"
screen | grep -qx "Recorded in signalled.demo: slope --playdemo signalled.demo plays it back" ||
  fail "no line for the recording cut short: $(screen | grep -v '^$')"
! tail -n 1 signalled.demo | grep -q "^end " || fail "the recording cut short has an end line"
status=0
"$slope" --timedemo signalled.demo --dump-screen signalled-time.screen > /dev/null 2> signalled.err ||
  status=$?
[ $status = 0 ] || fail "the recording cut short played back with status $status: $(cat signalled.err)"
[ "$(wc -l < signalled.err)" = 1 ] && grep -q "signalled.demo: the recording was cut short here" signalled.err ||
  fail "the recording cut short said: $(cat signalled.err)"
cmp -s signalled.screen signalled-time.screen || fail "--timedemo of a recording cut short ends elsewhere"
start "$slope --playdemo signalled.demo --dump-screen signalled-play.screen"
wait_shows "The end: R plays it again"
T send-keys -t e2e "x"
[ "$(wait_exit)" = 0 ] || fail "--playdemo of a recording cut short did not end with status 0"
cmp -s signalled.screen signalled-play.screen || fail "--playdemo of a recording cut short ends elsewhere"

# A recorded wait, however long, is skipped at once by --timedemo: the first wait at game over
# of a committed demo made 999999999 ticks long, as the wait at game over and as a pause.
for tick in idle wait; do
  awk -v tick="$tick" '
    /^pause 6 idle$/ && !done { print "pause 999999999 " tick; done = 1; next }
    /^end / { print "end " $2 + 999999999 - 6; next }
    { print }' "$here/../demos/redo_from_start.demo" > long.demo
  grep -qx "pause 999999999 $tick" long.demo || fail "no wait to make long"
  started=$(date +%s%N)
  status=0
  timeout 60 "$slope" --timedemo long.demo > long.out 2> long.err || status=$?
  took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
  echo "demo e2e: a recorded $tick of 999999999 ticks took $took_ms ms to play"
  [ $status = 0 ] || fail "the long $tick: status $status, $(cat long.err)"
  # Played tick by tick it takes minutes; skipped, a few tens of milliseconds. The bound leaves a
  # busy machine room.
  [ "$took_ms" -lt 10000 ] || fail "the long $tick took $took_ms ms"
done
echo "demo e2e: all good"
