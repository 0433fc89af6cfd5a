#!/usr/bin/env bash
# Whole searches of a tree seen through a mount whose every metadata round
# trip waits (the way a network share does), against find(1) and fdfind, and
# the real window's time from "Buscar" to idle against buscador-dump.
#
#   bench/latency_table.sh [--shared DIR] [--files N] [--runs R] [--delays "0 1"]
#                          [--slow] [--helpers "0 1 7 16 64"] [--tree DIR]
#                          [--no-mounts] [--window TREE] [--window-runs R]
#
# --shared    the shared benchmark folder (slowfs/, make_tree.py); default
#             ../shared/bench beside the checkout
# --files     files in the generated tree (default 20000)
# --delays    delays in ms to mount at (default "0 1"); --slow adds 5 (slow:
#             about two minutes a find at 20k files)
# --helpers   buscador-dump --helpers counts timed beside the automatic one
# --tree      where the generated tree goes (default /tmp/buscador-latency-N)
# --no-mounts skip the mounted table (with --window, only the window part)
# --window    also time the real window under Xvfb on TREE (a local folder):
#             from the click on "Buscar" to the last moment the program used
#             the processor, in rounds with a whole buscador-dump of TREE and
#             the floor walker (limit_walker -a -p TREE '*.*', built from the
#             shared folder); also the window's own thread's processor time
#             during the search against the walker's (user + system)
#
# slowfs is built from its source in the shared folder into a scratch folder
# under /tmp; nothing of it is copied here. Every timed run gets a fresh
# mount (the kernel keeps looked-up entries for the mount's timeout). Within
# a round every command runs once, in turn, and each ratio to find is taken
# in its round; the table prints medians over the rounds.
#
# Builds nothing of ours: takes the programs from $BUSCADOR_BUILD (default
# build/). Needs fuse3 (fusermount3, libfuse3-dev, pkg-config); fdfind is
# timed when installed (Debian's fd-find). Prints figures, never fails on
# them; exits 1 when a search disagrees with find on the number of files.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUSCADOR_BUILD:-$root/build}
shared=$root/../shared/bench
files=20000
runs=3
delays="0 1"
helpers="0 1 7 16 64"
tree=
mounts=1
window_tree=
window_runs=3
usage() {
    sed -n '6,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
while [[ $# -gt 0 ]]; do
    case $1 in
        --shared) shared=$2; shift 2 ;;
        --files) files=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --delays) delays=$2; shift 2 ;;
        --slow) delays="$delays 5"; shift ;;
        --helpers) helpers=$2; shift 2 ;;
        --tree) tree=$2; shift 2 ;;
        --no-mounts) mounts=0; shift ;;
        --window) window_tree=$2; shift 2 ;;
        --window-runs) window_runs=$2; shift 2 ;;
        *) usage ;;
    esac
done
tree=${tree:-/tmp/buscador-latency-$files}
dump=$build/buscador-dump
[[ -x $dump ]] || { echo "$dump not built" >&2; exit 2; }

work=$(mktemp -d /tmp/buscador-latency.XXXXXX)
mnt=$work/mnt
mkdir "$mnt"
fs_pid=
unmount() {
    if [[ -n $fs_pid ]]; then
        fusermount3 -u "$mnt" 2>/dev/null || fusermount3 -uz "$mnt" 2>/dev/null || true
        wait "$fs_pid" 2>/dev/null || true
        fs_pid=
    fi
}
trap 'unmount; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Keeps Qt from complaining about a missing runtime folder on every run.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s.%N; }

# mount_at DELAY_MS: a fresh slowfs mount of the tree at $mnt.
mount_at() {
    "$work/slowfs" -f -o "source=$tree,delay_us=$(($1 * 1000)),plus=0,timeout=60,fsname=slowfs,ro" \
        "$mnt" 2>"$work/slowfs.log" &
    fs_pid=$!
    local deadline=$((SECONDS + 10))
    until mountpoint -q "$mnt"; do
        kill -0 "$fs_pid" 2>/dev/null || { echo "slowfs ended: $(cat "$work/slowfs.log")" >&2; exit 2; }
        [[ $SECONDS -lt $deadline ]] || { echo "slowfs did not mount" >&2; exit 2; }
        sleep 0.05
    done
}

# timed_on DELAY LABEL COMMAND...: one run on a fresh mount; appends
# "DELAY ROUND LABEL SECONDS" to the log and the command's output to
# $work/out.LABEL.
timed_on() {
    local delay=$1 label=$2
    shift 2
    mount_at "$delay"
    local start end
    start=$(now)
    "$@" >"$work/out.$label" 2>/dev/null
    end=$(now)
    unmount
    echo "$delay $round $label $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')" >>"$work/log"
}

