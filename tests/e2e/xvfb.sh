# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts that need a virtual X display; they set `work` (their folder)
# and `fail` first.
#
# end_window: the script's ending (its EXIT trap) for a script with one game's window: the game
# (`pid`) killed if it still runs, the display server ended and the folder removed.
#
# start_xvfb: a display of the script's own, numbered by the server itself (two scripts that pick
# a free number and then start a server on it can both pick the same one when they run side by
# side). Sets `display` (":N") and `xvfb_pid`; the script kills the server when it ends.
start_xvfb() {
  # -noreset: by default the server starts itself over as its last client leaves, and a client
  # that comes meanwhile (the game, just after the probe below) is refused.
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # Its number once it has one, then a client let in: only then is the display there to use.
  tries=0
  until [ -n "$(tr -cd 0-9 < "$work/display")" ] && xdpyinfo -display ":$(tr -cd 0-9 < "$work/display")" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 1200 ] || fail "Xvfb did not start within a minute: $(tail -n 3 "$work/xvfb.log")"
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended as it started: $(tail -n 3 "$work/xvfb.log")"
    sleep 0.05
  done
  display=":$(tr -cd 0-9 < "$work/display")"
}

end_window() {
  [ -z "${pid:-}" ] || kill -9 "$pid" 2>/dev/null || true
  [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

# wait_window_shows LIMIT ROW COLUMN FG BG TEXT: waits up to LIMIT seconds for the game's window
# (`wid`) to show TEXT at ROW and COLUMN in those colours, as `probe` reads the window.
wait_window_shows() {
  limit=$1; shift
  tries=0
  until "$probe" shows "$wid" "$@"; do
    tries=$((tries + 1))
    [ $((tries * 2)) -le $((limit * 10)) ] || return 1
    sleep 0.2
  done
}
