#!/bin/sh
# SPDX-License-Identifier: MIT
# bench_board on PostgreSQL: a throw-away cluster in a temporary folder (as the postgres user when
# run as root, since initdb refuses root), on a Unix socket there, removed on every way out; two
# boards share its table under the same load as the SQLite benchmark.
# Usage: bench/bench_board_postgres.sh BENCH_BOARD [SECONDS [CLIENTS [BOARDS]]]
set -eu
bench=$1
seconds=${2:-30}
clients=${3:-64}
boards=${4:-2}
initdb=$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort | tail -n 1)
if [ -z "$initdb" ]; then
  echo "bench_board_postgres: PostgreSQL is not installed: skipped"
  exit 0
fi
bin=$(dirname "$initdb")
dir=$(mktemp -d /tmp/bench-board-pg-XXXXXX)
as=""
if [ "$(id -u)" = 0 ]; then
  chown postgres: "$dir"
  as="runuser -u postgres --"
fi
stop() {
  $as "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT INT TERM
$as "$bin/initdb" -D "$dir/data" -A trust -U board -E UTF8 >/dev/null
# The server's own durability as it ships: every commit synced.
$as "$bin/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/log" \
  -o "-k $dir -c listen_addresses='' -p 5432 -c max_connections=100" start >/dev/null
"$bench" "$seconds" "$clients" --postgres "host=$dir port=5432 user=board dbname=postgres" \
  --boards "$boards"
