#!/usr/bin/env bash
# Speed and memory of one whole search compared with find(1).
#
#   bench/run_bench.sh [--files N] [--runs R] [--tree DIR] [--window]
#
# --window adds the window's own figures on the same tree (window_figures.sh:
# ping round trips per view under Xvfb, peak memory per row per view, sort
# time per column).
#
# Builds nothing: the dump tool comes from $BUSCADOR_DUMP, else build/ or
# build-lead/ under the repository root.  Prints figures, never fails on them;
# exits 1 only when the search and find disagree on the number of files.
set -euo pipefail

files=200000
runs=7
tree=
window=0
while [[ $# -gt 0 ]]; do
    case $1 in
        --files) files=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --tree) tree=$2; shift 2 ;;
        --window) window=1; shift ;;
        *) echo "usage: $0 [--files N] [--runs R] [--tree DIR] [--window]" >&2; exit 2 ;;
    esac
done
tree=${tree:-/tmp/buscador-bench-$files}

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
dump=${BUSCADOR_DUMP:-}
if [[ -z $dump ]]; then
    for d in build build-lead; do
        if [[ -x $root/$d/buscador-dump ]]; then dump=$root/$d/buscador-dump; break; fi
    done
fi
[[ -n $dump && -x $dump ]] || { echo "buscador-dump not found; build it or set BUSCADOR_DUMP" >&2; exit 2; }

work=$(mktemp -d /tmp/buscador-bench-run.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Keeps Qt from complaining about a missing runtime folder on every run.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}

python3 "$here/make_bench_tree.py" "$tree" --files "$files"

dump_cmd=("$dump" "$tree" '*.*')
find_cmd=(find "$tree" ! -type d -iname '*' -printf '%h/\t%f\t%s\n')
timed() {  # timed LABEL COMMAND...: appends "LABEL seconds peakKB" to the log
    local label=$1; shift
    /usr/bin/time -f '%e %M' -o "$work/t" "$@" > /dev/null
    echo "$label $(cat "$work/t")" >> "$work/log"
}

echo "dump: $dump"
echo "tree: $tree"

# Warm-up, which also checks that both walks see the same files.
rows=$("${dump_cmd[@]}" | sed -n 's/^count: //p')
lines=$("${find_cmd[@]}" | wc -l)
if [[ $rows != "$lines" ]]; then
    echo "!!! MISMATCH: buscador-dump counted $rows rows, find printed $lines lines !!!" >&2
    exit 1
fi
name_bytes=$(find "$tree" ! -type d -printf '%f' | wc -c)
echo "rows: $rows (same as find), file names: $name_bytes bytes"

mkdir "$work/empty"
/usr/bin/time -f '%M' -o "$work/base" "$dump" "$work/empty" '*.*' > /dev/null
: > "$work/log"
for ((i = 1; i <= runs; i++)); do
    timed dump "${dump_cmd[@]}"
    timed find "${find_cmd[@]}"
done

python3 - "$work/log" "$(cat "$work/base")" "$rows" "$name_bytes" <<'EOF'
import statistics as st, sys
log, base_kb, rows, name_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
runs = {"dump": [], "find": []}
for line in open(log):
    label, secs, kb = line.split()
    runs[label].append((float(secs), int(kb)))
for label, rs in runs.items():
    print(f"{label:5} wall s: " + " ".join(f"{s:.2f}" for s, _ in rs)
          + f"   median {st.median(s for s, _ in rs):.2f} s,"
          + f" peak RSS median {st.median(k for _, k in rs) / 1024:.1f} MiB")
ratios = [d[0] / f[0] for d, f in zip(runs["dump"], runs["find"])]
print(f"dump/find per pair: " + " ".join(f"{r:.2f}" for r in ratios))
print(f"median ratio dump/find: {st.median(ratios):.2f}   (target <= 1.5)")
peak_kb = st.median(k for _, k in runs["dump"])
per_row = (peak_kb - base_kb) * 1024 / rows
names = name_bytes / rows
print(f"memory: baseline {base_kb / 1024:.1f} MiB, full {peak_kb / 1024:.1f} MiB")
print(f"bytes per row: {per_row:.0f}; minus {names:.1f} bytes of name: "
      f"{per_row - names:.0f}   (target <= 250)")
EOF

# The window's figures, in a section of their own.
window_section() {
    echo
    BUSCADOR_BUILD=$(dirname "$dump") "$here/window_figures.sh" --tree "$tree" --runs "$runs"
}
if [[ $window == 1 ]]; then window_section; fi
