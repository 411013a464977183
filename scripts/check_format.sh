#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the project is not laid out as .clang-format
# says. Run `clang-format -i FILE` to lay one out.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
bad=()
for file in "${files[@]}"; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -ne 0 ]; then
    printf 'not laid out as .clang-format says: %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "${#files[@]} files laid out as .clang-format says"
