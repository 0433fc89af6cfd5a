# shellcheck shell=bash
# A watch over a running program that forks nothing: a process started
# every few milliseconds would take a good part of a core, on a small
# machine, from the very threads being timed. Sourced by the benchmarks.

# ticks_of STAT_FILE: sets `ticks` to the user + system clock ticks in a
# /proc .../stat file, read by the shell itself.
ticks_of() {
    local stat fields
    read -r stat <"$1"
    read -ra fields <<<"${stat##*) }"
    # shellcheck disable=SC2034 # read by the caller
    ticks=$((fields[11] + fields[12]))
}

# pause SECONDS: waits without starting a process (a read that times out
# on a pipe nobody writes to, opened once).
pause() {
    [[ -n ${pause_fd:-} ]] || exec {pause_fd}<> <(:)
    read -rt "$1" -u "$pause_fd" || true
}
