#!/usr/bin/env bash
# The toolkit's options on the real program's command line, on a private X
# server: before "--" the toolkit takes them (-reverse mirrors the window);
# after it they are folder names like any other, and the window is drawn as
# with any other folder.
#   toolkit-options.sh PROGRAM
set -euo pipefail

program=$1

tag=toolkit-options
# shellcheck source-path=SCRIPTDIR source=xsession.sh
. "$(dirname "$0")/xsession.sh"

start="$work/inicio"
mkdir -p "$start/-reverse"

# Starts the program with ARGS, waits for its window, saves the result
# list's column headers as painted to $work/NAME.png and ends the program.
headers() {
    local name=$1
    shift
    xsession_run "$start" "$program" "$@"
    xsession_window
    sleep 1
    import -window "$window" "$work/shot.png"
    app_alive
    # ListView1 is at 176,39 and 516 wide; its headers are the first line.
    convert "$work/shot.png" -crop 512x16+178+41 +repage "$work/$name.png"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
}

# Pixels that differ between two of the saved pictures.
differing() {
    compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true
}

xsession_start

headers plain ./-reverse
headers mirrored -reverse ./-reverse
headers after -- -reverse
grep -q 'no se puede abrir' "$work/app.log" &&
    fail "the folder \"-reverse\" was not opened: $(cat "$work/app.log")"

[ "$(differing plain mirrored)" != 0 ] || fail "-reverse before \"--\" did not mirror the window"
[ "$(differing plain after)" = 0 ] || fail "\"-- -reverse\" mirrored the window"
echo "toolkit-options: -reverse mirrors the headers; after \"--\" it is the folder opened"
