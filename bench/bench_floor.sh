#!/bin/sh
# SPDX-License-Identifier: MIT
# The terminal game set against the floor in one run, side by side with a peer terminal game
# from Debian (moon-buggy, when it is installed), the pacing loop and an ncurses "hello":
# - instructions per shown frame, from callgrind on the live terminal path (a demo played in
#   tmux at 60 fps, counted inside the game's run and divided by the frames it finished), and
#   from exec to the first frame written;
# - CPU per shown frame at 15 and 60 fps (all threads' time on a CPU over 5 s, divided by the
#   frames, each of which ends in a sleep), min and median of 5, and the median of the rounds'
#   ratios;
# - exec to the first screen (bench_startup, the programs in turn, each run after the same
#   warm-up);
# - peak memory, threads and libraries at the first screen;
# - wake-ups while idle with the sound on (SDL's dummy driver) at the question, paused and at
#   game over.
# Usage: bench_floor.sh SLOPE PACING_LOOP NCURSES_HELLO BENCH_STARTUP
set -eu
slope=$1
pacing=$2
hello=$3
startup=$4
demo=$(cd "$(dirname "$0")/../tests/demos" && pwd)/ten_trees_10000_frames.demo
peer=$(command -v moon-buggy || ls /usr/games/moon-buggy 2>/dev/null || true)
work=$(mktemp -d)
# The games played here keep their scores and read their settings in a folder of their own.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
servers=""
cleanup() {
  for s in $servers; do tmux -L "$s" kill-server 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# start NAME COMMAND: runs COMMAND in an 80 x 25 terminal of its own (tmux server NAME).
start() {
  servers="$servers $1"
  tmux -L "$1" -f /dev/null new -d -x 80 -y 25 "$2"
}
pane_pid() { tmux -L "$1" list-panes -F '#{pane_pid}'; }
stop() { tmux -L "$1" kill-server 2>/dev/null || true; }
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {print n + 0}'; }
writes() { awk '/^syscw/ {print $2}' "/proc/$1/io"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n + 0}'; }
field() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status"; }
libraries() { grep -o '/[^ ]*\.so[^ ]*' "/proc/$1/maps" | sort -u | wc -l; }
# Waits until the terminal NAME shows TEXT, for up to SECONDS (30).
shows() {
  i=0
  while [ $i -lt $((${3:-30} * 10)) ]; do
    tmux -L "$1" capture-pane -p 2>/dev/null | grep -q "$2" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
n=0
# Sets s to the name of a terminal no other has had.
next_name() {
  n=$((n + 1))
  s=bench-floor-$$-$n
}

echo "== instructions per shown frame (callgrind, a demo in tmux at 60 fps; goal at most 20,000)"
if command -v valgrind >/dev/null; then
  next_name
  out=$work/callgrind.out
  start "$s" "exec valgrind --tool=callgrind --toggle-collect='slope::game::Game::run()' \
    --callgrind-out-file=$out $slope --mute --fps 60 --playdemo $demo 2>/dev/null"
  sleep 20
  kill -TERM "$(pane_pid "$s")"
  i=0
  while ! grep -q '^totals:' "$out" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  stop "$s"
  # The frames shown, as calls to the terminal's present (a virtual call, which link-time
  # optimisation cannot fold away), wherever it is called from; the totals are the run's.
  awk '/^totals:/ {total = $2}
       /^c?fn=/ {
         match($0, /\([0-9]+\)/); id = substr($0, RSTART, RLENGTH)
         rest = substr($0, RSTART + RLENGTH + 1); if (rest != "") name[id] = rest
         if ($0 ~ /^cfn=/) callee = name[id]; else callee = ""
         next }
       /^calls=/ { if (callee ~ /^slope::platform::terminal::TerminalScreen::present\(/) { split($0, c, /[= ]/); frames += c[2] } }
       END { if (frames > 0) printf "  %d instructions a frame over %d frames\n", total / frames, frames
             else print "  no frame was counted" }' "$out"
  echo "== instructions from exec to the first frame written (callgrind, in tmux)"
  next_name
  first=$work/first.out
  # The dump is made as the terminal finishes taking itself, just after the first frame's write.
  start "$s" "exec valgrind --tool=callgrind --dump-before='*TerminalHold::finish_taking*' \
    --callgrind-out-file=$first $slope --mute 2>/dev/null"
  i=0
  while ! grep -q '^totals:' "$first".1 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  stop "$s"
  awk '/^totals:/ {printf "  %d instructions to the question\n", $2; found = 1}
       END {if (!found) print "  the first frame was not reached"}' "$first".1 2>/dev/null ||
    echo "  the first frame was not reached"
else
  echo "  valgrind is not installed (apt-get install valgrind)"
fi

# measure_frames LABEL PID: microseconds on a CPU per frame over 5 s, noted under LABEL. Each
# of these programs sleeps once a frame, so the frames are the main thread's sleeps; the writes
# to the terminal are noted too (moon-buggy makes several a frame).
measure_frames() {
  c0=$(cpu_ns "$2"); w0=$(writes "$2"); f0=$(field "$2" voluntary_ctxt_switches)
  sleep 5
  c1=$(cpu_ns "$2"); w1=$(writes "$2"); f1=$(field "$2" voluntary_ctxt_switches)
  f=$((f1 - f0 > 0 ? f1 - f0 : 1))
  echo "$1 $(( (c1 - c0) / f / 1000 )) $(( (w1 - w0) * 100 / f ))" >>"$work/cpu"
}
# cpu_per_frame LABEL COMMAND
cpu_per_frame() {
  next_name
  start "$s" "exec $2"
  sleep 1.5
  measure_frames "$1" "$(pane_pid "$s")"
  stop "$s"
}
# median LABEL and summary LABEL: of what cpu_per_frame noted for LABEL.
median() {
  awk -v l="$1" '$1 == l {print $2}' "$work/cpu" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}
summary() {
  awk -v l="$1" '$1 == l {print $2, $3}' "$work/cpu" | sort -n |
    awk -v l="$1" '{v[NR] = $1; w[NR] = $2}
      END {printf "  %-22s min %4d us, median %4d us a shown frame, %.2f writes a frame\n", l, v[1],
           v[int((NR + 1) / 2)], w[int((NR + 1) / 2)] / 100}'
}
if [ -n "$peer" ]; then
  # moon-buggy keeps its own pace: started with y and measured while it drives.
  for round in 1 2 3; do
    next_name
    start "$s" "exec $peer"
    shows "$s" "start game" && tmux -L "$s" send-keys y
    sleep 1
    measure_frames moon-buggy "$(pane_pid "$s")"
    stop "$s"
  done
fi
# The floor and the game in turn, five rounds: a virtual machine's neighbours change what a
# frame costs from one minute to the next, so each round's pair is also set side by side.
for fps in 15 60; do
  echo "== CPU per shown frame at $fps fps (min and median of 5; a demo, --mute)"
  for round in 1 2 3 4 5; do
    cpu_per_frame "floor-$fps" "$pacing $fps 8"
    cpu_per_frame "slope-$fps" "$slope --mute --fps $fps --playdemo $demo"
  done
  summary "floor-$fps"
  summary "slope-$fps"
  [ -n "$peer" ] && summary moon-buggy
  echo "$(median "slope-$fps") $(median "floor-$fps")" |
    awk '{printf "  slope / floor at the median: %.2f (goal at most 1.30)\n", $1 / ($2 > 0 ? $2 : 1)}'
  awk -v f="floor-$fps" -v g="slope-$fps" '$1 == f {floor[++nf] = $2} $1 == g {game[++ng] = $2}
    END {n = 0
         for (i = 1; i <= nf && i <= ng; i++) {
           v = game[i] / (floor[i] > 0 ? floor[i] : 1)
           for (j = ++n; j > 1 && r[j - 1] > v; j--) r[j] = r[j - 1]
           r[j] = v
         }
         printf "  slope / floor round by round: median %.2f (from %.2f to %.2f)\n",
         r[int((n + 1) / 2)], r[1], r[n]}' "$work/cpu"
done

echo "== exec to the first screen"
if [ -n "$peer" ]; then
  "$startup" 21 "$slope" --peer moon-buggy "$peer" "start game" -- \
    --peer 'ncurses "hello"' "$hello" hello --
else
  "$startup" 21 "$slope" --peer 'ncurses "hello"' "$hello" hello --
fi

echo "== peak memory at the first screen"
# memory LABEL TEXT COMMAND
memory() {
  next_name
  start "$s" "exec $3"
  shows "$s" "$2" || true
  sleep 1
  p=$(pane_pid "$s")
  printf '  %-34s %6.1f MB peak, %2d threads, %2d libraries\n' "$1" "$(field "$p" VmHWM | awk '{print $1 / 1024}')" \
    "$(field "$p" Threads)" "$(libraries "$p")"
  stop "$s"
}
memory 'ncurses "hello"' hello "$hello"
[ -n "$peer" ] && memory "moon-buggy" "start game" "$peer"
memory "slope --mute" JOYSTICK "$slope --mute"
memory "slope with the sound on (dummy)" JOYSTICK "env SDL_AUDIODRIVER=dummy SLOPE_SOUND=sdl $slope"

echo "== wake-ups while idle with the sound on (SDL_AUDIODRIVER=dummy SLOPE_SOUND=sdl)"
# idle LABEL PID: wake-ups a second over 5 s.
idle() {
  a=$(switches "$2"); sleep 5; b=$(switches "$2")
  printf '  %-34s %5.1f wake-ups/s, %2d threads\n' "$1" "$(echo "$a $b" | awk '{print ($2 - $1) / 5}')" \
    "$(field "$2" Threads)"
}
next_name
start "$s" "exec env SDL_AUDIODRIVER=dummy SLOPE_SOUND=sdl $slope"
shows "$s" JOYSTICK
sleep 1
p=$(pane_pid "$s")
idle "terminal at the question" "$p"
tmux -L "$s" send-keys N Enter
sleep 0.5
tmux -L "$s" send-keys p
shows "$s" PAUSED && sleep 1
idle "terminal paused" "$p"
tmux -L "$s" send-keys F
shows "$s" "YOUR DEAD" 120 && sleep 1
idle "terminal at game over" "$p"
stop "$s"
