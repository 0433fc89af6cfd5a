#!/usr/bin/env bash
# Starts the real program on a private X server (no window manager), checks
# its window's title and size, and saves a screenshot of it.
#   smoke.sh PROGRAM SCREENSHOT.png
set -euo pipefail

program=$1
screenshot=$2
title='Buscador de archivos. (ByQuirt)'

tag=smoke
# shellcheck source-path=SCRIPTDIR source=xsession.sh
. "$(dirname "$0")/xsession.sh"

# A small folder to start in, so the folder list shows the same thing anywhere.
start="$work/Documentos"
mkdir -p "$start/Fotos" "$start/Música" "$start/Proyectos" "$start/.oculta"

xsession_start
xsession_run "$start" "$program"
xsession_window

name=$(xdotool getwindowname "$window")
[ "$name" = "$title" ] || fail "window title is '$name'"
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "700x382" ] || fail "client area is $size, not 700x382"

# Let it paint, then take the picture.
sleep 1
import -window "$window" "$screenshot"
shot=$(identify -format '%wx%h' "$screenshot")
[ "$shot" = "700x382" ] || fail "screenshot is $shot"
app_alive
echo "smoke: window '$name' $size, screenshot $screenshot"
