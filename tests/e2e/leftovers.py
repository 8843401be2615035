#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs after every end-to-end test of a build: no process they started may outlive them.

Usage: leftovers.py TAG [GRACE_S]

The end-to-end tests run with SLOPE_E2E_TAG=TAG:PID in their environment, PID being the ctest that
started them (tagged.sh adds it), and everything they start inherits it: tmux servers, the shells
and games in their panes, Xvfb, the browser. A test that failed, or that CTest killed at its
timeout before its own clean-up could run, leaves them behind. This, started by the same ctest,
waits a little (GRACE_S seconds, 20 by default) for the ones on their way out, then kills the
rest, names each, and fails. What another ctest on the same build started carries another PID
and is left alone.
"""

import os
import signal
import sys
import time

GRACE_S = 20


def tagged(tag):
    """The processes, other than this one and its ancestors, that carry the tag: pid -> name."""
    wanted = ("SLOPE_E2E_TAG=" + tag).encode()
    spared = set()
    pid = os.getpid()
    while pid > 1:
        spared.add(pid)
        try:
            with open("/proc/%d/stat" % pid) as f:
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            break
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in spared:
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                found[int(entry)] = f.read().replace(b"\0", b" ").decode(errors="replace")[:160]
        except OSError:
            continue  # gone meanwhile, or a zombie
    return found


def main():
    if len(sys.argv) not in (2, 3) or not sys.argv[1]:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    tag = "%s:%d" % (sys.argv[1], os.getppid())
    grace_s = float(sys.argv[2]) if len(sys.argv) == 3 else GRACE_S
    end = time.monotonic() + grace_s
    left = tagged(tag)
    while left and time.monotonic() < end:
        time.sleep(0.2)
        left = tagged(tag)
    if not left:
        print("leftovers: none")
        return 0
    for pid, command in sorted(left.items()):
        print("leftovers: killed %d: %s" % (pid, command), file=sys.stderr)
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    print("leftovers: %d processes outlived the end-to-end tests" % len(left), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
