#!/usr/bin/env bash
# The dump benchmark: the import benchmark's generated dBase table of RECORDS records turned
# into text by `tessomar-dbf dump --format csv` and by pgdbf (the converter that turns a
# dBase table into PostgreSQL COPY text), both writing to /dev/null. Rounds alternate the
# order and the best time of each counts; prints both and the ratio.
#   bench/dump/run.sh [BUILD_DIR] [RECORDS]     (default: build-bench, 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
records=${2:-1000000}
rounds=${ROUNDS:-5}
dump=$build/src/cli/tessomar-dbf
cmake --build "$build" --target tessomar-dbf
if ! command -v pgdbf >/dev/null; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y -q --no-install-recommends pgdbf
fi

work=$(mktemp -d /tmp/tessomar-dump.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/import/make_table.py" "$work/bench.dbf" "$work/bench.csv" "$records"

now() { date +%s.%N; }
since() { awk -v end="$(now)" -v start="$1" 'BEGIN { print end - start }'; }
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

run_dump() {
    local start
    start=$(now)
    "$dump" dump --format csv --codepage 1252 "$work/bench.dbf" >/dev/null
    dump_seconds=$(since "$start")
}
run_pgdbf() {
    local start
    start=$(now)
    pgdbf -s cp1252 -m "$work/bench.dbt" "$work/bench.dbf" >/dev/null
    pgdbf_seconds=$(since "$start")
}

# Once each to read the files into the cache.
run_dump
run_pgdbf
best_dump= best_pgdbf=
for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then run_dump; run_pgdbf; else run_pgdbf; run_dump; fi
    printf 'round %d: tessomar-dbf dump %.2f s, pgdbf %.2f s\n' "$round" "$dump_seconds" \
        "$pgdbf_seconds"
    best_dump=$(least "$dump_seconds" "$best_dump")
    best_pgdbf=$(least "$pgdbf_seconds" "$best_pgdbf")
done
echo
printf 'tessomar-dbf dump --format csv: %.2f s\n' "$best_dump"
printf 'pgdbf:                          %.2f s\n' "$best_pgdbf"
printf 'ratio dump / pgdbf:             %.3f   (target <= 1)\n' \
    "$(awk -v d="$best_dump" -v p="$best_pgdbf" 'BEGIN { print d / p }')"
