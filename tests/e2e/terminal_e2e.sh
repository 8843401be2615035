#!/bin/sh
# SPDX-License-Identifier: MIT
# The game in a real terminal: tmux runs the binary in a pane of a fixed size, the test types
# keys and reads the pane back. Each case runs on its own tmux server, so cases run in parallel.
# Usage: terminal_e2e.sh CASE SLOPE
set -eu
case_name=$1
slope=$2
here=$(cd "$(dirname "$0")" && pwd)

command -v tmux >/dev/null || { echo "terminal_e2e: tmux is missing (scripts/install-deps)"; exit 1; }
. "$here/faketime.sh"
[ -n "$faketime_lib" ] || { echo "terminal_e2e: libfaketime is missing (scripts/install-deps)"; exit 1; }

forget_dead_faketime

work=$(mktemp -d)
name="slope-e2e-$case_name-$$"
. "$here/tmux_run.sh"
cleanup() {
  kill_terminals
  tmux -L "$socket" kill-server 2>/dev/null || true
  for lines in 25 24; do tmux -L "$name-$lines" kill-server 2>/dev/null || true; done
  # A game that outlived its terminal (a failed hang-up case) is not left running.
  if [ -s "$work/detached.pid" ]; then kill -9 "$(cat "$work/detached.pid")" 2>/dev/null || true; fi
  forget_dead_faketime
  rm -rf "$work" 2>/dev/null || { sleep 0.2; rm -rf "$work" 2>/dev/null || true; }
}
trap cleanup EXIT INT TERM

fail() {
  echo "terminal_e2e $case_name: $*" >&2
  echo "--- the pane:" >&2
  T capture-pane -p -t e2e >&2 2>/dev/null || true
  exit 1
}
row() { screen | sed -n "${1}p"; }
shows_line_matching() { screen | grep -qE -- "$1"; }
row_has() { row "$1" | grep -qF -- "$2"; }
hides() { ! screen | grep -qF -- "$1"; }
pane_flag() { T display-message -p -t e2e "#{$1}"; }

# A shell in a pane of $1 x $2; `play` runs the game in it with a fixed time of day.
open_pane() {
  T new-session -d -s e2e -x "$1" -y "$2" "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 \
    TERM=tmux-256color PS1='$ ' SLOPE_E2E_TAG='${SLOPE_E2E_TAG:-}' bash --norc --noprofile -i"
  eventually shows '$' || fail "no shell prompt"
}
type_line() { T send-keys -t e2e -l "$1"; T send-keys -t e2e Enter; }
# Words put before the game's command line, as `relay 600` puts the late-answering terminal.
through=""
# Variables set for the game alone, as `TERM=vt100`.
game_env=""
play() {
  forget_dead_faketime
  type_line "echo PRIMARY-SCREEN; $through sh -c 'echo \$\$ > $work/pid; exec env $game_env LD_PRELOAD=$faketime_lib \
FAKETIME=\"@2024-01-01 12:34:56\" FAKETIME_DONT_FAKE_MONOTONIC=1 \
ASAN_OPTIONS=verify_asan_link_order=0 $slope $*'; echo EXIT=\$?"
}
slope_pid() { cat "$work/pid"; }
# Sets `hidden` to the words that run a command with the library $2 (its name in ldconfig's
# list) hidden behind an empty file, in a mount namespace of the command's own; skips the case
# where the library is not installed or no namespace can be made. $1 names it in the messages.
hide_library() {
  path=$(ldconfig -p | awk -v lib="$2" '$1 == lib {
    if (/x86-64/) { print $NF; found = 1; exit }
    if (first == "") first = $NF
  } END { if (!found && first != "") print first }')
  [ -n "$path" ] || { echo "terminal_e2e $case_name: $1 is not installed here: nothing to hide"; exit 77; }
  unshare -rm true 2>/dev/null || { echo "terminal_e2e $case_name: no mount namespace to hide $1 in"; exit 77; }
  cat >"$work/without-$1" <<SCRIPT
#!/bin/sh
mount --bind /dev/null $path && exec "\$@"
SCRIPT
  chmod +x "$work/without-$1"
  hidden="unshare -rm $work/without-$1"
}
# The question at the offset the terminal's size gives ($1 rows, $2 columns), answered N, and the
# game under way.
answer_no() {
  eventually question_at "$1" "$2" || fail "no question at offset $1, $2"
  T send-keys -t e2e N Enter
  wait_shows "SCORE"
}
title_is() { [ "$(pane_flag pane_title)" = "$1" ]; }

# The colours (foreground and background numbers) tmux reports for the cell where `text` starts
# in row `row` (ASCII text only before it counts right).
colours_at() {
  T capture-pane -p -e -t e2e | awk -v row="$1" -v want="$2" '
    BEGIN { fg = "default"; bg = "default" }
    {
      n = split($0, parts, "\033")
      for (k = 1; k <= n; k++) {
        text = parts[k]
        if (k > 1 && match(text, /^\[[0-9;]*m/)) {
          m = split(substr(text, 2, RLENGTH - 2), p, ";")
          if (m == 0) { fg = "default"; bg = "default" }
          for (i = 1; i <= m; i++) {
            if (p[i] == "" || p[i] == 0) { fg = "default"; bg = "default" }
            else if (p[i] == 38 && p[i + 1] == 5) { fg = p[i + 2]; i += 2 }
            else if (p[i] == 48 && p[i + 1] == 5) { bg = p[i + 2]; i += 2 }
            else if (p[i] == 39) fg = "default"
            else if (p[i] == 49) bg = "default"
            else if (p[i] >= 30 && p[i] <= 37) fg = p[i] - 30
            else if (p[i] >= 40 && p[i] <= 47) bg = p[i] - 40
            else if (p[i] >= 90 && p[i] <= 97) fg = p[i] - 82
            else if (p[i] >= 100 && p[i] <= 107) bg = p[i] - 92
          }
          text = substr(text, RLENGTH + 1)
        }
        if (NR == row && index(text, want) > 0) { print fg, bg; exit }
      }
    }'
}
expect_colours() {
  got=$(colours_at "$1" "$2")
  [ "$got" = "$3" ] || fail "row $1, \"$2\": colours \"$got\", wanted \"$3\""
}

question="ARE YOU GOING TO USE A JOYSTICK? "
# The question in row 13 from column 30: 29 cells before it, plus the offset of a centred screen.
question_at() {
  before=$(row $(( 13 + $1 )) | sed -n "s/ARE YOU GOING TO USE A JOYSTICK?.*//p" | tr -d "\n" | wc -m)
  [ "$before" -eq $(( 29 + $2 )) ]
}
# The skier's column on the slope: the characters up to its head, in rows 17-22.
skier_column() {
  screen | sed -n '17,22p' | grep -o '^[^│]*│[^│]*O' | head -n 1 | tr -d '\n' | wc -m
}
skier_right_of() { [ "$(skier_column)" -gt "$1" ]; }
skier_left_of() { c=$(skier_column); [ "$c" -gt 0 ] && [ "$c" -lt "$1" ]; }
cooked() {
  type_line "stty -a | tr ' ' '\n' | grep -x -e '-\{0,1\}icanon' -e '-\{0,1\}echo' -e '-\{0,1\}isig' \
-e '-\{0,1\}icrnl' | tr '\n' ' '; echo STTY"
  eventually shows "icrnl isig icanon echo STTY" || fail "the terminal was not given back in cooked mode"
}
# The terminal given back whole: cooked, its own screen, the cursor shown.
given_back() {
  [ "$(pane_flag alternate_on)" = 0 ] || fail "$1 left the alternate screen on"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "$1 left the cursor hidden"
  cooked
}
# A recording that ended early is saved cut short: no end line, it plays back to its last frame
# with one line and status 0, and no temporary is left beside it.
demo_saved() {
  head -n 1 "$1" | grep -qx "slope-demo [123]" || fail "$2: no demo saved in $1"
  ! tail -n 1 "$1" | grep -q "^end " || fail "$2: the demo ended by a signal has an end line"
  "$slope" --timedemo "$1" >/dev/null 2>"$work/timedemo.err" ||
    fail "$2: the saved demo does not play: $(cat "$work/timedemo.err")"
  [ "$(wc -l <"$work/timedemo.err")" = 1 ] && grep -q "the recording was cut short here" "$work/timedemo.err" ||
    fail "$2: the playback said: $(cat "$work/timedemo.err")"
  no_temporaries "$(dirname "$1")" "$2"
}
no_temporaries() {  # FOLDER WHAT
  left=$(find "$1" -maxdepth 1 -name '.slope-*' -o -maxdepth 1 -name '*.part')
  [ -z "$left" ] || fail "$2: temporaries left behind: $left"
}

case "$case_name" in
play)
  open_pane 80 25
  play
  eventually question_at 0 0 || fail "the question is not at row 13, column 30"
  [ "$(pane_flag alternate_on)" = 1 ] || fail "not on the alternate screen"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "no cursor while the question waits"
  T send-keys -t e2e N Enter
  wait_shows "SCORE"
  wait_shows "(CONTROLS F,G,H)"
  # The first game: black on light grey in the panel, the skier cyan on the black slope.
  expect_colours 1 "SCORE" "16 248"
  expect_colours 19 "O" "37 16"
  expect_colours 24 "(CONTROLS F,G,H)" "16 248"
  [ "$(pane_flag cursor_flag)" = 0 ] || fail "the cursor shows during play"
  start=$(skier_column)
  # skier_col 20: the head is one column right of it.
  [ "$start" -eq 21 ] || fail "the skier's head starts in column $start"
  T send-keys -t e2e H
  limit=150 eventually skier_right_of 22 || shows "YOUR DEAD" || fail "H did not steer right"
  T send-keys -t e2e F
  if hides "YOUR DEAD"; then
    here=$(skier_column)
    limit=150 eventually skier_left_of "$here" || shows "YOUR DEAD" || fail "F did not steer left"
  fi
  T send-keys -t e2e G
  limit=600 wait_shows "YOUR DEAD"
  wait_shows "TAP A KEY TO PLAY AGAIN"
  # Waiting at game over costs next to nothing: the game sleeps until a key comes. Counted in the
  # times it went to sleep, which a busy machine does not change.
  pid=$(slope_pid)
  wakes() { cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
  before=$(wakes)
  sleep 5
  woken=$(( $(wakes) - before ))
  echo "terminal_e2e: at the game-over screen the game woke $woken times in 5 s"
  [ "$woken" -le 2 ] || fail "the game-over wait woke $woken times in 5 s"
  # Any key plays again; the question is not asked again.
  T send-keys -t e2e x
  eventually hides "YOUR DEAD" || fail "a key did not start a new game"
  wait_shows "SCORE"
  hides "$question" || fail "the question came again"
  # Only the first game is drawn in black on light grey.
  expect_colours 1 "SCORE" "248 16"
  limit=600 wait_shows "YOUR DEAD"
  T send-keys -t e2e q
  wait_shows "EXIT=0"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "still on the alternate screen"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "the cursor did not come back"
  shows "PRIMARY-SCREEN" || fail "the shell's own screen did not come back"
  cooked
  ;;
framed)
  open_pane 100 30
  play
  eventually question_at 2 10 || fail "the question is not centred at row 15, column 40"
  # The border, light grey, frames the screen; outside it the terminal is black.
  got=$(colours_at 2 "          ")
  [ "${got#* }" = 248 ] || fail "the border row has colours \"$got\", wanted a light grey background"
  got=$(colours_at 2 " ")
  [ "${got#* }" = 16 ] || fail "outside the border: colours \"$got\", wanted a black background"
  T send-keys -t e2e N Enter
  wait_shows "SCORE"
  expect_colours 3 "SCORE" "16 248"
  ;;
