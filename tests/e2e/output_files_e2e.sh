#!/bin/sh
# SPDX-License-Identifier: MIT
# The files a run writes (--record, --dump-screen) and standard output: only a regular file is
# ever created or replaced, a link is replaced itself and never what it points to, a refusal
# comes before play with one line and status 2, no temporary file is left behind, a 255-byte name
# works, and a write error on standard output is status 1. The case window: a window ended by a
# signal or whose display server goes away still saves its recording, and a video driver that
# draws nowhere is named; without a virtual X display, xdotool or a build with the window it says
# why and exits 77, which CTest shows as skipped.
# Usage: output_files_e2e.sh SLOPE_BINARY TEN_TREES_DEMO NO_HARD_LINKS_LIBRARY [files|window]
set -eu
slope=$(realpath "$1")
demo=$(realpath "$2")
no_hard_links=$(realpath "$3")
case=${4:-files}
work=$(mktemp -d)
name="slope-files-$$"
. "$(cd "$(dirname "$0")" && pwd)/tmux_run.sh"
. "$(cd "$(dirname "$0")" && pwd)/xvfb.sh"
xvfb_pid=
cleanup() {
  kill_terminals
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
export SLOPE_SOUND=silent

# Plays in a terminal up to the question and ends with the break key: a short run that records.
record_in_terminal() {
  start "$slope $*"
  wait_shows "JOYSTICK"
  T send-keys -t e2e C-c
  [ "$(wait_exit)" = 130 ] || fail "$*: the break did not end the run with 130"
}
no_leftovers() { # FOLDER
  left=$(find "$1" -maxdepth 1 -name '.slope-*' -o -maxdepth 1 -name '*.part')
  [ -z "$left" ] || fail "a temporary file was left behind: $left"
}
# Runs the program without a terminal; it must refuse at once: status 2 and the one line.
refused() { # MESSAGE ARGS...
  message=$1
  shift
  status=0
  timeout 10 "$slope" "$@" > refused.out 2> refused.err < /dev/null || status=$?
  [ $status = 2 ] || fail "$*: status $status, said: $(cat refused.err)"
  [ "$(wc -l < refused.err)" = 1 ] || fail "$*: not one line: $(cat refused.err)"
  grep -q "^slope: $message" refused.err || fail "$*: said: $(cat refused.err)"
}

# The window's case.
has_window() {
  ! env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 10 "$slope" --window < /dev/null 2>&1 |
    grep -q "built without"
}
# Why the window's case cannot run here, or nothing.
no_window_case() {
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps test)"; return; }
  done
  has_window || echo "this build has no window"
}
if [ "$case" = window ]; then
  skipped=$(no_window_case)
  if [ -n "$skipped" ]; then
    echo "output files e2e: SKIPPED, the window's files: $skipped"
    exit 77
  fi
  # The display server goes away while a window records: what was recorded is saved, as Q saves
  # it.
  start_xvfb
  # SIGTERM ends the window's run as closing it does: the recording is saved, cut short there; and
  # so does every signal a user or a limit sends to end a program.
  for name in TERM QUIT USR1 USR2 ALRM XCPU VTALRM; do
    rm -f signalled-window.demo
    DISPLAY=$display "$slope" --window --record signalled-window.demo > /dev/null 2> window.err &
    pid=$!
    DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --class '^slope$' > /dev/null ||
      fail "no window appeared"
    kill -"$name" "$pid"
    status=0
    wait "$pid" || status=$?
    [ $status = $((128 + $(bash -c "kill -l $name"))) ] ||
      fail "SIG$name ended the window with status $status: $(cat window.err)"
    head -n 1 signalled-window.demo | grep -qx "slope-demo 1" || fail "SIG$name lost the window's recording"
    ! tail -n 1 signalled-window.demo | grep -q "^end " ||
      fail "the window's recording ended by SIG$name has an end line"
    "$slope" --timedemo signalled-window.demo > /dev/null 2> played.err ||
      fail "the window's recording ended by SIG$name does not play: $(cat played.err)"
    no_leftovers .
  done
  # With its standard error closed, the game opens it on /dev/null first: no file it opens later
  # takes its number.
  DISPLAY=$display "$slope" --window 2>&- > /dev/null &
  pid=$!
  DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --class '^slope$' > /dev/null ||
    fail "no window appeared"
  [ "$(readlink "/proc/$pid/fd/2")" = /dev/null ] ||
    fail "standard error, closed, became $(readlink "/proc/$pid/fd/2")"
  kill -TERM "$pid"
  wait "$pid" || true
  DISPLAY=$display "$slope" --window --record window.demo > /dev/null 2> window.err &
  pid=$!
  DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --class '^slope$' > /dev/null ||
    fail "no window appeared"
  sleep 0.5
  kill "$xvfb_pid"
  xvfb_pid=
  status=0
  wait "$pid" || status=$?
  [ $status != 0 ] || fail "a lost display ended the window with status 0"
  head -n 1 window.demo | grep -qx "slope-demo 1" || fail "the window's recording was lost"
  "$slope" --timedemo window.demo > /dev/null 2> played.err ||
    fail "the recording of a lost display does not play: $(cat played.err)"
  grep -q "the recording was cut short here" played.err || fail "played back: $(cat played.err)"
  no_leftovers .
  # A video driver that draws nowhere is named in one line, and the game plays on unseen until it
  # is ended, as any window is.
  SDL_VIDEODRIVER=dummy "$slope" --window < /dev/null > /dev/null 2> dummy.err &
  pid=$!
  i=0
  until grep -q "SDL_VIDEODRIVER=dummy shows no window" dummy.err; do
    i=$((i + 1))
    [ $i -lt 1200 ] || { kill "$pid" 2>/dev/null || true; fail "no word of the unseen window: $(cat dummy.err)"; }
    sleep 0.05
  done
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ $status = 143 ] || fail "SIGTERM ended the unseen window with status $status"
  [ "$(wc -l < dummy.err)" = 1 ] || fail "the unseen window said: $(cat dummy.err)"
  echo "output files e2e, the window: all good"
  exit 0
