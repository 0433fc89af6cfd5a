#!/usr/bin/env bash
# Builds the Debian package from this build and checks it: its dependencies
# (from dpkg-shlibdeps, plus what the program loads by name), a stripped
# program, no development tool, and lintian reporting no error.
#   package.sh BUILD_DIR
set -euo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "package: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/buscador_*.deb)
if [ "${#debs[@]}" != 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "no single package in $(ls "$work")"
fi
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
for want in 'libqt6widgets6 ' 'libqt6gui6 ' 'libqt6core6 ' 'libqt6dbus6 ' 'libglib2.0-0 ' 'qt6-qpa-plugins' \
    'shared-mime-info' 'adwaita-icon-theme | hicolor-icon-theme'; do
    [[ "$depends" == *"$want"* ]] || fail "Depends lacks '$want': $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for want in libqt6svg6 qt6-translations-l10n; do
    [[ "$recommends" == *"$want"* ]] || fail "Recommends lacks '$want': $recommends"
done
# Wayland sessions run the window through XWayland without Qt's Wayland
# plugin, which pulls Qt's QML onto every X11 desktop: only suggested.
[[ "$recommends" != *qt6-wayland* ]] || fail "Recommends holds qt6-wayland: $recommends"
[[ "$(dpkg-deb -f "$deb" Suggests)" == *qt6-wayland* ]] || fail "Suggests lacks qt6-wayland"
# No address we do not have: no homepage.
[ -z "$(dpkg-deb -f "$deb" Homepage)" ] || fail "a Homepage field: $(dpkg-deb -f "$deb" Homepage)"
# The contact is the one the project's commits carry, not a documentation
# domain's made-up address.
[[ "$(dpkg-deb -f "$deb" Maintainer)" != *@example.org* ]] ||
    fail "a made-up Maintainer address: $(dpkg-deb -f "$deb" Maintainer)"

# The file managers' "search here": plain files of root's, which Dolphin
# runs without asking (it asks for a service menu that is neither root's
# nor executable).
contents=$(dpkg-deb -c "$deb")
for file in kio/servicemenus/io.github.buscador.Buscador.desktop \
    nemo/actions/io.github.buscador.Buscador.nemo_action \
    nemo/actions/io.github.buscador.Buscador.here.nemo_action \
    file-manager/actions/io.github.buscador.Buscador.desktop; do
    grep -qE "^-rw-r--r-- root/root .* \./usr/share/$file\$" <<<"$contents" ||
        fail "the package lacks /usr/share/$file as a 0644 file of root's:
$(grep -F "$file" <<<"$contents" || true)"
done

dpkg-deb -x "$deb" "$work/root"
[ -x "$work/root/usr/bin/buscador" ] || fail "no /usr/bin/buscador"
[ -z "$(find "$work/root" -name 'buscador-dump*')" ] || fail "the development tool is in the package"
if readelf -S "$work/root/usr/bin/buscador" | grep -qE '\.symtab|\.debug_'; then
    fail "/usr/bin/buscador is not stripped"
fi

# Lintian warns that it runs as root (CI does); that is no finding.
lintian --fail-on error --display-level '>=warning' "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian reports errors:
$(cat "$work/lintian.log")"
grep -v 'running with root privileges' "$work/lintian.log" || true
echo "package: $(basename "$deb") $(stat -c %s "$deb") bytes, lintian without errors"
