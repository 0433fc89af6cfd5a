#!/usr/bin/env bash
# Refreshes docs/screenshot.png and docs/context-menu.png from the real
# program on a virtual X server: the window after one whole search through a
# folder of documents, and the menu of a found file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target buscador
mkdir -p docs
bash tests/x11/endtoend.sh "$PWD/build/buscador" "$PWD/docs/screenshot.png" \
    "$PWD/docs/context-menu.png"
