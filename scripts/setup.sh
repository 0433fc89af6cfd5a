#!/usr/bin/env bash
# Installs what Buscador needs on Debian 12; only what is missing, so it is
# safe to run again.
#   scripts/setup.sh            building and running the program (scripts/run.sh)
#   scripts/setup.sh --package  that, and making the Debian package (scripts/package.sh)
#   scripts/setup.sh --tests    that, and everything the tests, the gates and the
#                               benchmark use (scripts/test.sh)
set -euo pipefail

program=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-qpa-plugins libqt6svg6 qt6-translations-l10n
    libglib2.0-dev
    adwaita-icon-theme hicolor-icon-theme shared-mime-info fonts-dejavu-core
)
package=(
    # dpkg-shlibdeps for the dependencies, file for telling programs apart
    dpkg-dev file
)
tests=(
    libgtest-dev
    locales xvfb xauth x11-utils xdotool imagemagick xclip
    # the window ping probe of the benchmark (Xlib)
    libx11-dev
    # a private session bus for the tests of "Abrir la carpeta contenedora"
    dbus-daemon
    # the tests' own FUSE file system: a network share that hangs or lies
    libfuse3-dev fuse3
    clang libclang-rt-14-dev
    # the gates before the build: formatting and the clang-tidy profile
    clang-format clang-tidy python3
    # the installed files and the Debian package's checks
    man-db desktop-file-utils appstream lintian
)

packages=("${program[@]}")
case "${1:-}" in
    "") ;;
    --package) packages+=("${package[@]}") ;;
    --tests) packages+=("${package[@]}" "${tests[@]}") ;;
    *)
        echo "usage: $0 [--package|--tests]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
