#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package.sh (lintian included),
# installed with dpkg, each installed program telling its version, Qt's Italian texts where
# the wizard looks for them, the installed sample imported into SQLite, the connection list
# kept in the user's folder rather than beside the installed programs, the manual pages
# found by man, the menu entry, icon, metadata and completion in their places; then the
# package removed, leaving nothing behind.
#   installed_package_test.sh SOURCE_DIR BUILD_DIR APP_ID
set -uo pipefail
source_dir=$1
build_dir=$2
id=$3
skip()
{
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root (CI runs the tests as root)"
command -v dpkg >/dev/null || skip "no dpkg: not a Debian system"
# One run at a time on a machine: the package is the system's, not the run's.
exec 9>/tmp/tessomar-installed-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' tessomar 2>/dev/null | grep -q 'ok installed'; then
    skip "a tessomar package is installed on this system: the test would replace it, then" \
         "remove it"
fi

failures=0
fail()
{
    echo "$*"
    failures=$((failures + 1))
}

"$source_dir/scripts/package.sh" "$build_dir" || exit 1
version=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)
package=$build_dir/tessomar_${version}_$(dpkg --print-architecture).deb
work=$(mktemp -d)
trap 'dpkg --purge tessomar >/dev/null 2>&1; rm -rf "$work"' EXIT
dpkg -i "$package" || exit 1
prefix=/usr

for program in tessomar tessomar-import tessomar-dbf tessomar-export; do
    [ "$(command -v "$program")" = "$prefix/bin/$program" ] ||
        fail "$program is not $prefix/bin/$program"
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version)
    [[ $output == "$program ${version%-*}"* ]] ||
        fail "$program --version printed \"$output\", not the version ${version%-*}"
    man -w "$program" >/dev/null || fail "man finds no manual page of $program"
    [ -e "$prefix/share/bash-completion/completions/$program" ] ||
        fail "no bash completion for $program"
done
for file in "applications/$id.desktop" "icons/hicolor/scalable/apps/$id.svg" \
            "metainfo/$id.metainfo.xml" doc/tessomar/copyright doc/tessomar/changelog.Debian.gz; do
    [ -f "$prefix/share/$file" ] || fail "the package has no $prefix/share/$file"
done

# Qt's Italian texts for the wizard's standard dialogs, where Qt looks for translations.
translations=$(/usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null)
[ -z "$translations" ] || [ -f "$translations/qtbase_it.qm" ] ||
    fail "no $translations/qtbase_it.qm: the wizard's dialogs would stay in English"

# The sample, into a new SQLite database; then through the wizard's "SQLite locale"
# connection, whose list is created in the user's configuration folder, since the folder
# of the installed programs is no one's (root could write there).
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
list_beside_programs=$(ls "$prefix/bin/servers.csv" 2>/dev/null)
sample=$prefix/share/tessomar/samples/products.dbf
tessomar-import --dbtype sqlite --database "$work/shop.db" --table prodotti --create "$sample" ||
    fail "tessomar-import of $sample failed"
count=$(sqlite3 "$work/shop.db" 'SELECT count(*) FROM prodotti')
[ "$count" = 67 ] || fail "the import of $sample left $count records, not 67"
tessomar-import --connection "SQLite locale" --table prodotti --create "$sample" ||
    fail "tessomar-import --connection \"SQLite locale\" failed"
[ -f "$XDG_CONFIG_HOME/tessomar/servers.csv" ] ||
    fail "no connection list in $XDG_CONFIG_HOME/tessomar/"
if [ -z "$list_beside_programs" ] && [ -e "$prefix/bin/servers.csv" ]; then
    fail "the connection list went to $prefix/bin/"
    rm -f "$prefix/bin/servers.csv"
fi
count=$(sqlite3 "$XDG_DATA_HOME/tessomar/tessomar.db" 'SELECT count(*) FROM prodotti')
[ "$count" = 67 ] || fail "the import through \"SQLite locale\" left $count records, not 67"

dpkg --purge tessomar || fail "dpkg --purge tessomar failed"
for program in tessomar tessomar-import tessomar-dbf tessomar-export; do
    [ ! -e "$prefix/bin/$program" ] || fail "$prefix/bin/$program is left after the purge"
done
[ ! -e "$prefix/share/tessomar" ] || fail "$prefix/share/tessomar is left after the purge"

[ "$failures" -eq 0 ] && echo "the package $package installs, works and goes"
exit $((failures > 0))
