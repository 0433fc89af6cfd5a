#!/usr/bin/env bash
# Prints which folder of the program includes which, with the number of
# include lines behind each edge, and fails (exit 1) on an include along an
# edge that the graph below does not allow. The layers form a graph, not a
# line: the engine (search/) stands on platform/text and platform/system
# only, never on platform/widgets, though the results and the window stand
# on all three.
#
#   scripts/include-graph.sh [SOURCE_TREE]    (default: this checkout)
#
# The benchmark drivers under bench/ sit on top, beside tools/. Tests may
# include anything and are not looked at.
set -euo pipefail

root=${1:-"$(dirname "$0")/.."}

# Each folder with the folders it may include from (besides itself).
declare -A allowed=(
    [platform/text]=""
    [platform/system]="platform/text"
    [platform/widgets]="platform/text platform/system"
    [search]="platform/text platform/system"
    [results]="platform/text platform/system platform/widgets search"
    [window]="platform/text platform/system platform/widgets search results"
    [tools]="platform/text platform/system platform/widgets search results window"
    [bench]="platform/text platform/system platform/widgets search results window"
)
# The order edges are printed in, lowest first.
order=(platform/text platform/system platform/widgets search results window tools bench)

rank_of() {
    local i
    for i in "${!order[@]}"; do
        if [ "${order[$i]}" = "$1" ]; then
            echo "$i"
            return
        fi
    done
    echo -1
}

may_include() {
    local to
    for to in ${allowed[$1]}; do
        [ "$to" != "$2" ] || return 0
    done
    return 1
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
    if [ -z "${allowed[$from]+set}" ]; then
        wrong+=("$rel is in no layer the graph knows")
        continue
    fi
    while IFS= read -r included; do
        to=$(folder_of "$included")
        [ -n "${allowed[$to]+set}" ] || continue # a header beside the file, or not ours
        [ "$to" != "$from" ] || continue
        edges["$from -> $to"]=$((${edges["$from -> $to"]:-0} + 1))
        may_include "$from" "$to" || wrong+=("$rel includes $included")
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$root/src" "$root/bench" -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

for edge in "${!edges[@]}"; do
    from=${edge%% -> *}
    to=${edge##* -> }
    # Sorted by the including folder, then by the included one.
    printf '%d %d %s (%d)\n' "$(rank_of "$from")" "$(rank_of "$to")" "$edge" "${edges[$edge]}"
done | sort -n -k1,1 -k2,2 | cut -d' ' -f3-

if [ "${#wrong[@]}" -gt 0 ]; then
    echo
    echo "Includes along an edge the graph does not allow (${#wrong[@]}):"
    printf '  %s\n' "${wrong[@]}"
    exit 1
fi
echo
echo "Every include follows an allowed edge."
