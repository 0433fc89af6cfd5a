#!/usr/bin/env bash
# The real program on a private X server, acting on rows found on a network
# share (the tests' own FUSE file system, mounted as an sshfs share) whose
# server then stops answering: "Abrir" (a double-click) and "Borrar…" with
# "Sí" must leave the window answering its window manager's ping, the window
# must say after a while that it waits, and it must close at once. The
# program may stay behind, invisible, while a call of it waits in the share;
# it ends once the share answers again.
#   hungactions.sh PROGRAM WM_PING TEST_FUSE [WAITING.png]
# Needs root, /dev/fuse and a mount namespace of its own (nothing is mounted
# outside it); exits 77 (skipped) without them.
set -euo pipefail

program=$1
wm_ping=$2
test_fuse=$3
waiting_screenshot=${4:-}

tag=hungactions
# shellcheck source-path=SCRIPTDIR source=hungfuse.sh
. "$(dirname "$0")/hungfuse.sh"
mkdir -p "$work/export/carpeta"
printf 'nota\n' >"$work/export/carpeta/nota.txt"
printf 'otra\n' >"$work/export/carpeta/otra.txt"

# A private desktop whose one program, the default for plain text, logs
# what it was started with: none of the system's programs.
opened="$work/opened"
printf '#!/bin/sh\nprintf "%%s\\0" "$@" > "%s"\n' "$opened" >"$work/opener"
chmod 755 "$work/opener"
mkdir -p "$work/data/applications" "$work/config" "$work/system"
printf '[Desktop Entry]\nType=Application\nName=Registro\nExec=%s %%f\nMimeType=text/plain;\nNoDisplay=true\n' \
    "$work/opener" >"$work/data/applications/registro.desktop"
printf '[Default Applications]\ntext/plain=registro.desktop\n' >"$work/config/mimeapps.list"
ln -s /usr/share/mime "$work/system/mime"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_DIRS="$work/system" XDG_CONFIG_DIRS="$work/config"

# Round trips of _NET_WM_PING for three seconds (longer than the program's
# two before it says it waits): a frozen window answers none, a live one
# within milliseconds; a second is far beyond any live window.
answers_pings() {
    local out
    out=$("$wm_ping" "$window" 20 3)
    echo "hungactions: $1: $out"
    awk '{
        gsub(",", "");
        for (i = 1; i <= NF; i++) {
            if ($i == "pings:") n = $(i + 1)
            if ($i == "unanswered:") lost = $(i + 1)
            if ($i == "max") max = $(i + 1)
        }
    } END { exit !(n - lost >= 50 && max < 1000) }' <<<"$out" || fail "$1: the window froze"
}

shot() {
    import -window "$window" "$1" 2>>"$work/import.log" || fail "import failed: $(cat "$work/import.log")"
}
# Fraction of the pixels of a region that differ between two screenshots.
difference() {
    convert "$1" "$2" -crop "$3" +repage -compose difference -composite \
        -colorspace Gray -threshold 10% -format '%[fx:mean]' info:
}
# The first two rows' size cells, and the foot of the list, where the
# window says that it waits.
rows_region='84x32+560+56'
foot_region='500x20+184+293'
first_row='260 63'

xsession_start
xsession_bus
xdotool mousemove 1000 700
xsession_run "$work" "$program" "$share/carpeta"
xsession_window
sleep 1
shot "$work/empty.png"
xdotool mousemove --window "$window" 213 20 click 1
xdotool mousemove 1000 700
found_rows() {
    shot "$work/found.png"
    awk -v f="$(difference "$work/empty.png" "$work/found.png" "$rows_region")" 'BEGIN { exit !(f > 0.02) }'
}
wait_for 20 "the search showed no rows" found_rows
sleep 0.5
shot "$work/before.png"

hang
# "Abrir" on the first row: the file is looked at off the window's thread.
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $first_row click --repeat 2 --delay 80 1
xdotool mousemove 1000 700
answers_pings '"Abrir" on a row of the hung share'
shot "$work/waiting.png"
awk -v f="$(difference "$work/before.png" "$work/waiting.png" "$foot_region")" 'BEGIN { exit !(f > 0.05) }' ||
    fail "the window does not say that it waits for the share"
[ -z "$waiting_screenshot" ] || cp "$work/waiting.png" "$waiting_screenshot"

# "Borrar…" on the same row: the question, "Sí", and the deletion waits.
xdotool key Delete
question_up() { xdotool search --onlyvisible --name '^Borrar$' >/dev/null 2>&1; }
wait_for 20 "Delete put up no question" question_up
xdotool key Return
question_gone() { ! question_up; }
wait_for 20 "the question stayed up" question_gone
answers_pings '"Borrar…" and "Sí" on a row of the hung share'
[ ! -e "$opened" ] || fail "a program was started while the share hung"

# Closed as a window manager's close button does: off the screen at once;
# the process ends once the share answers.
"$wm_ping" "$window" --close
deadline=$((SECONDS + 5))
while xdotool search --onlyvisible --name '^Buscador de archivos' >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the window stayed on screen after closing"
    sleep 0.1
done
echo "hungactions: closed at once"
release
deadline=$((SECONDS + 20))
while kill -0 "$app_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the program did not end once the share answered"
    sleep 0.1
done
wait "$app_pid" 2>/dev/null || true
app_pid=
echo "hungactions: the program ended once the share answered"
