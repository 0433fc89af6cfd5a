#!/usr/bin/env bash
# The gates a change passes before anything is built:
#  1. every C++ file under src/, tests/, fuzz/ and bench/ is formatted as
#     .clang-format says (clang-format 14, as Debian 12 has it);
#  2. the clang-tidy profile of .clang-tidy finds nothing in the program, the
#     tools, the tests and the fuzz targets (our own headers included).
# Only CMake's configure steps run: compile_commands.json is all clang-tidy
# needs. Prints how long each gate took.
#
#   scripts/lint.sh [format|tidy]...      (both when none is named)
#
# TIDY_ONLY=REGEX narrows clang-tidy to the sources whose path matches it,
# for a quick look at the files in hand.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
gates=("$@")
[ "${#gates[@]}" -gt 0 ] || gates=(format tidy)

clang_format=${CLANG_FORMAT:-clang-format}
clang_tidy=${CLANG_TIDY:-clang-tidy}
# Where the plain build and the fuzz build keep their compile commands; the
# test run builds in the same folders afterwards.
plain_build=${LINT_BUILD:-build}
fuzz_build=${LINT_FUZZ_BUILD:-build-fuzz}

format_gate() {
    local files=()
    mapfile -d '' -t files < <(find src tests fuzz bench -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -print0 | sort -z)
    echo "clang-format: ${#files[@]} files ($("$clang_format" --version))"
    "$clang_format" --dry-run -Werror "${files[@]}"
}

# The source files of BUILD's compile commands that match REGEX, each once,
# NUL-terminated.
sources_of() {
    python3 - "$1/compile_commands.json" "$2" "${TIDY_ONLY:-}" <<'EOF2'
import json, re, sys
wanted = re.compile(sys.argv[2])
only = re.compile(sys.argv[3])
files = sorted({e["file"] for e in json.load(open(sys.argv[1]))
                if wanted.search(e["file"]) and only.search(e["file"])})
sys.stdout.write("".join(f + "\0" for f in files))
EOF2
}

# Runs clang-tidy on every source of BUILD matching REGEX, JOBS at a time;
# prints the findings of the files that have some, and fails when any has.
tidy_sources() {
    local build=$1 regex=$2 headers="^$root/(src|tests|fuzz|bench)/"
    sources_of "$build" "$regex" | xargs -0 -r -n 1 -P "$jobs" bash -c '
        out=$("$0" -p "$1" --quiet --header-filter="$2" "$3" 2>&1) && exit 0
        printf "%s\n" "$out" | grep -vE "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$"
        exit 1' "$clang_tidy" "$build" "$headers"
}

tidy_gate() {
    cmake -S . -B "$plain_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
    cmake -S fuzz -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
    echo "clang-tidy: $("$clang_tidy" --version | sed -n 's/.*LLVM version //p'), $jobs jobs"
    # The checkout's own sources, not what moc and rcc generate.
    local failed=0
    tidy_sources "$plain_build" "^$root/(src|tests|bench)/.*\.cpp$" || failed=1
    tidy_sources "$fuzz_build" "^$root/fuzz/.*\.cpp$" || failed=1
    return "$failed"
}

for gate in "${gates[@]}"; do
    start=$SECONDS
    case $gate in
    format) format_gate ;;
    tidy) tidy_gate ;;
    *)
        sed -n '2,13p' "$0" >&2
        exit 2
        ;;
    esac
    echo "$gate gate passed in $((SECONDS - start)) s"
done
