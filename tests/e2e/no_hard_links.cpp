// SPDX-License-Identifier: MIT
// Preloaded into the game, this makes it see a file system without hard links (exFAT, FAT, as on
// USB sticks): every link() and linkat() fails with EPERM, as theirs do.
#include <cerrno>

extern "C" {

int link(const char* /*from*/, const char* /*to*/) {
  errno = EPERM;
  return -1;
}

int linkat(int /*from_dir*/, const char* /*from*/, int /*to_dir*/, const char* /*to*/,
           int /*flags*/) {
  errno = EPERM;
  return -1;
}

}  // extern "C"
