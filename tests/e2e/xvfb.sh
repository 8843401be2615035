# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts that need a virtual X display; they set `work` (their folder)
# and `fail` first.
#
# start_xvfb: a display of the script's own, numbered by the server itself (two scripts that pick
# a free number and then start a server on it can both pick the same one when they run side by
# side). Sets `display` (":N") and `xvfb_pid`; the script kills the server when it ends.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  tries=0
  until [ -s "$work/display" ]; do
    tries=$((tries + 1))
    [ $tries -lt 1200 ] || fail "Xvfb did not start within a minute"
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended as it started"
    sleep 0.05
  done
  display=":$(cat "$work/display")"
}