mounted_table() {
    command -v fusermount3 >/dev/null || { echo "fusermount3 missing (apt-get install fuse3)" >&2; exit 2; }
    local -a fuse_flags
    read -ra fuse_flags < <(pkg-config fuse3 --cflags --libs)
    cc -O2 "$shared/slowfs/slowfs.c" "${fuse_flags[@]}" -o "$work/slowfs"
    # The generator makes a tree only in an empty folder; one made by an
    # earlier run is used again (every run's count is checked against it).
    if [ ! -d "$tree" ] || [ -z "$(ls -A "$tree")" ]; then
        python3 "$shared/make_tree.py" "$tree" --files "$files" >/dev/null
    fi
    local have_fd=0
    command -v fdfind >/dev/null && have_fd=1
    labels=(find)
    ((have_fd)) && labels+=(fdfind)
    labels+=(dump-auto)
    for h in $helpers; do labels+=("dump-$h"); done
    : >"$work/log"
    local expected
    expected=$(find "$tree" ! -type d | wc -l)
    for delay in $delays; do
        for ((round = 1; round <= runs; round++)); do
            timed_on "$delay" find find "$mnt" ! -type d -iname '*' -printf '%h/\t%f\t%s\n'
            ((have_fd)) && timed_on "$delay" fdfind fdfind -HI -t f -j8 -g '*' "$mnt"
            timed_on "$delay" dump-auto "$dump" "$mnt" '*.*'
            for h in $helpers; do timed_on "$delay" "dump-$h" "$dump" --helpers "$h" "$mnt" '*.*'; done
            for label in "${labels[@]}"; do
                local got
                case $label in
                    dump-*) got=$(sed -n 's/^count: //p' "$work/out.$label") ;;
                    *) got=$(wc -l <"$work/out.$label") ;;
                esac
                if [[ $got != "$expected" ]]; then
                    echo "!!! MISMATCH at $delay ms: $label found $got files, the tree has $expected !!!" >&2
                    exit 1
                fi
            done
        done
    done
    echo "## $tree ($expected files) through slowfs, fresh mount per run, $runs rounds, medians"
    echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
    echo
    echo "| delay | command | wall s | ratio to find |"
    echo "|---|---|---|---|"
    for delay in $delays; do
        for label in "${labels[@]}"; do
            local wall ratio shown
            wall=$(awk -v d="$delay" -v l="$label" '$1 == d && $3 == l { print $4 }' "$work/log" | median)
            ratio=$(awk -v d="$delay" -v l="$label" '
                $1 == d && $3 == "find" { f[$2] = $4 }
                $1 == d && $3 == l { t[$2] = $4 }
                END { for (r in t) if (f[r] > 0) printf "%.3f\n", t[r] / f[r] }' "$work/log" | median)
            case $label in
                find) shown="find" ;;
                fdfind) shown="fdfind -j8 (names only)" ;;
                dump-auto) shown="buscador-dump, automatic helpers" ;;
                dump-*) shown="buscador-dump --helpers ${label#dump-}" ;;
            esac
            printf '| %s ms | %s | %.2f | %.2f |\n' "$delay" "$shown" "$wall" "$ratio"
        done
    done
}

# One search in the real window (Xvfb, no window manager): seconds from the
# click on "Buscar" to the last 20 ms in which the program used the processor.
window_once() {
    (
        # shellcheck disable=SC2034 # the prefix of xsession.sh's messages
        tag=latency-table
        # shellcheck source=../tests/x11/xsession.sh
        source "$root/tests/x11/xsession.sh"
        xsession_start
        xsession_run "$window_tree" "$build/buscador"
        xsession_window
        xdotool mousemove 1000 700
        sleep 1
        pid=$app_pid
        # The watch forks nothing while the search runs.
        # shellcheck source=watch.sh
        source "$here/watch.sh"
        pause 0
        ticks_of "/proc/$pid/stat"
        last=$ticks
        # The window's own thread (the process's first).
        ticks_of "/proc/$pid/task/$pid/stat"
        ticks_before=$ticks
        # Where the window puts "Buscar".
        start=$EPOCHREALTIME
        xdotool mousemove --window "$window" 213 20 click 1 mousemove 1000 700
        busy_at=$start quiet=0
        while [[ $quiet -lt 50 ]]; do
            pause 0.02
            ticks_of "/proc/$pid/stat"
            if [[ $ticks -gt $last ]]; then busy_at=$EPOCHREALTIME quiet=0; else quiet=$((quiet + 1)); fi
            last=$ticks
        done
        app_alive
        ticks_of "/proc/$pid/task/$pid/stat"
        awk -v a="$start" -v b="$busy_at" -v t="$((ticks - ticks_before))" \
            -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f %.3f\n", b - a, t / hz }'
    )
}

window_table() {
    [[ -x $build/buscador ]] || { echo "$build/buscador not built" >&2; exit 2; }
    cc -O2 -o "$work/limit_walker" "$shared/limit_walker.c"
    : >"$work/wlog"
    # A round: the window, a whole buscador-dump, the floor walker (its
    # processor time, user + system).
    for ((round = 1; round <= window_runs; round++)); do
        local w start end
        w=$(window_once)
        start=$(now)
        "$dump" "$window_tree" '*.*' >/dev/null 2>&1
        end=$(now)
        /usr/bin/time -f '%U %S' -o "$work/floor" "$work/limit_walker" -a -p "$window_tree" '*.*' >/dev/null 2>&1
        echo "$w $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')" \
            "$(awk '{ printf "%.3f", $1 + $2 }' "$work/floor")" >>"$work/wlog"
    done
    col() { awk -v c="$1" '{ print $c }' "$work/wlog" | median; }
    echo "## the real window, \"Buscar\" to idle, $window_tree, $window_runs rounds, medians"
    echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
    echo
    echo "| window s | buscador-dump s | window/dump | window thread CPU s | floor CPU s | window thread/floor CPU |"
    echo "|---|---|---|---|---|---|"
    echo "| $(col 1) | $(col 3) | $(awk '$3 > 0 { printf "%.3f\n", $1 / $3 }' "$work/wlog" | median) |" \
        "$(col 2) | $(col 4) | $(awk '$4 > 0 { printf "%.3f\n", $2 / $4 }' "$work/wlog" | median) |"
}

((mounts)) && mounted_table
[[ -z $window_tree ]] || { ((mounts)) && echo; window_table; }
