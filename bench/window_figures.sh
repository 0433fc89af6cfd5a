#!/usr/bin/env bash
# The window's own figures on a large tree, per view (report, list, icon):
#  - ping: the real program under Xvfb (no window manager) searches TREE for
#    "*.*" while buscador-wm-ping sends _NET_WM_PING every 20 ms; prints the
#    round trips (p50 / p95 / max) during the search;
#  - memory per row: peak RSS of `buscador-dump --view V TREE '*.*'` minus
#    that of a search in an empty folder, per row, minus the names' own bytes;
#  - sort: `buscador-dump --ui-stats --sort C` for each column (report view).
#
#   bench/window_figures.sh [--tree DIR] [--runs R] [ping|memory|sort]...
#
# Builds nothing: takes the programs from $BUSCADOR_BUILD (default build/).
# Prints figures; fails only when a tool is missing or the program ends early.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUSCADOR_BUILD:-$root/build}
tree=/tmp/tree-1m
runs=3
parts=()
while [[ $# -gt 0 ]]; do
    case $1 in
        --tree) tree=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        ping|memory|sort) parts+=("$1"); shift ;;
        *) echo "usage: $0 [--tree DIR] [--runs R] [ping|memory|sort]..." >&2; exit 2 ;;
    esac
done
[[ ${#parts[@]} -gt 0 ]] || parts=(ping memory sort)
[[ -d $tree ]] || { echo "no tree at $tree (bench/make_bench_tree.py makes one)" >&2; exit 2; }
for tool in buscador buscador-dump buscador-wm-ping; do
    [[ -x $build/$tool ]] || { echo "$build/$tool not built" >&2; exit 2; }
done

views=(report list icon)
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ping_view() { # ping_view VIEW: one search in the real window; prints "p50 p95 max"
    local view=$1 tag=window-figures
    (
        # shellcheck source=../tests/x11/xsession.sh
        source "$root/tests/x11/xsession.sh"
        xsession_start
        xsession_run "$tree" "$build/buscador"
        xsession_window
        xdotool mousemove 1000 700
        sleep 1
        # The view choices and "Buscar" sit where the window puts them.
        case $view in
            list) xdotool mousemove --window "$window" 337 24 click 1 ;;
            icon) xdotool mousemove --window "$window" 409 24 click 1 ;;
        esac
        xdotool mousemove 1000 700
        sleep 0.5
        pid=$app_pid
        # The watch forks nothing while the search runs.
        # shellcheck source=watch.sh
        source "$here/watch.sh"
        pause 0
        "$build/buscador-wm-ping" "$window" 20 > "$work/ping" &
        probe=$!
        xdotool mousemove --window "$window" 213 20 click 1 mousemove 1000 700
        # The search is over once the program stops using the processor.
        ticks_of "/proc/$pid/stat"
        last=$ticks quiet=0
        while [[ $quiet -lt 5 ]]; do
            pause 0.1
            ticks_of "/proc/$pid/stat"
            if [[ $((ticks - last)) -le 1 ]]; then quiet=$((quiet + 1)); else quiet=0; fi
            last=$ticks
            app_alive
        done
        kill -INT "$probe"
        wait "$probe"
        sed -E 's/.*p50 ([0-9.]+) ms, p95 ([0-9.]+) ms, max ([0-9.]+) ms/\1 \2 \3/' "$work/ping"
    )
}

for part in "${parts[@]}"; do
    case $part in
    ping)
        echo "## _NET_WM_PING every 20 ms during a search of $tree (Xvfb, no window manager), $runs runs, medians"
        echo "| view | p50 ms | p95 ms | max ms |"
        echo "|---|---|---|---|"
        for view in "${views[@]}"; do
            out=$(mktemp)
            for ((i = 1; i <= runs; i++)); do ping_view "$view" >> "$out"; done
            echo "| $view | $(cut -d' ' -f1 "$out" | median) | $(cut -d' ' -f2 "$out" | median) | $(cut -d' ' -f3 "$out" | median) |"
            rm -f "$out"
        done
        ;;
    memory)
        empty=$(mktemp -d)
        rows=$(find "$tree" ! -type d | wc -l)
        names=$(find "$tree" ! -type d -printf '%f' | wc -c)
        echo "## peak memory per row, $tree ($rows rows, $((names / rows)) bytes of name a row), $runs runs, medians"
        echo "| view | peak RSS MiB | empty search MiB | bytes per row beyond the names |"
        echo "|---|---|---|---|"
        for view in "${views[@]}"; do
            base=$(for ((i = 1; i <= runs; i++)); do
                /usr/bin/time -f '%M' "$build/buscador-dump" --view "$view" "$empty" '*.*' 2>&1 >/dev/null | tail -n1
            done | median)
            full=$(for ((i = 1; i <= runs; i++)); do
                /usr/bin/time -f '%M' "$build/buscador-dump" --view "$view" "$tree" '*.*' 2>&1 >/dev/null | tail -n1
            done | median)
            echo "| $view | $((full / 1024)) | $((base / 1024)) | $(awk -v f="$full" -v b="$base" -v r="$rows" -v n="$names" \
                'BEGIN { printf "%.0f", (f - b) * 1024 / r - n / r }') |"
        done
        rmdir "$empty"
        ;;
    sort)
        echo "## sort of every row by a column (report view, as a header click), $tree, $runs runs, medians"
        echo "| column | sort ms |"
        echo "|---|---|"
        for column in 0 1 2; do
            ms=$(for ((i = 1; i <= runs; i++)); do
                "$build/buscador-dump" --ui-stats --sort "$column" "$tree" '*.*' 2>&1 >/dev/null |
                    sed -n 's/^sort by column [0-9]: \([0-9]*\) ms.*/\1/p'
            done | median)
            echo "| $column | $ms |"
        done
        ;;
    esac
done
