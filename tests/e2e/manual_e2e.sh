#!/bin/sh
# SPDX-License-Identifier: MIT
# Every option that --help names is in the manual page, and both name the settings file.
# Usage: manual_e2e.sh SLOPE PAGE
set -eu
slope=$1
page=$2
help=$("$slope" --help)
for option in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  # The page writes each - of an option as \-.
  escaped=$(printf '%s' "$option" | sed 's/-/\\-/g')
  grep -qF -- "$escaped" "$page" || { echo "manual_e2e: the manual page has no $option" >&2; exit 1; }
done
for file in slope/slope.conf slope/scores; do
  printf '%s\n' "$help" | grep -qF "$file" || { echo "manual_e2e: --help does not name $file" >&2; exit 1; }
  grep -qF "$file" "$page" || { echo "manual_e2e: the manual page does not name $file" >&2; exit 1; }
done
echo "manual_e2e: ok"
