# SPDX-License-Identifier: MIT
# The one harness of the end-to-end tests that run the program in a real terminal and read it
# back, sourced by each script once it has set `name` (its own, for the tmux servers) and `work`
# (its folder), and defined `fail MESSAGE`.
#
# Every terminal gets a tmux server of its own, and the next terminal a new server name: killing
# a session and starting another on the same server can crash tmux 3.3a's server. The server is
# killed, never a session; `kill_terminals` kills them all, for the script's exit.
#
# Every wait is for a state, polled by `eventually` every tenth of a second up to `limit` tenths:
# 30 s, long enough for a busy machine, since a state that comes costs no more than its own time.
# A wait for something that takes its own time (a whole game) sets a longer `limit` for itself.

cat >"$work/tmux.conf" <<'CONF'
set -g default-terminal "tmux-256color"
set -g status off
set -g history-limit 0
CONF

terminals=0
socket="$name"
T() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
# The next terminal's server, the last one's killed.
new_terminal() {
  T kill-server 2>/dev/null || true
  terminals=$((terminals + 1))
  socket="$name-$terminals"
}
kill_terminals() {
  tmux -L "$name" kill-server 2>/dev/null || true
  i=1
  while [ "$i" -le "$terminals" ]; do
    tmux -L "$name-$i" kill-server 2>/dev/null || true
    i=$((i + 1))
  done
}

limit=300
eventually() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -le "$limit" ] || return 1
    sleep 0.1
  done
}

screen() { T capture-pane -p -t e2e; }
shows() { screen | grep -qF -- "$1"; }
# Waits for a text on the screen, for `limit` tenths of a second or the tenths given second. A
# program run by `start` that ends before it shows fails the wait at once, its last words on the
# pane.
shows_or_ended() { shows "$1" || [ -s "$work/started.status" ]; }
wait_shows() {
  waited=$limit
  limit=${2:-$limit}
  eventually shows_or_ended "$1" || { screen >&2 || true; fail "never showed \"$1\""; }
  limit=$waited
  shows "$1" || {
    screen >&2 || true
    fail "the program ended with status $(cat "$work/started.status") before \"$1\" showed"
  }
}

# Runs the program's command line in a fresh terminal of 80 x 25; its exit status goes to
# $work/started.status.
start() {
  new_terminal
  rm -f "$work/started.status"
  T new-session -d -s e2e -x 80 -y 25 "$* ; echo \$? > $work/started.status; sleep 30"
}
# Waits for the program `start` ran to end, and prints its status: a minute, since a run's end
# may come after a game played out.
wait_exit() {
  waited=$limit
  limit=600
  eventually test -s "$work/started.status" || fail "the program did not end"
  limit=$waited
  cat "$work/started.status"
  rm -f "$work/started.status"
}