break)
  open_pane 80 25
  play
  eventually question_at 0 0 || fail "no question"
  T send-keys -t e2e C-c
  wait_shows "*Break*"
  wait_shows "EXIT=130"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "still on the alternate screen"
  cooked
  # Standard output not a terminal: refused before the terminal is touched.
  type_line "$slope | cat; echo PIPE=\${PIPESTATUS[0]}"
  wait_shows "PIPE=2"
  shows "slope: standard output is not a terminal (it needs one of at least 80x24)" ||
    fail "no message for a pipe"
  type_line "$slope </dev/null; echo NULL=\$?"
  wait_shows "NULL=2"
  shows "slope: standard input is not a terminal (it needs one of at least 80x24)" ||
    fail "no message for input from /dev/null"
  ;;
small)
  open_pane 80 23
  play
  wait_shows "needs a terminal of at least 80x24"
  wait_shows "This one is 80x23."
  hides "$question" || fail "the question was drawn in a terminal too small for it"
  T resize-window -t e2e -x 80 -y 25
  eventually question_at 0 0 || fail "no redraw after the resize to 80 x 25"
  hides "80x23" || fail "the notice stayed"
  T resize-window -t e2e -x 70 -y 25
  wait_shows "This one is 70x25."
  T resize-window -t e2e -x 80 -y 25
  eventually question_at 0 0 || fail "no redraw after the second resize"
  ;;
detached)
  # A game in no terminal's foreground (started by setsid) is sent no SIGWINCH, and still sees a
  # resize in play: the notice comes, and goes once there is room again.
  open_pane 80 25
  through="setsid -w"
  play --mute
  answer_no 0 0
  T resize-window -t e2e -x 70 -y 25
  wait_shows "This one is 70x25."
  T resize-window -t e2e -x 80 -y 25
  eventually hides "70x25" || fail "the notice stayed after the resize back"
  # The game stopped under the notice waits in the pause.
  wait_shows "PAUSED"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  ;;
signals)
  # An ending signal while recording ends the run as Q does: the demo saved, the terminal back.
  # Every signal a user or a limit sends to end a program is one (SIGXCPU comes of `ulimit -t`).
  for name in TERM HUP INT QUIT USR1 USR2 ALRM XCPU VTALRM; do
    number=$(bash -c "kill -l $name")
    socket="slope-e2e-$case_name-$$-$name"
    open_pane 80 25
    play --record "$work/$name.demo"
    eventually question_at 0 0 || fail "no question"
    bash -c "kill -$name $(slope_pid)"
    wait_shows "EXIT=$((128 + number))"
    given_back "SIG$name"
    demo_saved "$work/$name.demo" "SIG$name"
    T kill-server
  done
  # Two at once, the second before the run could end by itself: it only ends the run, which
  # still saves what it recorded. The shell runs without job control, so that the stop leaves
  # the game in the foreground: both signals then reach a game that still owns the terminal.
  socket="slope-e2e-$case_name-$$-two"
  open_pane 80 25
  type_line "set +m"
  play --record "$work/two.demo"
  eventually question_at 0 0 || fail "no question"
  pid=$(slope_pid)
  kill -STOP "$pid"
  kill -HUP "$pid"
  kill -TERM "$pid"
  kill -CONT "$pid"
  wait_shows "EXIT=129"
  given_back "SIGHUP then SIGTERM"
  demo_saved "$work/two.demo" "SIGHUP then SIGTERM"
  T kill-server
  # SIGTERM, then SIGHUP a millisecond later, in play: the first ends the run, the second
  # cannot cut its save short. A busy machine may let both arrive before the game runs again, and
  # then the lower number, SIGHUP, is taken first: either is the status.
  socket="slope-e2e-$case_name-$$-apart"
  open_pane 80 25
  play --record "$work/apart.demo"
  answer_no 0 0
  pid=$(slope_pid)
  kill -TERM "$pid"
  sleep 0.001
  # The run may have saved and ended on the SIGTERM already, when the sleep took longer.
  kill -HUP "$pid" 2>/dev/null || true
  eventually shows_line_matching '^EXIT=(143|129)$' ||
    fail "SIGTERM then SIGHUP did not end the run with 143 or 129"
  given_back "SIGTERM then SIGHUP"
  demo_saved "$work/apart.demo" "SIGTERM then SIGHUP"
  T kill-server
  # The window closed while the game is stopped: the shell's SIGHUP and SIGCONT, then a
  # SIGTERM. The recording is saved.
  socket="slope-e2e-$case_name-$$-stopped"
  open_pane 80 25
  play --record "$work/stopped.demo"
  answer_no 0 0
  T send-keys -t e2e C-z
  wait_shows "Stopped"
  pid=$(slope_pid)
  kill -HUP "$pid"
  kill -CONT "$pid"
  # The game may have saved and ended on the SIGHUP already.
  kill -TERM "$pid" 2>/dev/null || true
  eventually sh -c "! kill -0 $pid 2>/dev/null" || fail "the stopped game did not end"
  demo_saved "$work/stopped.demo" "HUP, CONT, TERM while stopped"
  T kill-server
  # Stopped by Ctrl-Z, then `kill %1`: the shell has the terminal, and continues the game in the
  # background to take the signal. The game still saves its recording, gives the terminal back
  # without being stopped for touching it, and ends.
  socket="slope-e2e-$case_name-$$-job"
  open_pane 80 25
  play --record "$work/job.demo"
  eventually question_at 0 0 || fail "no question"
  T send-keys -t e2e C-z
  wait_shows "Stopped"
  type_line "kill %1"
  eventually sh -c "! kill -0 $(slope_pid) 2>/dev/null" || fail "kill %1 did not end the stopped game"
  # The shell tells how a job ended at its next prompt.
  type_line "echo NEXT"
  wait_shows "Exit 143"
  given_back "kill %1 after Ctrl-Z"
  demo_saved "$work/job.demo" "kill %1 after Ctrl-Z"
  T kill-server
  # SIGKILL in play, as the OOM killer sends it: nothing is saved at the end, but the recording
  # grew as the run went in a file beside its own, which plays to its last frame.
  socket="slope-e2e-$case_name-$$-kill"
  open_pane 80 25
  play --record "$work/killed.demo"
  answer_no 0 0
  wait_shows "00:01"  # a second of frames drawn
  kill -KILL "$(slope_pid)"
  wait_shows "EXIT=137"
  [ ! -e "$work/killed.demo" ] || fail "SIGKILL: a recording was saved in its place"
  part=$(find "$work" -maxdepth 1 -name 'killed.demo.*.part')
  [ -n "$part" ] && [ "$(echo "$part" | wc -l)" = 1 ] || fail "SIGKILL: no one growing file: $part"
  "$slope" --timedemo "$part" >"$work/timedemo.out" 2>"$work/timedemo.err" ||
    fail "SIGKILL: the growing file does not play: $(cat "$work/timedemo.err")"
  grep -q "the recording was cut short here" "$work/timedemo.err" ||
    fail "SIGKILL: the growing file played: $(cat "$work/timedemo.err")"
  grep -Eq '^frames [1-9][0-9]*, games 1,' "$work/timedemo.out" ||
    fail "SIGKILL: the growing file played $(cat "$work/timedemo.out")"
  rm -f "$part"
  T kill-server
  ;;
