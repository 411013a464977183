#!/usr/bin/env bash
# Sets everything up and runs Tessomar.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release
echo "Tessomar: copies dBase tables (.dbf with their memo files) into PostgreSQL,"
echo "SQL Server or SQLite. The wizard and the command-line import are being built."
