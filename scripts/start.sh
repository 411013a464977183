#!/usr/bin/env bash
# Sets everything up and runs Tessomar: the wizard when there is a desktop to show it on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/src/app/tessomar
fi
echo "Tessomar: no display found, so the wizard cannot open (set DISPLAY or WAYLAND_DISPLAY)."
echo "The command-line import that works without a display comes in a later version."
