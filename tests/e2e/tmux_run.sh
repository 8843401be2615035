# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts that run the program in a terminal of 80 x 25 and read it
# back: they set `session` (a name of their own) and `work` (their folder) first.
#
# Every terminal gets a tmux server of its own, and the next terminal a new server name: killing
# a session and starting another on the same server can crash tmux 3.3a's server. The server is
# killed, never a session.

terminals=0
server="$session-0"
tmux() { command tmux -L "$server" "$@"; }

# Runs the program in a fresh terminal; its exit status goes to $work/status.
start() {
  tmux kill-server 2>/dev/null || true
  terminals=$((terminals + 1))
  server="$session-$terminals"
  rm -f "$work/status"
  tmux new-session -d -s "$session" -x 80 -y 25 "$* ; echo \$? > $work/status; sleep 30"
}
screen_has() { tmux capture-pane -p -t "$session" | grep -q "$1"; }
# Waits up to a minute for a text on the screen.
wait_for() {
  i=0
  until screen_has "$1"; do
    i=$((i + 1))
    [ $i -lt 1200 ] || { tmux capture-pane -p -t "$session"; fail "no \"$1\" on the screen"; }
    # A program that ended before showing it: its last words are on the pane.
    if [ -s "$work/status" ]; then
      tmux capture-pane -p -t "$session" || true
      fail "the program ended with status $(cat "$work/status") before \"$1\" showed"
    fi
    sleep 0.05
  done
}
# Waits up to a minute for the program to end, and prints its status.
wait_exit() {
  i=0
  until [ -s "$work/status" ]; do
    i=$((i + 1))
    [ $i -lt 600 ] || fail "the program did not end"
    sleep 0.1
  done
  cat "$work/status"
  rm -f "$work/status"
}
