#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs an end-to-end test under the tag of its own ctest run: the build's tag and the pid of the
# ctest that started it (this script's parent). e2e.leftovers, also started by that ctest, looks
# for the same tag, so that it ends what its run left behind and never what another ctest on the
# same build is running.
# Usage: tagged.sh COMMAND [ARGUMENT...]
set -eu
SLOPE_E2E_TAG="${SLOPE_E2E_TAG:?tagged.sh: no SLOPE_E2E_TAG to add the run to}:$PPID"
export SLOPE_E2E_TAG
exec "$@"
