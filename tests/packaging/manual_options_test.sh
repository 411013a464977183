#!/usr/bin/env bash
# Every option a program's --help names is in its manual page, and the other way round; for
# tessomar-dbf, command by command, each command in its own section. Tells which option is
# missing where.
#   manual_options_test.sh MANUAL_SOURCE_DIR PROGRAM...
set -uo pipefail
source "$(dirname "$0")/help_options.sh"
manual_dir=$1
shift
failures=0

# The options of a manual page's section ("OPZIONI") or subsection ("COMANDI/dump"): those
# of the lines that begin with one, in bold.
manual_options()
{
    awk -v wanted="$2" '
        /^# / { section = substr($0, 3); next }
        /^## / { sub(/^## /, ""); subsection = section "/" $0; next }
        /^\*-/ && (section == wanted || subsection == wanted) {
            line = $0
            while (match(line, /--[a-z][a-z0-9-]*/)) {
                print substr(line, RSTART, RLENGTH)
                line = substr(line, RSTART + RLENGTH)
            }
        }
    ' "$1" | sort -u
}

# Compares the options of one --help with those of one part of the manual page.
compare()
{
    local what=$1 help_text=$2 page=$3 part=$4
    local from_help from_manual missing
    from_help=$(help_options <<<"$help_text")
    from_manual=$(manual_options "$page" "$part")
    missing=$(missing_from "$from_help" "$from_manual")
    if [ -n "$missing" ]; then
        echo "$what: in --help but not in $(basename "$page") ($part): $missing"
        failures=$((failures + 1))
    fi
    missing=$(missing_from "$from_manual" "$from_help")
    if [ -n "$missing" ]; then
        echo "$what: in $(basename "$page") ($part) but not in --help: $missing"
        failures=$((failures + 1))
    fi
}

for program in "$@"; do
    name=$(basename "$program")
    page=$manual_dir/$name.1.scd
    if [ ! -f "$page" ]; then
        echo "$name: no manual page $page"
        failures=$((failures + 1))
        continue
    fi
    compare "$name --help" "$(QT_QPA_PLATFORM=offscreen "$program" --help)" "$page" OPZIONI
    [ "$name" = tessomar-dbf ] || continue
    while read -r command; do
        if ! grep -qx "## $command" "$page"; then
            echo "$name $command: no section \"## $command\" under COMANDI in $(basename "$page")"
            failures=$((failures + 1))
            continue
        fi
        # shellcheck disable=SC2086  # "index add" is two words
        compare "$name $command --help" "$("$program" $command --help)" "$page" "COMANDI/$command"
    done < <(dbf_commands "$program")
done
[ "$failures" -eq 0 ] && echo "every option of every --help is in the manual pages, and no other"
exit $((failures > 0))
