#!/usr/bin/env bash
# Builds and runs the driver benchmark against a throwaway PostgreSQL server.
#   bench/sql/run.sh [BUILD_DIR]     (default: build-bench, made by scripts/setup.sh bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
cmake --build "$build" --target sql_bench
state=$(mktemp -d)
trap 'bash "$root/tests/sql/pg_server.sh" stop "$state"; rm -rf "$state"' EXIT
bash "$root/tests/sql/pg_server.sh" start "$state"
TESSOMAR_PG_ENV=$state/pg.env "$build/bench/sql/sql_bench" "${@:2}"
