#!/usr/bin/env bash
# How the window starts in a folder of many subfolders: the real program
# under Xvfb (no window manager) is started in FOLDER; prints the seconds
# until its window is on screen, then the round trips of _NET_WM_PING sent
# every 20 ms for the next three seconds, while the folder list is filled.
#
#   bench/folder_list_figures.sh [--make N] FOLDER
#
# --make N first fills FOLDER (which must not exist) with N empty
# subfolders. Builds nothing: takes the programs from $BUSCADOR_BUILD
# (default build/). Prints figures; fails only when a tool is missing or the
# window does not come.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUSCADOR_BUILD:-$root/build}
make=0
if [[ ${1:-} == --make ]]; then
    make=$2
    shift 2
fi
[[ $# -eq 1 ]] || { echo "usage: $0 [--make N] FOLDER" >&2; exit 2; }
folder=$1
for tool in buscador buscador-wm-ping; do
    [[ -x $build/$tool ]] || { echo "$build/$tool not built" >&2; exit 2; }
done
if [[ $make -gt 0 ]]; then
    mkdir "$folder"
    (cd "$folder" && seq -f 'carpeta-%06g' 1 "$make" | xargs mkdir)
fi
[[ -d $folder ]] || { echo "no folder at $folder" >&2; exit 2; }

tag="folder list figures"
# shellcheck source-path=SCRIPTDIR source=../tests/x11/xsession.sh
source "$root/tests/x11/xsession.sh"
xsession_start
start=$(date +%s.%N)
xsession_run "$folder" "$build/buscador"
xsession_window
shown=$(date +%s.%N)
echo "$(find "$folder" -mindepth 1 -maxdepth 1 -type d | wc -l) subfolders:" \
    "window on screen after $(awk -v a="$start" -v b="$shown" 'BEGIN { printf "%.2f", b - a }') s"
"$build/buscador-wm-ping" "$window" 20 3
