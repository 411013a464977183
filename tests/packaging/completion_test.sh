#!/usr/bin/env bash
# The bash completion: tessomar-dbf's commands, and the options of each program and each
# command, as their --help lists them; the values options take; .dbf tables and folders;
# the index tags of the table named on the line.
#   completion_test.sh COMPLETION_SCRIPT PROGRAM...
set -uo pipefail
source "$(dirname "$0")/help_options.sh"
script=$1
shift
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
    echo "SKIPPED: bash-completion is not installed (Debian package bash-completion)"
    exit 77
fi
source "$bash_completion"
source "$script"
for program in "$@"; do PATH=$(dirname "$program"):$PATH; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# What the completion offers for a command line whose last word is being typed, sorted,
# one a line.
completions()
{
    local line=$1 function
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    function=$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" \
        "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u
}

expect()
{
    local line=$1 expected actual missing extra
    expected=$(printf '%s\n' $2 | sort -u)
    actual=$(completions "$line")
    missing=$(missing_from "$expected" "$actual")
    extra=$(missing_from "$actual" "$expected")
    if [ -n "$missing$extra" ]; then
        echo "\"$line\": missing [$missing], not expected [$extra]"
        failures=$((failures + 1))
    fi
}

# Commands and options, as the programs' --help has them.
commands=$(dbf_commands tessomar-dbf)
expect "tessomar-dbf " "$(cut -d' ' -f1 <<<"$commands") $(tessomar-dbf --help | help_options)"
expect "tessomar-dbf index " "add drop"
while read -r command; do
    # shellcheck disable=SC2086  # "index add" is two words
    expect "tessomar-dbf $command --" "--help $(tessomar-dbf $command --help | help_options)"
done <<<"$commands"
for program in tessomar tessomar-import tessomar-export; do
    expect "$program --" "$(QT_QPA_PLATFORM=offscreen "$program" --help | help_options)"
done

# The values of options.
expect "tessomar-import --dbtype " "mssql postgresql postgresql-7 postgresql-8 sqlite"
expect "tessomar-export --dbtype " "postgresql postgresql-7 postgresql-8 sqlite"
expect "tessomar-export --level " "3 4 7 25 30"
expect "tessomar-dbf dump --format " "csv json"

# Tables, whatever the case of their extension, and folders.
mkdir folder
touch a.dbf B.DBF notes.txt
expect "tessomar-import " "a.dbf B.DBF folder"
expect "tessomar " "a.dbf B.DBF folder"

# The tags of the production index and the .ndx files of the table on the line.
tessomar-dbf create people.dbf --fields 'NAME C(10), QTY N(5,0)' &&
    tessomar-dbf index add people.dbf byname NAME &&
    tessomar-dbf index add people.dbf qty 'STR(QTY,5)' --ndx people_qty.ndx || exit 1
rm a.dbf B.DBF
expect "tessomar-dbf dump people.dbf --index " "BYNAME people_qty.ndx"
expect "tessomar-dbf reindex people.dbf " "BYNAME people_qty.ndx"
expect "tessomar-import --dbtype sqlite people.dbf --order " "BYNAME people_qty.ndx"

[ "$failures" -eq 0 ] && echo "the completion offers what the programs take"
exit $((failures > 0))
