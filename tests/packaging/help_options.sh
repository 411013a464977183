# What the packaging tests read from the programs' --help, sourced by them.

# The options a help text on stdin names, one a line: every option of its usage lines (up
# to the first blank line) and the option each line of the option list begins with.
help_options()
{
    awk '
        /^(Usage|Uso):/ { usage = 1 }
        /^$/ { usage = 0 }
        usage {
            line = $0
            while (match(line, /--[a-z][a-z0-9-]*/)) {
                print substr(line, RSTART, RLENGTH)
                line = substr(line, RSTART + RLENGTH)
            }
        }
        !usage && match($0, /^[ \t]+--[a-z][a-z0-9-]*/) {
            option = substr($0, RSTART, RLENGTH)
            sub(/^[ \t]+/, "", option)
            print option
        }
    ' | sort -u
}

# The commands "tessomar-dbf --help" lists, one a line ("info", "index add", ...): the
# lowercase words that begin each line of its command list.
dbf_commands()
{
    "$1" --help | awk '
        /^Commands:/ { listed = 1; next }
        /^$/ { listed = 0 }
        listed && /^  [a-z]/ {
            command = ""
            for (i = 1; i <= NF && $i ~ /^[a-z]+$/; ++i) command = command (command ? " " : "") $i
            print command
        }
    '
}

# The lines of the first list that the second lacks, joined by spaces.
missing_from()
{
    comm -23 <(printf '%s\n' "$1" | sed '/^$/d' | sort -u) \
             <(printf '%s\n' "$2" | sed '/^$/d' | sort -u) | tr '\n' ' ' | sed 's/ $//'
}
