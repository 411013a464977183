#!/usr/bin/env bash
# Builds the Debian package of Tessomar and checks it with lintian.
#   scripts/package.sh [BUILD_DIR]    build folder, default build-package/; the package
#                                     (tessomar_VERSION_ARCH.deb) is written there
# Install it with: apt install ./build-package/tessomar_*.deb   (or dpkg -i as root)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-package}

scripts/setup.sh package

version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
package=$build_dir/tessomar_${version}_$(dpkg --print-architecture).deb
# The package's dates (manual pages, archive) are those of its changelog entry, so that
# the same sources give the same package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
# Debian's optimisation and hardening flags; CMake reads CFLAGS, CXXFLAGS and LDFLAGS but
# not CPPFLAGS. No debugging information: the programs are stripped for the package.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g \
    DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DTESSOMAR_BUILD_TESTS=OFF -DTESSOMAR_BUILD_BENCH=OFF -DTESSOMAR_DEBIAN_PACKAGE=ON
cmake --build "$build_dir"
rm -f "$package"
(cd "$build_dir" && cpack -G DEB)
if [ ! -f "$package" ]; then
    echo "scripts/package.sh: no $package: packaging/changelog names version $version," \
         "CMake's project() another one" >&2
    exit 1
fi
lintian --fail-on error --info "$package"
echo "Built $package"
