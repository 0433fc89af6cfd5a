# shellcheck shell=bash
# Sourced by the X11 scripts that need a network share which stops
# answering: in a mount namespace of their own (the script runs again inside
# one; without root, /dev/fuse or unshare it exits 77, skipped), the private
# X session of xsession.sh, and the tests' FUSE file system posing as an
# sshfs share of $work/export, mounted at $share. Set `tag` first.
#   hang, release   hold every request of the share / let them all go
#   stop_fuse       ends the file system (also on every way out)
# Files to be seen on the share go in $work/export, before or after.

if [ -z "${BUSCADOR_OWN_MOUNTS:-}" ]; then
    if [ "$(id -u)" != 0 ] || [ ! -w /dev/fuse ] ||
        ! unshare -m --propagation private true 2>/dev/null; then
        echo "$tag: skipped: needs root, /dev/fuse and unshare -m"
        exit 77
    fi
    BUSCADOR_OWN_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

# shellcheck source-path=SCRIPTDIR source=xsession.sh
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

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
mkdir -p "$work/export" "$share"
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
