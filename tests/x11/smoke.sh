#!/usr/bin/env bash
# Starts the real program on a private X server (no window manager), checks
# its window's title and size, that docks can match it to its launcher
# (WM_CLASS against StartupWMClass) and that it shows its icon, and saves a
# screenshot of it.
#   smoke.sh PROGRAM SCREENSHOT.png LAUNCHER.desktop
set -euo pipefail

program=$1
screenshot=$2
launcher=$3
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

# WM_CLASS is "instance", "class"; docks match the class to StartupWMClass.
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\(.*\)", "\(.*\)"$/\2/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$launcher")
if [ -z "$wm_class" ] || [ "$wm_class" != "$startup_class" ]; then
    fail "WM_CLASS class '$wm_class' is not the launcher's StartupWMClass '$startup_class'"
fi
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[[ "$icons" == *"Icon (64 x 64)"* ]] || fail "the window shows no icon of its own (${icons:-none})"

# Let it paint, then take the picture.
sleep 1
import -window "$window" "$screenshot"
shot=$(identify -format '%wx%h' "$screenshot")
[ "$shot" = "700x382" ] || fail "screenshot is $shot"
app_alive
echo "smoke: window '$name' $size, class '$wm_class', icons ${icons% }, screenshot $screenshot"
