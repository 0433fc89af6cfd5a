#!/usr/bin/env bash
# The include-graph check must fail on an include along an edge the graph
# does not allow: plants one (the engine including a widget header) in a
# copy of the tree and expects the check to name it and exit 1.
#
#   tests/support/plant-include.sh SOURCE_TREE
set -euo pipefail
root=$1
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$root/src" "$root/bench" "$root/scripts" "$copy/"
planted=$copy/src/search/RunTokens.cpp
sed -i '1i #include "platform/widgets/TTimer.h"' "$planted"

status=0
output=$(bash "$copy/scripts/include-graph.sh" "$copy") || status=$?
if [ "$status" -ne 1 ]; then
    echo "include-graph.sh exited $status on a planted search -> platform/widgets include"
    exit 1
fi
grep -qF "search/RunTokens.cpp includes platform/widgets/TTimer.h" <<<"$output" || {
    echo "include-graph.sh did not name the planted include:"
    echo "$output"
    exit 1
}
# And the tree itself passes with the same script.
bash "$copy/scripts/include-graph.sh" "$root" >/dev/null
echo "the planted include was caught"
