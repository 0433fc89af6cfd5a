#!/usr/bin/env bash
# Starts the real program on a private X server (no window manager), checks
# its window's title and size, and saves a screenshot of it.
#   smoke.sh PROGRAM SCREENSHOT.png
set -euo pipefail

program=$1
screenshot=$2
title='Buscador de archivos. (ByQuirt)'

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    set +e
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "smoke: $*" >&2
    exit 1
}

# A small folder to start in, so the folder list shows the same thing anywhere.
start="$work/Documentos"
mkdir -p "$start/Fotos" "$start/Música" "$start/Proyectos" "$start/.oculta"

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

(cd "$start" && exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Buscador de archivos' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$work/app.log")"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled '$title'"

name=$(xdotool getwindowname "$window")
[ "$name" = "$title" ] || fail "window title is '$name'"
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "700x382" ] || fail "client area is $size, not 700x382"

# Let it paint, then take the picture.
sleep 1
import -window "$window" "$screenshot"
shot=$(identify -format '%wx%h' "$screenshot")
[ "$shot" = "700x382" ] || fail "screenshot is $shot"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$work/app.log")"
echo "smoke: window '$name' $size, screenshot $screenshot"
