#!/usr/bin/env bash
# Refreshes docs/screenshot.png from the real program on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
mkdir -p docs
bash tests/x11/smoke.sh "$PWD/build/buscador" "$PWD/docs/screenshot.png"
