#!/usr/bin/env bash
# Prints which folder of the program includes which, with the number of
# include lines behind each edge, and fails (exit 1) when a folder includes
# from one above it. The layers, lowest first: a folder may include only
# from itself and the folders before it.
#
#   scripts/include-graph.sh [SOURCE_TREE]    (default: this checkout)
#
# The benchmark drivers under bench/ sit on top, beside tools/. Tests may
# include anything and are not looked at.
set -euo pipefail

root=${1:-"$(dirname "$0")/.."}
layers=(platform/text platform/system platform/widgets search results window tools bench)

rank_of() {
    local i
    for i in "${!layers[@]}"; do
        if [ "${layers[$i]}" = "$1" ]; then
            echo "$i"
            return
        fi
    done
    echo -1
}

# The folder a path names: platform/<kind>/... keeps two components.
folder_of() {
    case "$1" in
    platform/*) echo "$1" | cut -d/ -f1-2 ;;
    *) echo "${1%%/*}" ;;
    esac
}

declare -A edges=()
wrong=()
while IFS= read -r file; do
    case "$file" in
    "$root"/bench/*) rel=bench/${file#"$root"/bench/} ;;
    *) rel=${file#"$root"/src/} ;;
    esac
    from=$(folder_of "$rel")
    from_rank=$(rank_of "$from")
    while IFS= read -r included; do
        to=$(folder_of "$included")
        to_rank=$(rank_of "$to")
        [ "$to_rank" -ge 0 ] || continue # a header beside the file, or not ours
        [ "$to" != "$from" ] || continue
        edges["$from -> $to"]=$((${edges["$from -> $to"]:-0} + 1))
        if [ "$to_rank" -gt "$from_rank" ]; then
            wrong+=("$rel includes $included")
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$root/src" "$root/bench" -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

for edge in "${!edges[@]}"; do
    from=${edge%% -> *}
    to=${edge##* -> }
    # Sorted by the including layer, then by the included one.
    printf '%d %d %s (%d)\n' "$(rank_of "$from")" "$(rank_of "$to")" "$edge" "${edges[$edge]}"
done | sort -n -k1,1 -k2,2 | cut -d' ' -f3-

if [ "${#wrong[@]}" -gt 0 ]; then
    echo
    echo "Includes that point the wrong way (${#wrong[@]}):"
    printf '  %s\n' "${wrong[@]}"
    exit 1
fi
echo
echo "Every include points one way: ${layers[*]}"
