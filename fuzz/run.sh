#!/usr/bin/env bash
# Runs the fuzz targets built in BUILD_DIR, each for SECONDS, starting from the
# committed seeds; prints how many inputs each one tried.
#
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]     (targets: wildcard integer_text size_cell_text
#                                                  shown_text)
#
# Inputs found on the way are kept in BUILD_DIR/corpus/TARGET (so a later run
# goes on from them); a failing input is saved as BUILD_DIR/crashes/TARGET-*
# and the script stops with an error.
set -euo pipefail

if [ "$#" -lt 2 ]; then
    sed -n '2,10p' "$0" >&2
    exit 2
fi
build=$1
seconds=$2
shift 2
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(wildcard integer_text size_cell_text shown_text)
here=$(cd "$(dirname "$0")" && pwd)

# Room for a mask and a 255-byte name, while the reference stays quick.
max_len=512

for target in "${targets[@]}"; do
    work="$build/corpus/$target"
    mkdir -p "$work" "$build/crashes"
    extra=()
    [ -f "$here/$target.dict" ] && extra+=("-dict=$here/$target.dict")
    log="$build/$target.log"
    if ! "$build/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "${extra[@]}" \
        "$work" "$here/corpus/$target" >"$log" 2>&1; then
        cat "$log" >&2
        echo "fuzz_$target failed; the input is in $build/crashes/" >&2
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: $runs inputs in ${seconds} s, no failure"
done
