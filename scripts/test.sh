#!/usr/bin/env bash
# Installs what is missing, passes the formatting and clang-tidy gates,
# builds Buscador and runs every test: once in a plain build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer, once with
# ThreadSanitizer; then runs each fuzz target for a few seconds.
#
# The quick verdict comes first: after the gates and the plain build, the
# engine, platform and layer tests run before anything else (a few minutes
# in all); then the window's tests, the sanitizer builds and the fuzzers.
#
#   scripts/test.sh          everything
#   scripts/test.sh --fast   the gates, the plain build and the quick tier only
set -euo pipefail
cd "$(dirname "$0")/.."
fast=false
case ${1:-} in
--fast) fast=true ;;
"") ;;
*)
    sed -n '2,13p' "$0" >&2
    exit 2
    ;;
esac
scripts/setup.sh --tests

# Before any build: unformatted code or a clang-tidy finding stops the run.
scripts/lint.sh

jobs=$(nproc)

# The locales the number-format tests switch to, installed system-wide when
# we may (the tests fall back to a private copy otherwise).
if [ "$(id -u)" -eq 0 ]; then
    for loc in es_ES en_US fr_FR; do
        locale -a 2>/dev/null | grep -qix "$loc.utf8" || localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
    done
fi

# The tests on, also in a build folder that scripts/run.sh made without them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build
# The quick tier: the layers that need no window.
quick='engine|platform|layers'
(cd build && ctest --output-on-failure -j "$jobs" -L "$quick")
if $fast; then
    echo "The quick tier passed (scripts/test.sh without --fast runs the rest)."
    exit 0
fi
(cd build && ctest --output-on-failure -j "$jobs" -LE "$quick")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUSCADOR_SANITIZE=ON
cmake --build build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs")

# ThreadSanitizer. A report makes the process exit with 66 (at its end, also
# after a passing test), which ctest counts as a failure; the X11 tests fail
# on a report in the program's log. tests/tsan.supp covers only what happens
# inside Qt and GLib, which are built without it.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUSCADOR_TSAN=ON
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:exitcode=66"
# This ThreadSanitizer cannot map its shadow memory when the kernel
# randomises addresses with more than 28 bits; run it without randomisation.
tsan=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
    tsan=(setarch "$(uname -m)" -R)
fi
"${tsan[@]}" cmake --build build-tsan
(cd build-tsan && "${tsan[@]}" ctest --output-on-failure -j "$jobs")

# Fuzzing: each target briefly, from the committed seeds (the README says
# how to run them longer).
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz
fuzz/run.sh build-fuzz 10
