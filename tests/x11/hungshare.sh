#!/usr/bin/env bash
# The real program on a private X server while a network share has stopped
# answering (the tests' own FUSE file system, mounted as an sshfs share and
# hung): the window must show, answer its window manager's ping and close at
# once in each way a user meets the share:
#  - start-up in a folder that holds a link into the share;
#  - the share's folder on the command line;
#  - opening, in the folder list, a folder that holds such a link;
#  - picking the share in the drive picker.
# The program may stay behind, invisible, while a call of it waits in the
# share; it ends once the share answers again.
#   hungshare.sh PROGRAM WM_PING TEST_FUSE
# Needs root, /dev/fuse and a mount namespace of its own (nothing is mounted
# outside it); exits 77 (skipped) without them.
set -euo pipefail

program=$1
wm_ping=$2
test_fuse=$3

tag=hungshare
# shellcheck source-path=SCRIPTDIR source=hungfuse.sh
. "$(dirname "$0")/hungfuse.sh"
mkdir -p "$work/export/carpeta/sub" "$work/home/docs" "$work/home/fotos"
ln -s "$share/carpeta" "$work/home/nas"

# Round trips of _NET_WM_PING for three seconds (longer than the program's
# two before it says it waits): a frozen window answers none, a live one
# within milliseconds; a second is far beyond any live window.
answers_pings() {
    local out
    out=$("$wm_ping" "$window" 20 3)
    echo "hungshare: $1: $out"
    awk '{
        gsub(",", "");
        for (i = 1; i <= NF; i++) {
            if ($i == "pings:") n = $(i + 1)
            if ($i == "unanswered:") lost = $(i + 1)
            if ($i == "max") max = $(i + 1)
        }
    } END { exit !(n - lost >= 50 && max < 1000) }' <<<"$out" || fail "$1: the window froze"
}

list_region='145x200+8+33'
shot_list() {
    import -window "$window" -crop "$list_region" +repage "$1" 2>>"$work/import.log" ||
        fail "import failed: $(cat "$work/import.log")"
}
changed() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" != 0 ]; }

# Closes the window as a window manager's close button does: it must leave
# the screen at once, whatever still waits in the share; the process ends
# once the share answers.
closes_at_once() {
    "$wm_ping" "$window" --close
    local deadline=$((SECONDS + 5))
    while xdotool search --onlyvisible --name '^Buscador de archivos' >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$1: the window stayed on screen after closing"
        sleep 0.1
    done
    release
    deadline=$((SECONDS + 20))
    while kill -0 "$app_pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$1: the program did not end once the share answered"
        sleep 0.1
    done
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    echo "hungshare: $1: closed at once"
}

xsession_start
# A session bus of its own, as on a desktop (without one, the toolkit's
# failed attempts to reach it are all a sanitizer build reports at exit).
xsession_bus
xdotool mousemove 1000 700

# Start-up in a folder with a link into the share.
hang
xsession_run "$work/home" "$program"
xsession_window
answers_pings "start-up beside a link into the share"
closes_at_once "start-up beside a link into the share"

# The share's folder on the command line.
hang
xsession_run "$work/home" "$program" "$share/carpeta"
xsession_window
answers_pings "the share's folder on the command line"
closes_at_once "the share's folder on the command line"

# Opening, in the folder list, a folder with a link into the share: the list
# starts on the scratch folder, whose fourth entry (after "/", "tmp" and
# itself) is "home".
xsession_run "$work" "$program"
xsession_window
sleep 1
shot_list "$work/before.png"
hang
xdotool mousemove --window "$window" 60 91 click --repeat 2 --delay 120 1
xdotool mousemove 1000 700
answers_pings "opening a folder with a link into the share"
shot_list "$work/after.png"
changed "$work/before.png" "$work/after.png" || fail "the folder list did not open \"home\""
closes_at_once "opening a folder with a link into the share"

# Picking the share in the drive picker: its popup, then the share's entry
# by its first letters, as a user types them.
xsession_run "$work/home" "$program"
xsession_window
sleep 1
shot_list "$work/before.png"
hang
xdotool mousemove --window "$window" 80 17 click 1
sleep 0.5
xdotool type --delay 20 "$share"
xdotool key Return
xdotool mousemove 1000 700
answers_pings "picking the share in the drive picker"
shot_list "$work/after.png"
changed "$work/before.png" "$work/after.png" || fail "the folder list does not say it waits for the share"
closes_at_once "picking the share in the drive picker"
