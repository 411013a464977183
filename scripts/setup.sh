#!/usr/bin/env bash
# Installs the Debian packages Tessomar builds with, then configures and builds it.
#   scripts/setup.sh            release build in build/
#   scripts/setup.sh test       sanitizer build with tests in build-test/
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libpq-dev freetds-dev libsqlite3-dev sqlite3
          postgresql googletest libgtest-dev libgmock-dev libbenchmark-dev)

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
        --no-install-recommends --no-upgrade "${missing[@]}"
}

install_packages
case "${1:-release}" in
    release)
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSOMAR_BUILD_TESTS=OFF
        cmake --build build
        ;;
    test)
        cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSOMAR_SANITIZE=ON
        cmake --build build-test
        ;;
    *)
        echo "usage: scripts/setup.sh [release|test]" >&2
        exit 2
        ;;
esac