fi
[ "$case" = files ] || fail "no case '$case'"

# Things that are not regular files: a device node of our own when root (never /dev/null), a
# named pipe, a directory. Each is refused with and without --force, and is left as it was.
mkdir things
mkfifo things/pipe
if [ "$(id -u)" = 0 ] && mknod things/null c 1 3 2>/dev/null; then
  devices="things/null"
else
  devices=""
fi
mkdir things/folder
for node in $devices things/pipe; do
  for force in "" --force; do
    refused "$node: not a regular file" --record "$node" $force
    refused "$node: not a regular file" --dump-screen "$node" $force --timedemo "$demo"
  done
done
[ -z "$devices" ] || [ -c things/null ] || fail "the device node was replaced"
[ -p things/pipe ] || fail "the pipe was replaced"
for force in "" --force; do
  refused "things/folder: is a directory" --record things/folder $force
  refused "things/folder/: is a directory" --record things/folder/ $force
  refused "things/folder: is a directory" --dump-screen things/folder $force --timedemo "$demo"
done
[ -d things/folder ] && [ -z "$(ls -A things/folder)" ] || fail "the directory was changed"

# A file or a link that exists is kept without --force.
echo "keep me" > kept
ln -s kept link
ln -s nowhere dangling
for target in kept link dangling; do
  refused "$target: the file exists; give --force to write over it" --record "$target"
  refused "$target: the file exists; give --force to write over it" \
    --dump-screen "$target" --timedemo "$demo"
done
[ "$(cat kept)" = "keep me" ] && [ -L link ] && [ -L dangling ] || fail "a kept file was changed"

# A folder that is not there is named.
refused "missing/deeper: no such folder" --record missing/deeper/run.demo
refused "missing: no such folder" --dump-screen missing/screen --timedemo "$demo"
no_leftovers .

# With --force a link is replaced by the file itself; what it points to is untouched.
"$slope" --timedemo "$demo" --dump-screen link --force > /dev/null ||
  fail "--dump-screen over a link with --force failed"
[ -f link ] && [ ! -L link ] || fail "--dump-screen with --force did not replace the link"
[ "$(cat kept)" = "keep me" ] || fail "--dump-screen wrote through the link"
ln -sf kept link2
record_in_terminal --record link2 --force
[ -f link2 ] && [ ! -L link2 ] || fail "--record with --force did not replace the link"
[ "$(cat kept)" = "keep me" ] || fail "--record wrote through the link"
head -n 1 link2 | grep -qx "slope-demo 1" || fail "the recording is not a demo"
no_leftovers .

# A name of 255 bytes, the longest a file system takes, works for both; a longer one is refused.
long=$(printf 'd%.0s' $(seq 255))
record_in_terminal --record "$long" --dump-screen "s${long#d}"
tail -n 1 "$long" | grep -q "^end [0-9]*$" || fail "the 255-byte recording is not whole"
grep -q "JOYSTICK" "s${long#d}" || fail "the 255-byte dump does not hold the screen"
refused "${long}x: File name too long" --record "${long}x"
no_leftovers .

# One file named for the demo and for the screen dump is refused before play, with --force too:
# one would be lost under the other. A link to it, or another spelling of its name, is the same.
cp "$demo" twice
ln -s twice twice-link
for force in "" --force; do
  refused "same: named for the demo and for --dump-screen" --record same --dump-screen same $force
  refused "./same: named for the demo and for --dump-screen" --record same --dump-screen ./same $force
  refused "twice-link: named for the demo and for --dump-screen" \
    --timedemo twice --dump-screen twice-link $force
done
[ ! -e same ] && cmp -s twice "$demo" || fail "a file named twice was written"

# A file system without hard links (exFAT, FAT): link() fails with EPERM. The recording and the
# dump are still made, without --force, and a file that is there is still kept.
rm -f exfat.demo exfat.screen
LD_PRELOAD=$no_hard_links ASAN_OPTIONS=verify_asan_link_order=0 \
  "$slope" --timedemo "$demo" --dump-screen exfat.screen > /dev/null 2> exfat.err ||
  fail "--dump-screen without hard links: $(cat exfat.err)"
grep -q "SCORE" exfat.screen || fail "the dump without hard links does not hold the screen"
start "env LD_PRELOAD=$no_hard_links ASAN_OPTIONS=verify_asan_link_order=0 $slope --record exfat.demo"
wait_shows "JOYSTICK"
T send-keys -t e2e C-c
[ "$(wait_exit)" = 130 ] || fail "the break did not end the run without hard links with 130"
head -n 1 exfat.demo | grep -qx "slope-demo 1" || fail "the recording without hard links is lost"
no_leftovers .

# An ending signal while recording leaves no temporary file behind.
start "sh -c 'echo \$\$ > $work/pid; exec $slope --record signalled.demo'"
wait_shows "JOYSTICK"
kill -TERM "$(cat "$work/pid")"
wait_exit > /dev/null
no_leftovers .

# Write errors on standard output: status 1 and a message on standard error.
for args in --version --help "--timedemo $demo" --scores; do
  status=0
  "$slope" $args > /dev/full 2> full.err || status=$?
  [ $status = 1 ] || fail "$args >/dev/full: status $status"
  [ -s full.err ] || fail "$args >/dev/full: nothing said on standard error"
done

echo "output files e2e: all good"
