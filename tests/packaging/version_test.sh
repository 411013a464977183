#!/usr/bin/env bash
# Each program prints its name and the project's version for --version, and exits 0, with
# no display to reach: the wizard answers before it opens a window.
#   version_test.sh VERSION PROGRAM...
set -uo pipefail
version=$1
shift
failures=0
for program in "$@"; do
    name=$(basename "$program")
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>&1)
    status=$?
    if [ "$status" -ne 0 ] || ! [[ $output =~ ^$name\ ${version//./\\.}(\ \(git\ [^\)]+\))?$ ]]; then
        echo "$name --version: exit status $status, printed \"$output\";" \
             "expected \"$name $version\" or \"$name $version (git ...)\""
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "every program tells its version $version"
exit $((failures > 0))
