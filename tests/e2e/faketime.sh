# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts: libfaketime, to fix the time of day a game is seeded from,
# and the leftovers of the games it was preloaded into.

faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1
[ -e "$faketime_lib" ] || faketime_lib=$(find /usr/lib -name libfaketimeMT.so.1 2>/dev/null | head -n 1)

# libfaketime keeps a semaphore and a shared memory segment named after each process it is
# preloaded into, and only a process that exits removes them (the faketime command does the same
# for itself). A game ended by a signal leaves them behind, and a later process that gets the same
# number then fails to start ("shm_open failed: File exists"). The segments of processes that are
# gone are removed.
forget_dead_faketime() {
  for segment in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
    [ -e "$segment" ] || continue
    [ -d "/proc/${segment##*_}" ] || rm -f "$segment"
  done
}
