#!/bin/sh
# SPDX-License-Identifier: MIT
# Two ctest runs on one build: the clean-up of one (leftovers.py) ends what a test of its own run
# left running, started through tagged.sh as ctest starts every end-to-end test, and leaves alone
# what the other run's tests are running. This script stands for the ctest of the first run.
# Usage: leftovers_e2e.sh BUILD_TAG
set -eu
tag=$1
here=$(cd "$(dirname "$0")" && pwd)
ours="" theirs=""
said_file=$(mktemp)
cleanup() {
  for pid in $ours $theirs; do kill -9 "$pid" 2>/dev/null || true; done
  rm -f "$said_file"
}
trap cleanup EXIT INT TERM
fail() { echo "leftovers_e2e: $*" >&2; exit 1; }

SLOPE_E2E_TAG=$tag sh "$here/tagged.sh" sleep 300 &
ours=$!
# The other run's ctest is a process this one can never be the child of.
SLOPE_E2E_TAG="$tag:1" sleep 300 &
theirs=$!

status=0
/usr/bin/python3 "$here/leftovers.py" "$tag" 0 2>"$said_file" || status=$?
said=$(cat "$said_file")
[ "$status" -eq 1 ] || fail "the clean-up exited $status, not 1, with its own run's test left"
echo "$said" | grep -q "killed $ours: sleep 300" || fail "the clean-up did not name its own: $said"
wait "$ours" 2>/dev/null || true
kill -0 "$ours" 2>/dev/null && fail "the clean-up left its own run's process running"
kill -0 "$theirs" 2>/dev/null || fail "the clean-up ended the other run's process"
echo "$said" | grep -q "killed $theirs" && fail "the clean-up named the other run's process"
echo "leftovers_e2e: the run's own process ended, the other run's left alone"