closewindow)
  # A terminal window closed while bash records in it: bash passes its SIGHUP on to the game and
  # the kernel sends its own, a fraction of a millisecond apart. At the question and in play,
  # 20 times each: every demo is saved, and no temporary is left.
  T new-session -d -s keep -x 80 -y 25 "sleep 3600"
  for where in question play; do
    n=0
    while [ "$n" -lt 20 ]; do
      n=$((n + 1))
      T new-window -t keep -n game "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 \
        TERM=tmux-256color PS1='$ ' SLOPE_E2E_TAG='${SLOPE_E2E_TAG:-}' bash --norc --noprofile -i"
      # The helpers read the session's window, which is the new one.
      T rename-session -t keep e2e
      eventually shows '$' || fail "$where $n: no shell prompt"
      rm -f "$work/pid"
      play --record "$work/$where-$n.demo"
      eventually question_at 0 0 || fail "$where $n: no question"
      if [ "$where" = play ]; then
        T send-keys -t e2e N Enter
        wait_shows "SCORE"
      fi
      pid=$(slope_pid)
      T kill-window -t e2e:game
      T rename-session -t e2e keep
      eventually sh -c "! kill -0 $pid 2>/dev/null" || fail "$where $n: the game outlived its window"
      demo_saved "$work/$where-$n.demo" "window closed ($where), run $n"
    done
    echo "terminal_e2e: window closed ($where): $n of $n demos saved"
  done
  ;;
fatal)
  # Every other signal whose default ends the program: the terminal given back, then that end.
  for name in XFSZ PROF IO PWR SYS TRAP STKFLT RTMIN RTMIN+1 RTMAX-1 RTMAX SEGV ABRT; do
    number=$(bash -c "kill -l $name")
    socket="slope-e2e-$case_name-$$-$number"
    open_pane 80 25
    type_line "ulimit -c 0"
    play
    eventually question_at 0 0 || fail "SIG$name: no question"
    bash -c "kill -$name $(slope_pid)"
    wait_shows "EXIT=$((128 + number))"
    given_back "SIG$name"
    T kill-server
  done
  # A broken pipe is no reason to end: the game plays on.
  socket="slope-e2e-$case_name-$$-pipe"
  open_pane 80 25
  play
  eventually question_at 0 0 || fail "no question"
  kill -PIPE "$(slope_pid)"
  T send-keys -t e2e N Enter
  wait_shows "SCORE"
  kill -TERM "$(slope_pid)"
  wait_shows "EXIT=143"
  given_back "SIGPIPE"
  ;;
hangup)
  # The terminal goes away with no SIGHUP to the program (it has a session of its own): the run
  # ends at once with the hang-up status, and what it recorded is saved. At the question the game
  # sleeps up to a minute between looks at its keys, so ending within 5 s (a margin wide enough
  # for a busy machine) shows that the hang-up itself woke it.
  open_pane 80 25
  cat >"$work/detached.sh" <<SCRIPT
sh -c 'echo \$\$ > "$work/detached.pid"; exec env ASAN_OPTIONS=verify_asan_link_order=0 "$slope" --mute --record "$work/run.demo"'
echo \$? > "$work/status.tmp"
mv "$work/status.tmp" "$work/status"
SCRIPT
  type_line "setsid -w sh $work/detached.sh"
  answer_no 0 0
  gone_at=$(date +%s%N)
  T kill-server
  limit=300 eventually test -e "$work/status" || fail "the program did not end when its terminal went away"
  took_ms=$(( ($(date +%s%N) - gone_at) / 1000000 ))
  echo "terminal_e2e: ended $took_ms ms after its terminal went away"
  [ "$took_ms" -lt 5000 ] || fail "took $took_ms ms to end after its terminal went away"
  [ "$(cat "$work/status")" = 129 ] || fail "status $(cat "$work/status"), wanted 129"
  demo_saved "$work/run.demo" "the hang-up"
  ;;
types)
  # A terminal type that cannot draw the screen is refused with one line and the terminal as
  # it was: a type unknown to terminfo, dumb, and one with no capabilities at all.
  printf 'nocaps|a terminal with no capabilities,\n' >"$work/nocaps.src"
  tic -o "$work/terminfo" "$work/nocaps.src" || fail "tic failed"
  for type in dumb nocaps no-such-type; do
    socket="slope-e2e-$case_name-$$-$type"
    open_pane 80 25
    # EXIT shows once the modes after the run are written down.
    type_line "stty -a > $work/before; TERMINFO=$work/terminfo TERM=$type $slope 2>$work/err; status=\$?; stty -a > $work/after; echo EXIT=\$status"
    wait_shows "EXIT=1"
    cmp -s "$work/before" "$work/after" || fail "TERM=$type changed the terminal: $(diff "$work/before" "$work/after")"
    [ "$(wc -l <"$work/err")" = 1 ] && grep -q '^slope: ' "$work/err" || fail "TERM=$type: said $(cat "$work/err")"
    [ "$(pane_flag alternate_on)" = 0 ] || fail "TERM=$type: the alternate screen is on"
    [ "$(pane_flag cursor_flag)" = 1 ] || fail "TERM=$type: the cursor is hidden"
    T kill-server
  done
  # Too few free file descriptors to take the terminal are named as such, not as a bad TERM. With
  # no place for the best scores (no HOME), the terminal's are the first counted.
  socket="slope-e2e-$case_name-$$-descriptors"
  open_pane 80 25
  type_line "stty -a > $work/before; (ulimit -n 5; HOME= $slope 2>$work/err); status=\$?; stty -a > $work/after; echo EXIT=\$status"
  wait_shows "EXIT=1"
  cmp -s "$work/before" "$work/after" || fail "ulimit -n 5 changed the terminal: $(diff "$work/before" "$work/after")"
  grep -q "^slope: ulimit -n 5 leaves too few file descriptors to take the terminal$" "$work/err" ||
    fail "ulimit -n 5: said $(cat "$work/err")"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "ulimit -n 5: the alternate screen is on"
  T kill-server
  # The common types, some with padding in their entries: the game shows, and no $<N> with it.
  for type in vt100 vt102 vt220 linux screen xterm-256color; do
    socket="slope-e2e-$case_name-$$-$type"
    open_pane 80 25
    game_env="TERM=$type"
    play
    wait_shows "${question% }"
    T send-keys -t e2e N Enter
    wait_shows "SCORE"
    wait_shows "00:01"  # a second of frames drawn
    hides '$<' || fail "TERM=$type: padding shows on the screen"
    kill -TERM "$(slope_pid)"
    wait_shows "EXIT=143"
    hides '$<' || fail "TERM=$type: padding shows on the screen"
    given_back "TERM=$type"
    T kill-server
  done
  ;;
