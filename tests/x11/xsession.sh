# shellcheck shell=bash
# Sourced by the scripts in this folder: a private X server (no window
# manager), the real program started from a folder on it, and a cleanup that
# ends both and removes the scratch folder on every way out.
#
# Before sourcing, set `tag` (the prefix of error messages). After sourcing:
#   $work                      scratch folder, removed on exit
#   xsession_start             starts Xvfb; exports DISPLAY and XDG_RUNTIME_DIR
#   xsession_bus               starts a private session bus on which nothing
#                              can be started on demand; exports its address
#   xsession_run FOLDER PROG [ARG...]
#                              starts PROG with FOLDER as its working folder
#   xsession_window            waits for the window; sets $window
#   app_alive                  fails unless the program is still running (or
#                              was not started yet)
#   wait_for SECS MESSAGE CMD.. runs CMD until it succeeds; fails with MESSAGE
#                              after SECS seconds or when the program ends
#   fail MESSAGE               prints "$tag: MESSAGE" and exits 1

work=$(mktemp -d)
xvfb_pid=
bus_pid=
app_pid=
window=
# A program built with a sanitizer writes its reports to its log and may run
# on (or be ended here by a signal, before its exit status could tell): any
# report fails the test.
sanitizer_reported() {
    [ -f "$work/app.log" ] &&
        grep -Eq '^(WARNING: ThreadSanitizer|==[0-9]+==ERROR: (Address|Leak)Sanitizer)|: runtime error: ' \
            "$work/app.log"
}
cleanup() {
    local status=$?
    set +e
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null
    if sanitizer_reported; then
        echo "${tag:-x11}: the program's sanitizer reported:" >&2
        cat "$work/app.log" >&2
        status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
# Interrupted: leave through the exit path above.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
fail() {
    echo "${tag:-x11}: $*" >&2
    exit 1
}

xsession_start() {
    # Xvfb picks a free display and writes its number to fd 3. -noreset: by
    # default the server resets whenever its last client leaves (each
    # xdotool or import call), and a program connecting during that reset
    # fails with "could not connect to display" (seen under load).
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    local deadline=$((SECONDS + 20))
    # The number is whole once its line ends; the server is ours and up once
    # it is still running and its socket is there.
    local number=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
        if [ -z "$number" ] && [ -s "$work/display" ] && [ -z "$(tail -c1 "$work/display")" ]; then
            number=$(head -n1 "$work/display")
        fi
        [ -n "$number" ] && [ -S "/tmp/.X11-unix/X$number" ] && break
        sleep 0.1
    done
    # A server that listens only on an abstract socket is taken as it is.
    [ -n "$number" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=":$number"
    export DISPLAY
    unset QT_QPA_PLATFORM
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

xsession_bus() {
    cat >"$work/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    local out
    out=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1) ||
        fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
    bus_pid=$(sed -n 2p <<<"$out")
    export DBUS_SESSION_BUS_ADDRESS
}

xsession_run() {
    local program=$2
    case "$program" in */*) program=$(realpath "$program") ;; esac
    (cd "$1" && exec "$program" "${@:3}") >"$work/app.log" 2>&1 &
    app_pid=$!
}

app_alive() {
    # Before the program starts (a wait for the test file system's answer)
    # there is nothing to check.
    [ -z "$app_pid" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$work/app.log") (X server log: $(cat "$work/xvfb.log"))"
}

xsession_window() {
    local deadline=$((SECONDS + 20))
    window=
    while [ "$SECONDS" -lt "$deadline" ]; do
        window=$(xdotool search --onlyvisible --name '^Buscador de archivos' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && return 0
        app_alive
        sleep 0.1
    done
    fail "no window titled 'Buscador de archivos...' within 20 s"
}

wait_for() {
    local deadline=$((SECONDS + $1)) message=$2
    shift 2
    until "$@"; do
        app_alive
        [ "$SECONDS" -lt "$deadline" ] || fail "$message"
        sleep 0.1
    done
}
