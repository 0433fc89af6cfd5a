#!/usr/bin/env bash
# Installs what is missing, builds Buscador and starts it. Only the program
# is built: the tests, the tools and the benchmarks are scripts/test.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# A new build folder is made without the tests, which need packages the
# program does not; one that scripts/test.sh made keeps them.
testing=()
[ -f build/CMakeCache.txt ] || testing=(-DBUILD_TESTING=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing[@]}"
cmake --build build --target buscador
exec build/buscador "$@"
