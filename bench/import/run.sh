#!/usr/bin/env bash
# The import benchmark: a generated dBase table of RECORDS records (C, N, N with decimals,
# D, L and a memo on every 10th record) imported into a throwaway PostgreSQL server by
# tessomar-import --create (its key idkey included), by pgdbf piped into psql (no key), and
# the same rows loaded from a CSV file with psql's \copy into a table without a key. Prints
# the times, their ratios and tessomar-import's peak memory, and checks the import's rows
# against the copy's and its key.
#   bench/import/run.sh [BUILD_DIR] [RECORDS]     (default: build-bench, 1000000)
# A release build gives the real figures. ROUNDS (default 5) runs each load that many times
# and keeps the best time of each; the very first import only creates the table and warms
# the caches, and is not counted.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
records=${2:-1000000}
rounds=${ROUNDS:-5}
import=$build/src/cli/tessomar-import
cmake --build "$build" --target tessomar-import
command -v pgdbf >/dev/null || {
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y -q --no-install-recommends pgdbf
}

work=$(mktemp -d /tmp/tessomar-bench.XXXXXX)
state=$work/pg
trap 'bash "$root/tests/sql/pg_server.sh" stop "$state"; rm -rf "$work"' EXIT

echo "Generating $records records ..."
python3 "$root/bench/import/make_table.py" "$work/bench.dbf" "$work/bench.csv" "$records"
ls -l "$work"/bench.* | awk '{ printf "  %-40s %6.1f MB\n", $NF, $5 / 1048576 }'

bash "$root/tests/sql/pg_server.sh" start "$state" >/dev/null
# shellcheck disable=SC1091
source "$state/pg.env"
export PGPASSWORD=$TESSOMAR_PG_PASSWORD TESSOMAR_PASSWORD=$TESSOMAR_PG_PASSWORD
export PGOPTIONS="-c client_min_messages=warning"
psql=(psql -X -q -v ON_ERROR_STOP=1 -h "$TESSOMAR_PG_HOST" -p "$TESSOMAR_PG_PORT"
      -U "$TESSOMAR_PG_USER" -d "$TESSOMAR_PG_DATABASE")
now() { date +%s.%N; }
since() { awk -v end="$(now)" -v start="$1" 'BEGIN { print end - start }'; }
# The smaller of two times, the first one when the second is empty.
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# Each load starts from a checkpoint, so it does not pay for writing out the pages the
# one before it left in the server's buffers, and creates its table anew.
load_import() {
    "${psql[@]}" -c "DROP TABLE IF EXISTS bench_import CASCADE" -c "CHECKPOINT"
    local start
    start=$(now)
    /usr/bin/time -v -o "$work/time.txt" "$import" --dbtype postgresql \
        --host "$TESSOMAR_PG_HOST" --port "$TESSOMAR_PG_PORT" --user "$TESSOMAR_PG_USER" \
        --database "$TESSOMAR_PG_DATABASE" --table bench_import --create \
        --codepage 1252 "$work/bench.dbf" 2>"$work/import.log" </dev/null \
        || { cat "$work/import.log" >&2; exit 1; }
    import_seconds=$(since "$start")
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    return 0
}

# pgdbf turns the table into statements that create it (without a key) and COPY its rows;
# psql runs them.
load_pgdbf() {
    "${psql[@]}" -c "CHECKPOINT"
    local start
    start=$(now)
    pgdbf -s cp1252 -m "$work/bench.dbt" "$work/bench.dbf" | "${psql[@]}" >/dev/null
    pgdbf_seconds=$(since "$start")
}

# The floor: the same rows from a CSV file into a table without a key.
load_copy() {
    "${psql[@]}" -c "DROP TABLE IF EXISTS bench_copy" \
        -c "CREATE TABLE bench_copy (LIKE bench)" -c "CHECKPOINT"
    local start
    start=$(now)
    "${psql[@]}" -c "\\copy bench_copy (name, qty, price, born, ok, notes) FROM '$work/bench.csv' WITH (FORMAT csv, HEADER true)"
    copy_seconds=$(since "$start")
}

best_import= best_pgdbf= best_copy= peak_kb=0
load_pgdbf  # the first pgdbf load creates the table the copies take their columns from
for round in $(seq 1 "$rounds"); do
    # The order turns, so no load always runs on a server another has warmed.
    case $((round % 3)) in
        1) load_copy; load_pgdbf; load_import ;;
        2) load_import; load_copy; load_pgdbf ;;
        0) load_pgdbf; load_import; load_copy ;;
    esac
    printf 'round %d: tessomar-import %.2f s, pgdbf | psql %.2f s, \\copy %.2f s, peak memory %d MB\n' \
        "$round" "$import_seconds" "$pgdbf_seconds" "$copy_seconds" $((kb / 1024))
    best_import=$(least "$import_seconds" "$best_import")
    best_pgdbf=$(least "$pgdbf_seconds" "$best_pgdbf")
    best_copy=$(least "$copy_seconds" "$best_copy")
done

# Both tables must hold the same rows, or the times compare nothing.
differences=$("${psql[@]}" -At -c "SELECT count(*) FROM (
    (SELECT name, qty, price, born, ok, notes FROM bench_import
     EXCEPT ALL SELECT name, qty, price, born, ok, notes FROM bench_copy)
    UNION ALL
    (SELECT name, qty, price, born, ok, notes FROM bench_copy
     EXCEPT ALL SELECT name, qty, price, born, ok, notes FROM bench_import)) d")
rows=$("${psql[@]}" -At -c "SELECT count(*) FROM bench_import")

ratio=$(awk -v c="$best_copy" -v i="$best_import" 'BEGIN { printf "%.3f", c / i }')
# The key the import made: a primary key, and the next number for a row without one.
key=$("${psql[@]}" -At -c "SELECT count(*) FROM pg_index WHERE indrelid = 'bench_import'::regclass AND indisprimary")
"${psql[@]}" -c "INSERT INTO bench_import (name) VALUES ('next')"
next_key=$("${psql[@]}" -At -c "SELECT idkey FROM bench_import WHERE name = 'next'")
echo
printf 'records:              %d (rows in the table: %d, rows differing from \\copy: %d)\n' \
    "$records" "$rows" "$differences"
printf 'primary key idkey:    %s, next number %s\n' "$([ "$key" -eq 1 ] && echo yes || echo no)" \
    "$next_key"
printf 'tessomar-import:      %.2f s  (%.0f records/s)\n' "$best_import" \
    "$(awk -v n="$records" -v t="$best_import" 'BEGIN { print n / t }')"
printf 'pgdbf | psql:         %.2f s  (%.0f records/s)\n' "$best_pgdbf" \
    "$(awk -v n="$records" -v t="$best_pgdbf" 'BEGIN { print n / t }')"
printf 'psql \\copy:           %.2f s  (%.0f records/s, no key)\n' "$best_copy" \
    "$(awk -v n="$records" -v t="$best_copy" 'BEGIN { print n / t }')"
printf 'import / pgdbf time:  %s   (target <= 1)\n' \
    "$(awk -v i="$best_import" -v p="$best_pgdbf" 'BEGIN { printf "%.3f", i / p }')"
printf 'throughput ratio:     %s   (to \\copy; target >= 0.8)\n' "$ratio"
printf 'peak memory:          %d MB  (target < 64 MB)\n' $((peak_kb / 1024))
[ "$differences" -eq 0 ] && [ "$rows" -eq "$records" ] && [ "$key" -eq 1 ] \
    && [ "$next_key" -eq $((records + 1)) ]
