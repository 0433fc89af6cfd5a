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

if [ -z "${BUSCADOR_OWN_MOUNTS:-}" ]; then
    if [ "$(id -u)" != 0 ] || [ ! -w /dev/fuse ] ||
        ! unshare -m --propagation private true 2>/dev/null; then
        echo "hungactions: skipped: needs root, /dev/fuse and unshare -m"
        exit 77
    fi
    BUSCADOR_OWN_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

tag=hungactions
# shellcheck source-path=SCRIPTDIR source=xsession.sh
. "$(dirname "$0")/xsession.sh"

fuse_pid=
stop_fuse() {
    # First: a program stuck in the share ends only once the share does.
    if [ -n "$fuse_pid" ]; then
        kill "$fuse_pid" 2>/dev/null
        wait "$fuse_pid" 2>/dev/null
        fuse_pid=
    fi
}
trap 'status=$?; set +e; stop_fuse; (exit $status); cleanup' EXIT

share="$work/nas"
mkdir -p "$work/export/carpeta" "$share"
printf 'nota\n' >"$work/export/carpeta/nota.txt"
printf 'otra\n' >"$work/export/carpeta/otra.txt"
"$test_fuse" "$work/export" "$share" --subtype=sshfs >"$work/fuse.ack" 2>"$work/fuse.log" &
fuse_pid=$!
mounted() { awk -v at="$share" '$5 == at && / - fuse.sshfs / { found = 1 } END { exit !found }' /proc/self/mountinfo; }
deadline=$((SECONDS + 10))
until mounted; do
    kill -0 "$fuse_pid" 2>/dev/null || fail "the test file system ended: $(cat "$work/fuse.log")"
    [ "$SECONDS" -lt "$deadline" ] || fail "the test file system did not mount"
    sleep 0.05
done

# The server acknowledges each signal with one byte ('h' for USR1, 'r' for
# USR2; 'w' for each request that begins to hang): how many of one kind so far.
acks_of() { tr -cd "$1" <"$work/fuse.ack" | wc -c; }
signal_fuse() { # signal_fuse SIGNAL ACK: waits for the server's acknowledgement
    local before
    before=$(acks_of "$2")
    kill "-$1" "$fuse_pid"
    # Not wait_for: the program may not be running yet. Sent again now and
    # then (taking it twice changes nothing); a failure says what the file
    # system was doing.
    local deadline=$((SECONDS + 30)) resend=$((SECONDS + 5))
    until [ "$(acks_of "$2")" -gt "$before" ]; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            fail "the test file system did not take $1 (state" \
                "$(awk '{ print $3 }' "/proc/$fuse_pid/stat" 2>/dev/null)," \
                "acknowledged \"$(cat "$work/fuse.ack")\", log: $(cat "$work/fuse.log"))"
        fi
        if [ "$SECONDS" -ge "$resend" ]; then
            kill "-$1" "$fuse_pid" 2>/dev/null || true
            resend=$((SECONDS + 5))
        fi
        sleep 0.05
    done
}
hang() { signal_fuse USR1 h; }
release() { signal_fuse USR2 r; }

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