late)
  # A terminal that answers the start-up questions 600 ms late, or never: the question shows at
  # once, and the answers, whenever they come, are never typed into it.
  for delay_ms in 600 -1; do
    socket="slope-e2e-$case_name-$$-${delay_ms#-}"
    open_pane 80 25
    through="python3 $here/reply_relay.py $delay_ms $work/relay.log"
    play --mute
    eventually question_at 0 0 || fail "no question"
    if [ "$delay_ms" -ge 0 ]; then
      limit=150 eventually grep -q answered "$work/relay.log" || fail "the relay never answered"
    fi
    # A key typed after the answers is taken after them: once it shows, they have been read.
    T send-keys -t e2e N
    wait_shows "${question}N"
    hides "[?" || fail "an answer was typed into the question"
    hides "2c" || fail "an answer was typed into the question"
    question_at 0 0 || fail "the question moved"
    T send-keys -t e2e Enter
    wait_shows "SCORE"
    kill -TERM "$(slope_pid)"
    wait_shows "EXIT=143"
    given_back "the late answers"
    T kill-server
  done
  ;;
suspend)
  open_pane 80 25
  play
  eventually question_at 0 0 || fail "no question"
  T send-keys -t e2e C-z
  wait_shows "Stopped"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "Ctrl-Z left the alternate screen on"
  cooked
  type_line "fg"
  eventually question_at 0 0 || fail "no redraw on return"
  [ "$(pane_flag alternate_on)" = 1 ] || fail "not back on the alternate screen"
  T send-keys -t e2e N Enter
  wait_shows "SCORE"
  # Stopped in play: TIME does not count the stop, and play waits for a key after fg.
  T send-keys -t e2e C-z
  wait_shows "Stopped"
  sleep 4
  type_line "fg"
  wait_shows "PAUSED: any key goes on, Q quits"
  stopped_at=$(row 4 | grep -o '[0-9][0-9]:[0-9][0-9]')
  [ "${stopped_at#00:0}" != "$stopped_at" ] || fail "TIME counted the stop: $stopped_at"
  T send-keys -t e2e q
  eventually sh -c "! kill -0 $(slope_pid) 2>/dev/null" || fail "q after fg did not end the game"
  # The shell said EXIT= when the job first stopped; fg gives the status of the end.
  type_line 'echo FG=$?'
  wait_shows "FG=0"
  given_back "q after fg"
  ;;
options)
  # Without a terminal: the one-line error and status 2, and nothing sent to the terminal.
  expect_run() {  # status, text of the one line it writes, arguments...
    want_status=$1 want_text=$2
    shift 2
    status=0
    "$slope" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = "$want_status" ] || fail "slope $*: status $status, wanted $want_status"
    grep -qF -- "$want_text" "$work/out" "$work/err" || fail "slope $*: no \"$want_text\""
    if [ "$want_status" = 2 ]; then
      [ "$(wc -l <"$work/err")" = 1 ] || fail "slope $*: more than one line of error"
      [ ! -s "$work/out" ] || fail "slope $*: wrote to standard output"
    fi
  }
  no_terminal="slope: standard input and output are not terminals"
  expect_run 2 "$no_terminal"
  expect_run 2 "$no_terminal" --fps 60 --mute
  expect_run 2 "$no_terminal" --fps=5
  expect_run 2 "'--fps'" --fps 4
  expect_run 2 "'--fps'" --fps 61
  expect_run 2 "'--fps'" --fps 15x
  expect_run 2 "'--fps'" --fps
  expect_run 2 "'--mute': 'loud' is not yes or no" --mute=loud
  expect_run 2 "'--bogus'" --bogus
  expect_run 2 "'-x'" -x
  expect_run 0 "Usage: slope" --help
  expect_run 0 "--fps N" --help
  expect_run 0 "slope " --version
  expect_run 2 "$no_terminal" --keys easy
  expect_run 2 "$no_terminal" --keys=exact
  expect_run 2 "option '--keys' needs 'exact' or 'easy'" --keys
  expect_run 2 "option '--keys': 'lazy' is not 'exact' or 'easy'" --keys lazy
  expect_run 2 "'--scores'" --scores=all
  expect_run 0 "slope.conf" --help
  echo "no terminal" | { "$slope" >/dev/null 2>&1 && fail "a pipe was taken for a terminal" || [ $? = 2 ]; } \
    || fail "stdin from a pipe: wrong status"
  ;;
paste)
  # 10 kB pasted at the question: the line takes its 255 characters and the rest only ask for
  # beeps, so that Enter, typed next, starts the game at once instead of after an hour of beeps.
  open_pane 80 25
  play
  eventually question_at 0 0 || fail "the question is not at row 13, column 30"
  head -c 10240 /dev/zero | tr '\0' x >"$work/paste"
  T load-buffer "$work/paste"
  T paste-buffer -t e2e
  limit=150 eventually shows "$(printf '%080d' 0 | tr 0 x)" || fail "the pasted line never showed"
  T send-keys -t e2e Enter
  wait_shows "SCORE"
  [ "$(row 13 | tr -cd x | wc -c)" -eq 0 ] || fail "the pasted line is still on the screen"
  ;;
scores)
  # The table is printed on the terminal as it stands; nothing is written, the screen not taken.
  data=$work/.local/share/slope
  # Wide enough for the temporary folder's paths not to wrap.
  open_pane 200 25
  type_line "$slope --scores; echo EXIT=\$?"
  wait_shows "EXIT=0"
  shows "No games kept yet: the ten best will be kept in $data/scores" || fail "no word for no table"
  [ ! -e "$data" ] || fail "--scores made the data folder"
  mkdir -p "$data"
  printf 'slope-scores 1\n1230 123 2026-12-20 keyboard\n550 61 2026-12-19 joystick\n40 5 2026-12-18 keyboard-easy\n' \
    >"$data/scores"
  T send-keys -t e2e "clear" Enter
  eventually hides "EXIT=0" || fail "the screen did not clear"
  type_line "$slope --scores; echo EXIT=\$?"
  wait_shows "EXIT=0"
  shows "The ten best games, from $data/scores" || fail "no heading"
  shows " #  SCORE   TIME  DATE        CONTROLS" || fail "no column heads"
  shows " 1   1230   2:03  2026-12-20  keys" || fail "no first row"
  shows " 2    550   1:01  2026-12-19  joystick" || fail "no second row"
  shows " 3     40   0:05  2026-12-18  easy keys" || fail "no third row"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "--scores took the screen"
  # XDG_DATA_HOME moves the table.
  type_line "XDG_DATA_HOME=$work/elsewhere $slope --scores; echo OTHER=\$?"
  wait_shows "OTHER=0"
  shows "kept in $work/elsewhere/slope/scores" || fail "XDG_DATA_HOME was not followed"
  # A table that is not one is named, and left as it is for the next game to move aside.
  printf 'not a table\n' >"$data/scores"
  type_line "$slope --scores; echo BAD=\$?"
  wait_shows "BAD=2"
  shows "slope: $data/scores is not a table of best scores (line 1: no version line)" ||
    fail "no message for a bad table"
  [ "$(cat "$data/scores")" = "not a table" ] || fail "--scores changed a bad table"
  [ ! -e "$data/scores.bad" ] || fail "--scores moved a table aside"
  # A pipe where the table should be is never opened for a read that would wait: --scores
  # says so at once, and a game plays and answers, and keeps its score.
  rm "$data/scores"
  mkfifo "$data/scores"
  type_line "timeout 10 $slope --scores; echo FIFO=\$?"
  wait_shows "FIFO=2"
  shows "scores is not a table of best scores (not a regular file)" || fail "no message for a pipe"
  play
  answer_no 0 0
  limit=600 wait_shows "YOUR DEAD"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  [ -p "$data/scores.bad" ] || fail "the pipe was not moved aside"
  # Kept with its replay, beside the table.
  grep -q "^slope-scores 2" "$data/scores" || fail "the game's score was not kept"
  replay=$(awk 'NR == 2 { print $5 }' "$data/scores")
  [ -s "$data/$replay" ] || fail "the game's replay was not kept"
  # Output that cannot be written is told, with status 1.
  type_line "$slope --scores >/dev/full; echo FULL=\$?"
  wait_shows "FULL=1"
  shows "slope: cannot write on standard output" || fail "no message for a full standard output"
  ;;
