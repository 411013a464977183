#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the project is not laid out as .clang-format
# says. Run `clang-format -i FILE` to lay one out.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    echo "not laid out as .clang-format says:" >&2
    grep -oE '^[^:]+\.(cpp|h):' <<<"$report" | sort -u | tr -d ':' >&2
    exit 1
fi
echo "${#files[@]} files laid out as .clang-format says"
