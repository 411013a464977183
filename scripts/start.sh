#!/usr/bin/env bash
# Sets everything up and runs Tessomar: the wizard when there is a desktop to show it on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/src/app/tessomar
fi
# No display: the command-line import copies the sample table into the embedded SQLite
# database (the wizard's "SQLite locale" connection) and the result is shown.
echo "Tessomar: no display found, so the wizard cannot open (set DISPLAY or WAYLAND_DISPLAY)."
echo "Importing the sample table samples/products.dbf with the command-line import instead."
data_home=${XDG_DATA_HOME:-}
[[ $data_home == /* ]] || data_home=$HOME/.local/share
database=$data_home/tessomar/tessomar.db
(umask 077 && mkdir -p "$(dirname "$database")")
build/src/cli/tessomar-import --dbtype sqlite --database "$database" --table prodotti \
    --create --empty samples/products.dbf
echo
echo "The table prodotti in $database:"
query="SELECT count(*) AS records FROM prodotti;
SELECT idkey, code, name, price, taxable FROM prodotti ORDER BY idkey LIMIT 5;"
sqlite3 -header -column "$database" "$query"