pause)
  # P pauses play: the notice over the slope, TIME standing still; any key goes on.
  open_pane 80 25
  play
  answer_no 0 0
  T send-keys -t e2e P
  wait_shows "PAUSED: any key goes on, Q quits"
  shown_time() { row 4 | grep -o '[0-9][0-9]:[0-9][0-9]'; }
  before=$(shown_time)
  # Paused, the program sleeps until a key comes: no thread of it wakes in the meantime. Only the
  # times it went to sleep count (voluntary switches): a busy machine may take the processor from
  # it as it settles, but cannot make it sleep again.
  switches() { cat /proc/"$(slope_pid)"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
  woken=$(switches)
  sleep 3
  woken=$(( $(switches) - woken ))
  [ "$woken" -le 2 ] || fail "the pause woke the program $woken times in 3 s"
  shows "PAUSED" || fail "the pause did not last"
  [ "$(shown_time)" = "$before" ] || fail "TIME went on in the pause: $before, then $(shown_time)"
  T send-keys -t e2e x
  eventually hides "PAUSED" || fail "a key did not go on with the game"
  shows "SCORE" || fail "the game's screen did not come back"
  limit=600 wait_shows "YOUR DEAD"
  # The game lasts a few seconds at most unsteered: the pause was not counted in its time.
  after=$(shown_time)
  [ "${after%%:*}" = 00 ] && [ "${after#*:}" -lt "$(( ${before#*:} + 8 ))" ] ||
    fail "TIME counted the pause: $before when paused, $after at the end"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  given_back "Q at game over"
  ;;
pausequit)
  # Q in the pause ends the program as Q at game over does: status 0, the recording saved with
  # the pause in it, the terminal given back.
  open_pane 80 25
  play --record "$work/paused.demo"
  answer_no 0 0
  T send-keys -t e2e p
  wait_shows "PAUSED: any key goes on, Q quits"
  T send-keys -t e2e q
  wait_shows "EXIT=0"
  given_back "Q in the pause"
  head -n 1 "$work/paused.demo" | grep -qx "slope-demo 2" || fail "the demo is not version 2"
  grep -qx "pause quit" "$work/paused.demo" || fail "the demo does not end in the pause"
  "$slope" --timedemo "$work/paused.demo" >"$work/timed" 2>&1 || fail "the demo does not play: $(cat "$work/timed")"
  ;;
easy)
  # --keys easy: the arrow keys and lower-case letters steer.
  open_pane 80 25
  play --keys easy
  answer_no 0 0
  T send-keys -t e2e Right
  limit=150 eventually skier_right_of 22 || shows "YOUR DEAD" || fail "Right did not steer right"
  if hides "YOUR DEAD"; then
    T send-keys -t e2e f
    here=$(skier_column)
    limit=150 eventually skier_left_of "$here" || shows "YOUR DEAD" || fail "f did not steer left"
  fi
  hides "Caps Lock" || fail "the hint showed with the easy keys"
  limit=600 wait_shows "YOUR DEAD"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  ;;
hint)
  # A lower-case key in play: the hint in the frame's bottom row where there is room, else in
  # the terminal's title, which is given back at the end.
  open_pane 82 27
  play
  answer_no 1 1
  T send-keys -t e2e f
  hint="Caps Lock is off: the skier steers with F, G, H (or play with --keys easy)"
  wait_shows "$hint"
  row 27 | grep -qF "$hint" || fail "the hint is not in the frame's bottom row"
  T resize-window -t e2e -x 80 -y 25
  eventually hides "$hint" || fail "the hint stayed on a terminal without a frame"
  eventually title_is "$hint" ||
    fail "the hint is not in the title: $(pane_flag pane_title)"
  limit=600 wait_shows "YOUR DEAD"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  [ "$(pane_flag pane_title)" != "$hint" ] || fail "the title was not given back"
  # A signal that ends the program at once gives the title back too.
  T send-keys -t e2e clear Enter
  eventually hides "EXIT=0" || fail "the screen did not clear"
  play
  answer_no 0 0
  T send-keys -t e2e h
  eventually title_is "$hint" ||
    fail "the hint is not in the title the second time"
  kill -QUIT "$(slope_pid)"
  wait_shows "EXIT="
  [ "$(pane_flag pane_title)" != "$hint" ] || fail "SIGQUIT left the hint in the title"
  ;;
hints)
  # At 80 x 24, where no frame has room for the legend: under the question, Y, N and Enter; in
  # the first game's first seconds, in the panel's empty row 23, how to pause and to quit; after a
  # lower-case f, the Caps Lock hint in the panel's two empty rows, until G. None of them is on
  # the screen the run dumps, nor in the playback of its recording; `hints = no` shows none.
  # Slowly: at 5 frames a second no tree reaches the skier in the first seconds.
  question_hint="Type Y for yes or N for no, then press Enter"
  pause_hint="P pauses, Q quits at game over"
  caps_hint="Caps Lock is off: the skier steers with F, G, H"
  caps_advice="(or play with --keys easy)"
  open_pane 80 24
  play --fps 5 --record "$work/hinted.demo" --dump-screen "$work/hinted.screen"
  eventually question_at 0 0 || fail "no question"
  eventually row_has 15 " $question_hint" || fail "no hint under the question"
  T send-keys -t e2e N
  eventually shows "JOYSTICK? N" || fail "the N did not show"
  row_has 15 " $question_hint" || fail "the hint went before the answer was sent"
  T send-keys -t e2e Enter
  wait_shows "SCORE"
  hides "$question_hint" || fail "the question's hint stayed in play"
  eventually row_has 23 " $pause_hint" || fail "no pause hint in the first game"
  T send-keys -t e2e f
  eventually row_has 21 " $caps_hint" || fail "no Caps Lock hint on the screen after f"
  row_has 23 " $caps_advice" || fail "the Caps Lock hint's advice is not in row 23"
  T send-keys -t e2e G
  eventually hides "$caps_hint" || fail "the Caps Lock hint stayed after G"
  limit=600 wait_shows "OR Q TO QUIT"
  hides "$pause_hint" || fail "the pause hint stood at game over"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  for text in "$question_hint" "$pause_hint" "$caps_hint" "$caps_advice"; do
    ! grep -qF "$text" "$work/hinted.screen" || fail "the dumped screen holds \"$text\""
    ! grep -qF "$text" "$work/hinted.demo" || fail "the recording holds \"$text\""
  done
  # The recording played back: its pictures are the game's own, every one looked at until its end.
  T send-keys -t e2e clear Enter
  eventually hides "EXIT=0" || fail "the screen did not clear"
  play --playdemo "$work/hinted.demo"
  until shows "The end: R plays it again"; do
    for text in "$question_hint" "$pause_hint" "$caps_hint"; do
      hides "$text" || fail "the playback shows \"$text\""
    done
    tries=$((${tries:-0} + 1))
    [ "$tries" -le 600 ] || fail "the playback never came to its end"
    sleep 0.1
  done
  T send-keys -t e2e x
  wait_shows "EXIT=0"
  # hints = no: none, at the question, in play, after f; the hint of f goes to the title alone.
  mkdir -p "$work/.config/slope"
  printf 'hints = no\n' >"$work/.config/slope/slope.conf"
  T send-keys -t e2e clear Enter
  eventually hides "EXIT=0" || fail "the screen did not clear"
  play --fps 5
  eventually question_at 0 0 || fail "no question with hints = no"
  T send-keys -t e2e N
  eventually shows "JOYSTICK? N" || fail "the N did not show with hints = no"
  hides "$question_hint" || fail "hints = no showed the question's hint"
  T send-keys -t e2e Enter
  eventually shows "00:01" || fail "the game did not go on with hints = no"
  hides "$pause_hint" || fail "hints = no showed the pause hint"
  T send-keys -t e2e f
  eventually title_is "$caps_hint $caps_advice" || fail "the hint of f is not in the title"
  hides "$caps_hint" || fail "hints = no showed the Caps Lock hint on the screen"
  kill -TERM "$(slope_pid)"
  wait_shows "EXIT=143"
  ;;
legend)
  # The legend in the frame's bottom row from the question on, giving way to the hint while the
  # hint stands; nowhere on a terminal without a frame, not even in the title. Esc pauses as P
  # does. Slowly: straight on from column 20, no tree can reach the skier in the first seven
  # seconds of a game at 5 frames a second.
  open_pane 82 27
  play --fps 5
  legend="P pause · Q quits at YOUR DEAD or in the pause"
  eventually question_at 1 1 || fail "no question"
  eventually row_has 27 "$legend" || fail "the legend is not in the frame's bottom row at the question"
  T send-keys -t e2e N Enter
  wait_shows "SCORE"
  T send-keys -t e2e Escape
  wait_shows "PAUSED: any key goes on, Q quits"
  T send-keys -t e2e x
  eventually hides "PAUSED" || fail "a key did not go on after Esc's pause"
  T send-keys -t e2e g
  wait_shows "Caps Lock is off"
  row 27 | grep -qF "$legend" && fail "the legend stood beside the hint"
  T send-keys -t e2e G
  eventually hides "Caps Lock is off" || fail "the hint stayed after G"
  eventually row_has 27 "$legend" || fail "the legend did not come back after the hint"
  T resize-window -t e2e -x 80 -y 25
  eventually hides "$legend" || fail "the legend stayed on a terminal without a frame"
  title_is "$legend" && fail "the legend went into the title"
  T send-keys -t e2e P
  wait_shows "PAUSED: any key goes on, Q quits"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  ;;
