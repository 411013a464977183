#!/usr/bin/env bash
# Installs the Debian packages Tessomar needs, then configures and builds it.
#   scripts/setup.sh            release build of the programs in build/
#   scripts/setup.sh test       sanitizer build with the tests in build-test/
#   scripts/setup.sh bench      release build with the benchmarks in build-bench/
#   scripts/setup.sh package    only the packages that building the Debian package needs
#                               (scripts/package.sh builds it)
set -euo pipefail
cd "$(dirname "$0")/.."

# Building and running the programs; sqlite3 shows what an import into SQLite left;
# qt6-translations-l10n gives the wizard's standard dialogs their Italian texts; scdoc
# turns the manual pages into groff.
program_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n libpq-dev
                  freetds-dev libsqlite3-dev sqlite3 scdoc)
# Packaging: Debian's build flags and library dependencies (dpkg-dev, file), the package's
# checks (lintian, the menu entry's and the metadata's validators) and man, which finds the
# installed manual pages.
package_packages=(dpkg-dev file lintian desktop-file-utils appstream man-db)
# Testing: the test frameworks, the PostgreSQL server the tests start, the layout check, and
# the X server in memory the wizard's real-window tests run on, what the package's test
# builds and checks it with, and bash-completion, which runs the completion script's test.
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev postgresql clang-format
               xvfb xauth "${package_packages[@]}" bash-completion)
# Benchmarking: the benchmark library, the server and the table generator.
bench_packages=(libbenchmark-dev postgresql postgresql-client python3)

install_packages() {
    local missing=()
    for p in "$@"; do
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

case "${1:-release}" in
    release)
        install_packages "${program_packages[@]}"
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DTESSOMAR_BUILD_TESTS=OFF -DTESSOMAR_BUILD_BENCH=OFF
        cmake --build build
        ;;
    test)
        install_packages "${program_packages[@]}" "${test_packages[@]}"
        cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSOMAR_SANITIZE=ON
        cmake --build build-test
        ;;
    bench)
        install_packages "${program_packages[@]}" "${bench_packages[@]}"
        cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DTESSOMAR_BUILD_TESTS=OFF
        cmake --build build-bench
        ;;
    package)
        install_packages "${program_packages[@]}" "${package_packages[@]}"
        ;;
    *)
        echo "usage: scripts/setup.sh [release|test|bench|package]" >&2
        exit 2
        ;;
esac
