#!/bin/sh
# SPDX-License-Identifier: MIT
# The window's and the terminal's load, set against a minimal pacing loop in the same run: CPU
# a second while playing a demo at 15 and 60 fps and while idle at the question, paused and at
# game over, write calls a second (each shown frame is one flush to the X server or the terminal),
# wake-ups a second (context switches of all the process's threads), peak RSS and threads; the
# time from Q to the end of the window's process; and what linking SDL costs the terminal binary. The window runs on a virtual X display (Xvfb).
# Usage: bench_window.sh SLOPE PACING_LOOP [NOSDL_SLOPE]
set -eu
if [ "${1:-}" != --inside ]; then
  for tool in xvfb-run xdotool tmux; do
    command -v "$tool" >/dev/null || { echo "bench_window: $tool is missing"; exit 1; }
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" sh "$0" --inside "$@"
fi
shift
slope=$1
pacing=$2
nosdl=${3:-}
demo=$(dirname "$0")/../tests/demos/ten_trees_10000_frames.demo
seconds=5
hz=$(getconf CLK_TCK)
# The games played here are not the player's: neither the player's settings nor best scores.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n}'; }
writes() { awk '/^syscw/ {print $2}' "/proc/$1/io"; }
field() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status"; }

# measure PID LABEL: the figures over $seconds seconds.
measure() {
  c0=$(cpu_ticks "$1"); s0=$(switches "$1"); w0=$(writes "$1")
  sleep "$seconds"
  c1=$(cpu_ticks "$1"); s1=$(switches "$1"); w1=$(writes "$1")
  awk -v l="$2" -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v w=$((w1 - w0)) -v t="$seconds" -v hz="$hz" \
    -v rss="$(field "$1" VmHWM)" -v th="$(field "$1" Threads)" \
    'BEGIN {printf "%-34s %6.2f%% cpu %7.1f writes/s %7.1f wake-ups/s %6.1f MB peak %2d threads\n",
            l, c * 100 / (t * hz), w / t, s / t, rss / 1024, th}'
}

# Waits until the process settles (under 3 wake-ups a second), for up to 90 s: game over.
settle() {
  i=0
  while [ $i -lt 90 ]; do
    a=$(switches "$1"); sleep 1; b=$(switches "$1")
    [ $((b - a)) -lt 3 ] && return 0
    i=$((i + 1))
  done
  return 1
}

stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

echo "== baseline: clock_nanosleep to absolute deadlines, 200 bytes a frame"
for fps in 15 60; do
  "$pacing" "$fps" $((seconds + 2)) >/dev/null &
  p=$!; sleep 1; measure "$p" "pacing loop at $fps fps"; stop "$p"
done

echo "== the window (Xvfb)"
for fps in 15 60; do
  "$slope" --window --mute --fps "$fps" --playdemo "$demo" &
  p=$!; sleep 2; measure "$p" "window playing a demo at $fps fps"; stop "$p"
done
"$slope" --window --mute &
p=$!; sleep 2; measure "$p" "window idle at the question"
wid=$(xdotool search --onlyvisible --class '^slope$' | head -n 1)
xdotool windowfocus --sync "$wid"
xdotool type --delay 50 "N"; xdotool key Return; sleep 0.5; xdotool type p
sleep 1; measure "$p" "window paused"
xdotool type F
if settle "$p"; then
  measure "$p" "window idle at game over"
  # Q at game over: how long the process outlives its window.
  before=$(date +%s%N); xdotool key q; wait "$p" || true
  printf '%-34s %6d ms\n' "window: Q to the end of the process" $(( ($(date +%s%N) - before) / 1000000 ))
else
  echo "window: no game over"
  stop "$p"
fi

echo "== the window with the sound on (SDL_AUDIODRIVER=dummy SLOPE_SOUND=sdl)"
SDL_AUDIODRIVER=dummy SLOPE_SOUND=sdl "$slope" --window &
p=$!; sleep 2; measure "$p" "window idle at the question"
wid=$(xdotool search --onlyvisible --class '^slope$' | head -n 1)
xdotool windowfocus --sync "$wid"
xdotool type --delay 50 "N"; xdotool key Return; sleep 0.5; xdotool type p
sleep 1; measure "$p" "window paused"
xdotool type F
if settle "$p"; then measure "$p" "window idle at game over"; else echo "window: no game over"; fi
stop "$p"

echo "== the terminal (tmux, 80 x 25)"
# Each terminal has a tmux server of its own: a server killed and a new one started at once on
# the same socket can find the old one still going away.
server=bench-window-$$-play
term_pid() { tmux -L "$server" list-panes -F '#{pane_pid}'; }
tmux -L "$server" -f /dev/null new -d -x 80 -y 25 "exec $slope --mute --playdemo $demo"
sleep 2; measure "$(term_pid)" "terminal playing a demo at 15 fps"
tmux -L "$server" kill-server
server=bench-window-$$-idle
tmux -L "$server" -f /dev/null new -d -x 80 -y 25 "exec $slope --mute"
sleep 2; p=$(term_pid)
measure "$p" "terminal idle at the question"
# Paused at once: an unsteered game can end within two seconds.
tmux -L "$server" send-keys N Enter
sleep 0.5; tmux -L "$server" send-keys p
sleep 1; measure "$p" "terminal paused"
tmux -L "$server" send-keys F
if settle "$p"; then measure "$p" "terminal idle at game over"; else echo "terminal: no game over"; fi
tmux -L "$server" kill-server

echo "== a peer: moon-buggy, another terminal game from Debian, idle at its title"
peer=$(command -v moon-buggy || ls /usr/games/moon-buggy 2>/dev/null || true)
if [ -n "$peer" ]; then
  server=bench-window-$$-peer
  tmux -L "$server" -f /dev/null new -d -x 80 -y 25 "exec $peer"
  sleep 2; measure "$(term_pid)" "moon-buggy idle at its title"
  tmux -L "$server" kill-server
else
  echo "moon-buggy is not installed (apt-get install moon-buggy): no peer measured"
fi

echo "== what SDL costs the terminal binary"
libraries() { grep -o '/[^ ]*\.so[^ ]*' "/proc/$1/maps" | sort -u | wc -l; }
version_ms() {
  start=$(date +%s%N)
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "$1" --version >/dev/null; done
  echo $(( ($(date +%s%N) - start) / 20000 ))
}
for binary in "$slope" $nosdl; do
  server=bench-window-$$-$(basename "$(dirname "$(dirname "$binary")")")
  tmux -L "$server" -f /dev/null new -d -x 80 -y 25 "exec $binary --mute"
  sleep 2; p=$(term_pid)
  us=$(version_ms "$binary")
  printf '%-34s %3d shared libraries %6.1f MB rss at the question, --version %d.%02d ms\n' \
    "$(basename "$(dirname "$(dirname "$binary")")")/slope" "$(libraries "$p")" \
    "$(awk '$1 == "VmRSS:" {print $2 / 1024}' "/proc/$p/status")" $((us / 1000)) $((us % 1000 / 10))
  tmux -L "$server" kill-server
done
