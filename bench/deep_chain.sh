#!/usr/bin/env bash
# Peak memory of one whole search over a deep chain of folders, one file in
# each: the folder texts of its rows grow with the depth, so a store that
# kept each row's whole folder text would grow with the square of it.
#
#   bench/deep_chain.sh [--depth N] [--tree DIR] [--sort COLUMN] [DUMP...]
#
# Builds the chain once (DIR, default /tmp/buscador-chain-N; its paths are
# far longer than PATH_MAX, so it is made one folder at a time, from inside
# the last one) and prints, for each buscador-dump given (default
# build/buscador-dump), its peak RSS and wall time for `DUMP DIR '*.*'`,
# output to /dev/null, and the md5 of that output (equal for equal rows);
# with --sort, the rows sorted by that column (1: the folder) as well.
set -euo pipefail

depth=40000
tree=""
sort=()
dumps=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    --depth) depth="$2"; shift 2 ;;
    --tree) tree="$2"; shift 2 ;;
    --sort) sort=(--sort "$2"); shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) dumps+=("$1"); shift ;;
    esac
done
[[ -n "$tree" ]] || tree="/tmp/buscador-chain-$depth"
[[ ${#dumps[@]} -gt 0 ]] || dumps=("$(dirname "$0")/../build/buscador-dump")

if [[ ! -e "$tree.complete" ]]; then
    rm -rf "$tree" 2>/dev/null || true
    mkdir -p "$tree"
    # Each folder made and entered by descriptor, from inside the last one:
    # a shell's cd would spell the whole path every time.
    python3 - "$tree" "$depth" <<'PY'
import os, sys
at = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for level in range(int(sys.argv[2]) + 1):
    os.close(os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=at))
    if level == int(sys.argv[2]):
        break
    os.mkdir("d", dir_fd=at)
    inner = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
    os.close(at)
    at = inner
PY
    : >"$tree.complete"
fi

printf '%-40s %12s %9s  %s\n' "dump" "peak RSS" "wall" "md5 of output"
for dump in "${dumps[@]}"; do
    stats=$(mktemp)
    sum=$( { /usr/bin/time -f '%M %e' -o "$stats" "$dump" "${sort[@]}" "$tree" '*.*' | md5sum; } 2>/dev/null)
    read -r kib secs <"$stats"
    rm -f "$stats"
    printf '%-40s %9.1f MiB %8ss  %s\n' "$dump" "$(echo "$kib / 1024" | bc -l)" "$secs" "${sum%% *}"
done
