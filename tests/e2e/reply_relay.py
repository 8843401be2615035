#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A terminal that answers late: runs a command on a pseudo-terminal of its own, between it and
the terminal this script runs in. What the command asks the terminal (the device attributes,
the state of synchronized output) is kept from the real terminal and answered here, DELAY_MS
after it was asked, or never when DELAY_MS is negative. Everything else passes through.

Usage: reply_relay.py DELAY_MS LOG COMMAND [ARGS...]
LOG gets one line for each question and each answer, with its time since the start in ms.
Exits with the command's status (128 + the signal when a signal ended it).
"""
import fcntl
import os
import pty
import select
import sys
import termios
import time
import tty

QUESTIONS = {
    b"\x1b[c": b"\x1b[?1;2c",
    b"\x1b[?2026$p": b"\x1b[?2026;2$y",
}


def main():
    delay_ms = float(sys.argv[1])
    log = open(sys.argv[2], "w", buffering=1)
    command = sys.argv[3:]
    start = time.monotonic()

    def note(what):
        log.write("%s %.1f\n" % (what, (time.monotonic() - start) * 1000))

    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    saved = None
    if os.isatty(0):
        size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
        fcntl.ioctl(master, termios.TIOCSWINSZ, size)
        saved = termios.tcgetattr(0)
        tty.setraw(0)
    answers = []  # (when, bytes)
    held = b""
    try:
        while True:
            now = time.monotonic()
            due = [a for a in answers if a[0] <= now]
            for answer in due:
                os.write(master, answer[1])
                note("answered")
                answers.remove(answer)
            timeout = min((a[0] for a in answers), default=now + 1) - now
            ready, _, _ = select.select([0, master], [], [], max(0.0, timeout))
            if 0 in ready:
                data = os.read(0, 4096)
                if not data:
                    break
                os.write(master, data)
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                held += data
                for question, answer in QUESTIONS.items():
                    while question in held:
                        held = held.replace(question, b"", 1)
                        note("asked")
                        if delay_ms >= 0:
                            answers.append((time.monotonic() + delay_ms / 1000, answer))
                # Keep back what may be the start of a question split over two reads.
                keep = 0
                for question in QUESTIONS:
                    for n in range(1, len(question)):
                        if held.endswith(question[:n]):
                            keep = max(keep, n)
                out, held = (held[:-keep], held[-keep:]) if keep else (held, b"")
                if out:
                    os.write(1, out)
    finally:
        if saved is not None:
            termios.tcsetattr(0, termios.TCSADRAIN, saved)
    _, status = os.waitpid(pid, 0)
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


if __name__ == "__main__":
    sys.exit(main())