nostick)
  # Y with no stick plugged in: the notice in the frame's bottom row, else in the title, which is
  # given back at the end.
  open_pane 82 27
  play
  notice="No joystick is connected: the skier slides left until one is plugged in"
  eventually question_at 1 1 || fail "no question"
  T send-keys -t e2e Y Enter
  wait_shows "$notice"
  row 27 | grep -qF "$notice" || fail "the notice is not in the frame's bottom row"
  T resize-window -t e2e -x 80 -y 25
  eventually hides "$notice" || fail "the notice stayed on a terminal without a frame"
  eventually title_is "$notice" || fail "the notice is not in the title: $(pane_flag pane_title)"
  limit=600 wait_shows "YOUR DEAD"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  [ "$(pane_flag pane_title)" != "$notice" ] || fail "the title was not given back"
  ;;
makerun)
  # make's play, as make run ends: the break key at the question ends the game with its *Break*
  # and status 130, and make says nothing of it.
  open_pane 80 25
  type_line "make -s -C $here/../.. play SLOPE_BIN=$slope ARGS=--mute; echo MAKE=\$?"
  eventually question_at 0 0 || fail "no question"
  T send-keys -t e2e C-c
  wait_shows "MAKE=0"
  shows "*Break*" || fail "no *Break* after Ctrl-C"
  hides "make:" || fail "make spoke of the game's Ctrl-C"
  given_back "Ctrl-C under make"
  ;;
smallquit)
  # The size notice's "press Q to quit" quits, at the question and in play, which it pauses.
  open_pane 80 23
  play
  wait_shows "needs a terminal of at least 80x24"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  given_back "Q at the size notice"
  T send-keys -t e2e clear Enter
  eventually hides "EXIT=0" || fail "the screen did not clear"
  T resize-window -t e2e -x 80 -y 25
  play
  answer_no 0 0
  T resize-window -t e2e -x 80 -y 23
  wait_shows "needs a terminal of at least 80x24"
  # Unseen for longer than an unsteered game lasts: it must not have run on.
  sleep 6
  T resize-window -t e2e -x 80 -y 25
  wait_shows "PAUSED: any key goes on, Q quits"
  hides "YOUR DEAD" || fail "the game ran on behind the notice"
  T resize-window -t e2e -x 80 -y 23
  wait_shows "needs a terminal of at least 80x24"
  T send-keys -t e2e q
  wait_shows "EXIT=0"
  given_back "q at the size notice in play"
  ;;
bestscores)
  # A game played is kept: BEST beside the screen after it, the session's line after Q, and
  # slope --scores shows it.
  open_pane 200 30
  play
  answer_no 2 60
  limit=600 wait_shows "YOUR DEAD"
  wait_shows "BEST "
  row 28 | grep -q "BEST [0-9]" || fail "BEST is not in the frame's bottom row"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  shows "Best this session" || fail "no line for the session"
  type_line "$slope --scores; echo SCORES=\$?"
  wait_shows "SCORES=0"
  screen | grep -q " 1 .* keys" || fail "the game is not in the table"
  ;;
busytable)
  # Another program holds the table's lock all the while (flock ... sleep 40): the game still
  # comes to YOUR DEAD, long before the holder lets go, and after Q one line says that this game
  # could not be kept because the table is busy; the table is as it was. --scores, --share best:1
  # and --replay 1 answer meanwhile, waiting for no one.
  open_pane 80 25
  play
  answer_no 0 0
  limit=600 wait_shows "OR Q TO QUIT"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  data=$work/.local/share/slope
  [ -s "$data/scores" ] || fail "the first game was not kept"
  cp "$data/scores" "$work/scores.before"
  # The sleep holds the lock; its pid goes where the clean-up kills it.
  flock "$data/scores.lock" sh -c "echo \$\$ >'$work/detached.pid'; exec sleep 40" \
    </dev/null >/dev/null 2>&1 &
  eventually sh -c "[ -s '$work/detached.pid' ] && ! flock -n '$data/scores.lock' true" ||
    fail "the lock is not held"
  type_line "clear"
  play
  answer_no 0 0
  wait_shows "OR Q TO QUIT"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  T capture-pane -p -J -t e2e | grep -qxF "slope: this game could not be kept: the table of best scores, $data/scores, is busy (another program has held it for 2 seconds)" ||
    fail "the busy table was not said"
  shows "the best scores could not be kept" || fail "the session's line does not say so"
  cmp -s "$work/scores.before" "$data/scores" || fail "the table changed under the held lock"
  mine="env -u XDG_DATA_HOME HOME=$work"
  timeout 10 $mine "$slope" --scores >"$work/out" 2>"$work/err" ||
    fail "--scores did not answer under the held lock: $(cat "$work/err")"
  grep -q " 1 .* keys *yes$" "$work/out" || fail "--scores printed: $(cat "$work/out")"
  timeout 10 $mine "$slope" --share best:1 >"$work/out" 2>"$work/err" ||
    fail "--share best:1 did not answer under the held lock: $(cat "$work/err")"
  grep -q "#run=slope-run:" "$work/out" || fail "--share best:1 printed: $(cat "$work/out")"
  type_line "clear"
  play --replay 1
  wait_shows "The end: R plays it again"
  T send-keys -t e2e x
  wait_shows "The 1st best game, replayed: score"
  wait_shows "EXIT=0"
  kill "$(cat "$work/detached.pid")" 2>/dev/null || true
  ;;
fewfiles)
  # At ulimit -n 9 there are too few descriptors to take the terminal and keep a game: one line
  # says so before anything changes. At the least limit the game starts at, a game played to its
  # end is kept, and what a library complains of (ALSA, PulseAudio) never comes over the screen.
  open_pane 80 25
  type_line "(ulimit -n 9; exec $slope); echo EXIT=\$?"
  wait_shows "EXIT=1"
  T capture-pane -p -J -t e2e | grep -qx "slope: ulimit -n 9 leaves too few file descriptors to .*" ||
    fail "ulimit -n 9: $(screen)"
  cooked
  type_line "clear; for n in \$(seq 10 64); do echo \$n > $work/limit; (ulimit -n \$n; exec $slope 2>/dev/tty) && break; done; echo EXIT=\$?"
  answer_no 0 0
  hides "ALSA" && hides "slope:" || fail "at ulimit -n $(cat "$work/limit") a complaint came over the screen"
  limit=600 wait_shows "OR Q TO QUIT"
  hides "ALSA" && hides "slope:" || fail "at ulimit -n $(cat "$work/limit") a complaint came over the screen"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  shows "1st of your ten best" || fail "at ulimit -n $(cat "$work/limit") the game was not kept"
  grep -c keyboard "$work/.local/share/slope/scores" | grep -qx 1 || fail "the table does not hold the game"
  echo "terminal_e2e fewfiles: the game starts and keeps its score at ulimit -n $(cat "$work/limit")"
  ;;
size)
  # LINES and COLUMNS left over from a shell of another size do not count: the screen is laid
  # out for the pane's own 90 x 28, and COLUMNS=10 does not hold it at the size notice.
  open_pane 90 28
  game_env="COLUMNS=200 LINES=100"
  play
  eventually question_at 1 5 || fail "the question is not centred in 90 x 28 with COLUMNS=200"
  T send-keys -t e2e N Enter
  wait_shows "SCORE"
  expect_colours 2 "SCORE" "16 248"
  kill -TERM "$(slope_pid)"
  wait_shows "EXIT=143"
  T kill-server
  socket="slope-e2e-$case_name-$$-narrow"
  open_pane 80 25
  game_env="COLUMNS=10 LINES=5"
  play
  eventually question_at 0 0 || fail "COLUMNS=10 kept the question from showing"
  hides "needs a terminal" || fail "the size notice showed for COLUMNS=10"
  kill -TERM "$(slope_pid)"
  wait_shows "EXIT=143"
  ;;
