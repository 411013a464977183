#!/usr/bin/env bash
# The menu entry and the software centres' description pass their validators, and name an
# icon and screenshots that exist.
#   desktop_metadata_test.sh SOURCE_DIR APP_ID
set -uo pipefail
source_dir=$1
id=$2
for tool in desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: no $tool (Debian packages desktop-file-utils and appstream)"
        exit 77
    fi
done
failures=0
fail()
{
    echo "$*"
    failures=$((failures + 1))
}

desktop=$source_dir/packaging/$id.desktop
metainfo=$source_dir/packaging/$id.metainfo.xml
output=$(desktop-file-validate "$desktop" 2>&1)
[ $? -eq 0 ] && [ -z "$output" ] || fail "desktop-file-validate $desktop: $output"
output=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
    fail "appstreamcli validate $metainfo: $output"
grep -qx "Icon=$id" "$desktop" && [ -f "$source_dir/packaging/$id.svg" ] ||
    fail "$desktop: Icon= does not name packaging/$id.svg"
while read -r picture; do
    [ -f "$source_dir/docs/screenshots/$picture" ] ||
        fail "$metainfo: no docs/screenshots/$picture for its screenshot"
done < <(sed -n 's#.*<image[^>]*>.*/\([^/<]*\)</image>.*#\1#p' "$metainfo")

[ "$failures" -eq 0 ] && echo "the menu entry and the metadata are valid"
exit $((failures > 0))