typing)
  # A byte the locale cannot read is dropped alone: the P typed with it in the same write still
  # pauses, in a UTF-8 locale (a stray 0xff) and in the C locale (the two bytes of an é).
  for lang in C.UTF-8:ff C:c3a9; do
    socket="slope-e2e-$case_name-$$-${lang%%:*}"
    open_pane 80 25
    game_env="LANG=${lang%%:*}"
    play
    answer_no 0 0
    bytes=${lang#*:}
    # shellcheck disable=SC2046
    T send-keys -t e2e -H $(echo "$bytes" | sed 's/../& /g') 50
    wait_shows "PAUSED"
    T send-keys -t e2e q
    wait_shows "EXIT=0"
    T kill-server
  done
  ;;
reports)
  # Reports nobody here asked for, typed at the question: a cursor position and an OSC colour
  # answered with ST and with BEL. None of them reaches the answer.
  open_pane 80 25
  play
  eventually question_at 0 0 || fail "no question"
  T send-keys -t e2e -l "ab"
  # ESC [ 1 2 ; 4 0 R, ESC ] 1 1 ; r g b : 0 / 0 / 0 ESC \, ESC ] 1 0 ; r g b : f / f / f BEL
  T send-keys -t e2e -H 1b 5b 31 32 3b 34 30 52 1b 5d 31 31 3b 72 67 62 3a 30 2f 30 2f 30 1b 5c \
    1b 5d 31 30 3b 72 67 62 3a 66 2f 66 2f 66 07
  T send-keys -t e2e -l "cd"
  eventually sh -c "$(command -v tmux) -L $socket capture-pane -p -t e2e | grep -qF 'JOYSTICK? abcd'" ||
    fail "the answer is not 'abcd': $(row 13)"
  hides "40R" || fail "the cursor report was typed into the answer"
  hides '\\' || fail "the colour report's end was typed into the answer"
  hides "rgb" || fail "the colour report was typed into the answer"
  T send-keys -t e2e C-c
  wait_shows "EXIT=130"
  ;;
settings)
  # A bad line stops the program before it takes the terminal; a good file lets it play.
  config=$work/.config/slope
  mkdir -p "$config"
  printf '# mine\nfps = 20\nkeys = sloppy\n' >"$config/slope.conf"
  open_pane 200 25
  play
  wait_shows "EXIT=2"
  shows "slope: $config/slope.conf:3: keys must be exact or easy, not 'sloppy'" ||
    fail "no message for the bad line"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "left the alternate screen on"
  cooked
  # XDG_CONFIG_HOME moves the file.
  mkdir -p "$work/other/slope"
  printf 'mute = loud\n' >"$work/other/slope/slope.conf"
  type_line "XDG_CONFIG_HOME=$work/other $slope; echo OTHER=\$?"
  wait_shows "OTHER=2"
  shows "slope: $work/other/slope/slope.conf:1: mute must be yes or no, not 'loud'" ||
    fail "XDG_CONFIG_HOME was not followed"
  printf 'fps = 20\nmute = yes   # at work\nkeys = easy\n' >"$config/slope.conf"
  T send-keys -t e2e "clear" Enter
  eventually hides "OTHER=2" || fail "the screen did not clear"
  play --fps 30
  eventually shows "ARE YOU GOING TO USE A JOYSTICK?" || fail "a good settings file stopped the game"
  T send-keys -t e2e N Enter
  wait_shows "SCORE"
  kill -TERM "$(slope_pid)"
  wait_shows "EXIT=143"
  # Escape codes in a bad line are written out, not sent: the terminal keeps its own screen, its
  # cursor and its title.
  T send-keys -t e2e "clear" Enter
  eventually hides "EXIT=143" || fail "the screen did not clear"
  title=$(pane_flag pane_title)
  printf '\033[?1049h\033[?25l\033]2;pwned\007\n' >"$config/slope.conf"
  play
  wait_shows "EXIT=2"
  shows "slope.conf:1: expected 'key = value', not '\\x1b[?1049h" || fail "no message for the escapes"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "the settings line switched to the alternate screen"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "the settings line hid the cursor"
  [ "$(pane_flag pane_title)" = "$title" ] || fail "the settings line set the title"
  # A long bad line is quoted cut short, and a 10 MB file is no settings file at all.
  # Run here, without a terminal, the program reads the same settings file as in the pane.
  with_settings() { XDG_CONFIG_HOME="$work/.config" timeout 10 "$slope" "$@"; }
  for bytes in 60000 10000000; do
    head -c "$bytes" /dev/zero | tr '\0' x >"$config/slope.conf"
    with_settings </dev/null >/dev/null 2>"$work/long.err" && fail "a $bytes-byte line was taken"
    [ "$(wc -l <"$work/long.err")" = 1 ] && [ "$(wc -c <"$work/long.err")" -lt 300 ] ||
      fail "the $bytes-byte line was printed: $(wc -c <"$work/long.err") bytes"
  done
  grep -q "slope.conf: cannot read it: far too big" "$work/long.err" || fail "10 MB: $(cat "$work/long.err")"
  # A byte order mark before the first line is skipped.
  printf '\357\273\277fps = 20\n' >"$config/slope.conf"
  with_settings </dev/null >/dev/null 2>"$work/bom.err" || true
  grep -q "not terminals" "$work/bom.err" || fail "the byte order mark was not skipped: $(cat "$work/bom.err")"
  # A pipe or /dev/zero as the settings file is refused at once, without a read.
  rm "$config/slope.conf"
  mkfifo "$config/slope.conf"
  status=0
  with_settings </dev/null >/dev/null 2>"$work/fifo.err" || status=$?
  [ $status = 2 ] && grep -q "slope.conf: cannot read it: not a regular file" "$work/fifo.err" ||
    fail "a pipe as the settings file: status $status, $(cat "$work/fifo.err")"
  rm "$config/slope.conf"
  ln -s /dev/zero "$config/slope.conf"
  status=0
  with_settings </dev/null >/dev/null 2>"$work/zero.err" || status=$?
  [ $status = 2 ] && grep -q "slope.conf: cannot read it: not a regular file" "$work/zero.err" ||
    fail "/dev/zero as the settings file: status $status, $(cat "$work/zero.err")"
  rm "$config/slope.conf"
  ;;
nosdl)
  # Where SDL is not installed, the game plays without sound and sticks: the library is hidden
  # behind an empty file in a mount namespace of the game's own.
  hide_library SDL2 libSDL2-2.0.so.0
  through=$hidden
  open_pane 80 25
  # Asked for by name, SDL's absence is told in one line, and the game plays on, silent.
  game_env="SLOPE_SOUND=sdl"
  play "2>$work/err"
  eventually question_at 0 0 || fail "no question without SDL"
  grep -c '' "$work/err" | grep -qx 1 || fail "not one line on standard error: $(cat "$work/err")"
  grep -q "^slope: SLOPE_SOUND=sdl: SDL2 cannot be loaded: .*; playing without sound$" "$work/err" ||
    fail "the line does not say SDL is missing: $(cat "$work/err")"
  ! grep -q libSDL2 "/proc/$(slope_pid)/maps" || fail "SDL was loaded"
  T send-keys -t e2e N Enter
  wait_shows "SCORE"
  kill -TERM "$(slope_pid)"
  wait_shows "EXIT=143"
  # Not asked for: not a word.
  game_env=""
  play "2>$work/err"
  eventually question_at 0 0 || fail "no question without SDL"
  [ ! -s "$work/err" ] || fail "a word on standard error: $(cat "$work/err")"
  kill -TERM "$(slope_pid)"
  wait_shows "EXIT=143"
  ;;
nozlib)
  # zlib is loaded only when a run's link is made or read: not by the time the question shows.
  # Where it is missing, the game still plays, and a link is refused in one line.
  open_pane 80 25
  play
  eventually question_at 0 0 || fail "no question"
  ! grep -q 'libz\.so' "/proc/$(slope_pid)/maps" || fail "zlib was loaded before a link was asked for"
  kill -TERM "$(slope_pid)"
  wait_shows "EXIT=143"
  T kill-server
  hide_library zlib libz.so.1
  demo=$here/../demos/ten_trees.demo
  link=$("$slope" --share "$demo") || fail "--share failed with zlib there"
  status=0
  # One cause, one status: making a link without zlib exits as reading one does.
  $hidden "$slope" --share "$demo" >"$work/out" 2>"$work/err" || status=$?
  [ $status = 2 ] && [ ! -s "$work/out" ] && [ "$(grep -c '' "$work/err")" = 1 ] &&
    grep -q '^slope: cannot compress the run: zlib cannot be loaded: ' "$work/err" ||
    fail "--share without zlib: status $status, $(cat "$work/out" "$work/err")"
  status=0
  $hidden "$slope" --timedemo "$link" >"$work/out" 2>"$work/err" || status=$?
  [ $status = 2 ] && [ "$(grep -c '' "$work/err")" = 1 ] &&
    grep -q '^slope: cannot read the link: zlib cannot be loaded: ' "$work/err" ||
    fail "--timedemo LINK without zlib: status $status, $(cat "$work/err")"
  $hidden "$slope" --timedemo "$demo" >"$work/out" 2>"$work/err" ||
    fail "a demo file does not play without zlib: $(cat "$work/err")"
  ;;
fulldisk)
  # The disk fills in play: the recording grew as the run went, and at the end the one line says
  # where it is, whole, or cut short where the disk took no more of it (a tmpfs still takes what
  # fits in the page a file has begun); it plays to its last frame. The disk is a small tmpfs in
  # a mount namespace of the game's own, filled from outside once play is under way; what is on
  # it is copied out when the game has ended.
  unshare -rm true 2>/dev/null || { echo "terminal_e2e $case_name: no mount namespace for a small disk"; exit 77; }
  mkdir "$work/disk" "$work/disk-after"
  cat >"$work/on-small-disk" <<SCRIPT
#!/bin/sh
mount -t tmpfs -o size=64k tmpfs "$work/disk" || exit 99
"\$@"
status=\$?
cp -a "$work/disk/." "$work/disk-after/"
exit \$status
SCRIPT
  chmod +x "$work/on-small-disk"
  through="unshare -rm $work/on-small-disk"
  open_pane 80 25
  play --record "$work/disk/run.demo"
  answer_no 0 0
  wait_shows "00:01"  # a second of frames drawn
  nsenter -t "$(slope_pid)" -U -m --preserve-credentials sh -c "cat /dev/zero > $work/disk/filler" \
    2>/dev/null || true
  limit=600 wait_shows "OR Q TO QUIT"
  T send-keys -t e2e Q
  wait_shows "EXIT=2"
  said=$(T capture-pane -p -J -t e2e | grep '^slope: ')
  part=$(find "$work/disk-after" -name 'run.demo.*.part')
  [ -n "$part" ] || fail "no growing file was left: $(ls -A "$work/disk-after")"
  cut=", cut short where it could not be written further,"
  echo "$said" | grep -qxF "slope: $work/disk/run.demo: cannot write it: No space left on device; the recording$cut is in $work/disk/${part##*/}" ||
    { cut=""; echo "$said" | grep -qxF "slope: $work/disk/run.demo: cannot write it: No space left on device; the recording is in $work/disk/${part##*/}"; } ||
    fail "the full disk said: $said"
  [ ! -e "$work/disk-after/run.demo" ] || fail "a recording stands in its place"
  "$slope" --timedemo "$part" >"$work/timedemo.out" 2>"$work/timedemo.err" ||
    fail "the growing file does not play: $(cat "$work/timedemo.err")"
  if [ -n "$cut" ]; then
    grep -q "the recording was cut short here" "$work/timedemo.err"
  else
    tail -n 1 "$part" | grep -q '^end ' && [ ! -s "$work/timedemo.err" ]
  fi && grep -Eq '^frames [1-9][0-9]*, games 1,' "$work/timedemo.out" ||
    fail "the growing file played: $(cat "$work/timedemo.out" "$work/timedemo.err")"
  # A disk with no room at all is told before play.
  T kill-server
  socket="slope-e2e-$case_name-$$-none"
  open_pane 80 25
  type_line "$through sh -c 'cat /dev/zero > $work/disk/filler 2>/dev/null; $slope --record $work/disk/none.demo'; echo EXIT=\$?"
  wait_shows "EXIT=2"
  T capture-pane -p -J -t e2e | grep -qxF "slope: $work/disk/none.demo: cannot write it: No space left on device" ||
    fail "a full disk before play said: $(T capture-pane -p -J -t e2e)"
  ;;
lines24)
  # At exactly 24 lines the game plays with its status bar, row 25, left off, and every other
  # cell as at 80 x 25. A run with two pauses is recorded, then played back in a terminal of 25
  # lines and one of 24 side by side: in each pause, where both stand still, and at YOUR DEAD, rows
  # 1-24 are the same, colours and all.
  open_pane 80 25
  play --record "$work/paused.demo"
  answer_no 0 0
  for pause in 1 2; do
    T send-keys -t e2e P
    wait_shows "PAUSED: any key goes on, Q quits"
    sleep 3  # long enough for both playbacks to stand in it together
    T send-keys -t e2e x
    eventually hides "PAUSED" || fail "pause $pause did not end"
  done
  limit=600 wait_shows "OR Q TO QUIT"
  sleep 3
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  grep -c "^pause [0-9]* wait" "$work/paused.demo" | grep -qx 2 || fail "the recording has not its two pauses"
  T kill-server
  for lines in 25 24; do
    tmux -L "$socket-$lines" -f "$work/tmux.conf" new-session -d -s e2e -x 80 -y "$lines" \
      "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 TERM=tmux-256color SLOPE_E2E_TAG='${SLOPE_E2E_TAG:-}' \
       ASAN_OPTIONS=verify_asan_link_order=0 $slope --mute --playdemo $work/paused.demo; sleep 3600"
  done
  # Rows 1-24 of a terminal, with their colours.
  rows_of() { tmux -L "$socket-$1" capture-pane -e -p -t e2e | head -n 24; }
  same_rows() { rows_of 25 | grep -qF -- "$1" && [ "$(rows_of 25)" = "$(rows_of 24)" ]; }
  for shown in "PAUSED: any key goes on, Q quits" "OR Q TO QUIT"; do
    eventually same_rows "$shown" || {
      rows_of 25 >&2; echo "--- and at 24 lines:" >&2; rows_of 24 >&2
      fail "at 24 lines, rows 1-24 differ from 25 lines' where they show \"$shown\""
    }
    ! rows_of 24 | grep -q "needs a terminal" || fail "24 lines showed the size notice"
  done
  tmux -L "$socket-25" kill-server
  tmux -L "$socket-24" kill-server
  # A whole game played at 24 lines, from the question to Q.
  socket="$socket-live"
  open_pane 80 24
  play
  answer_no 0 0
  T send-keys -t e2e H
  limit=600 wait_shows "OR Q TO QUIT"
  hides "needs a terminal" || fail "24 lines showed the size notice"
  T send-keys -t e2e Q
  wait_shows "EXIT=0"
  given_back "a game at 24 lines"
  ;;
pace)
  # A recording plays at the rate it was played at, from a file or a link alike, whatever the
  # settings file's rate; --fps on the command line wins over it. A playback is timed from below
  # only: a busy machine can make it slower, never faster, and the wrong rate is three times as
  # fast as the bound.
  config=$work/.config/slope
  mkdir -p "$config"
  printf 'fps = 60\n' >"$config/slope.conf"
  open_pane 200 25
  shown_time() { row 4 | grep -o '[0-9][0-9]:[0-9][0-9]'; }
  time_is() { [ "$(shown_time)" = "$1" ]; }
  # A run of some seconds at `$1`, recorded to `$2` and cut short by a signal once TIME shows `$3`.
  record_at() {
    play --mute $1 --record "$2"
    answer_no 0 0
    eventually time_is "$3" || fail "TIME never showed $3"
    kill -TERM "$(slope_pid)"
    wait_shows "EXIT=143"
    T send-keys -t e2e "clear" Enter
    eventually hides "EXIT=143" || fail "the screen did not clear"
  }
  # The frames of the recording's game, as --verify counts them.
  frames_of() {
    "$slope" --verify "$1" </dev/null | sed -n 's/^game 1: score [0-9]*, \([0-9]*\) frames.*/\1/p'
  }
  # Plays `$1` with the options `$2` and checks it took at least three quarters of `$3` frames at
  # `$4` frames a second.
  paced() {
    started=$(date +%s%N)
    play --mute $2 --playdemo "$1"
    # Its end stands until a key.
    limit=1200 eventually shows "The end: R plays it again" || fail "the playback of $1 did not end"
    took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
    T send-keys -t e2e x
    eventually shows_line_matching '^EXIT=[0-9]' || fail "the playback of $1 did not end at a key"
    shows_line_matching '^EXIT=0' || fail "the playback of $1 did not end with status 0"
    least_ms=$(( $3 * 1000 * 3 / 4 / $4 ))
    [ "$took_ms" -ge "$least_ms" ] ||
      fail "$3 frames of $1 ($2) played in $took_ms ms, not at $4 frames a second ($least_ms ms)"
    T send-keys -t e2e "clear" Enter
    eventually hides "EXIT=0" || fail "the screen did not clear"
  }
  record_at "--fps 5" "$work/five.demo" "00:03"
  frames=$(frames_of "$work/five.demo")
  [ "${frames:-0}" -ge 10 ] || fail "the recording at 5 frames a second holds ${frames:-no} frames"
  link=$("$slope" --share "$work/five.demo" </dev/null)
  paced "$work/five.demo" "" "$frames" 5
  # The run's text of the link: its page's address is not needed here.
  paced "${link#*#run=}" "" "$frames" 5
  # Recorded at 30 frames a second, played at --fps 10.
  record_at "--fps 30" "$work/thirty.demo" "00:02"
  frames=$(frames_of "$work/thirty.demo")
  [ "${frames:-0}" -ge 30 ] || fail "the recording at 30 frames a second holds ${frames:-no} frames"
  paced "$work/thirty.demo" "--fps 10" "$frames" 10
  ;;
*)
  echo "terminal_e2e: no case $case_name" >&2
  exit 2
  ;;
esac
echo "terminal_e2e $case_name: ok"
