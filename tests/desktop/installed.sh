#!/usr/bin/env bash
# Installs the build into a scratch folder as a package does (prefix /usr)
# and checks what a desktop finds there: exactly the expected files, a
# launcher and metainfo that pass their validators and name the same id as
# the icons, and a man page that renders without warnings.
#   installed.sh BUILD_DIR
set -euo pipefail

build=$1
id=io.github.buscador.Buscador
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "installed: $*" >&2
    exit 1
}

DESTDIR="$work" cmake --install "$build" --prefix /usr >"$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"
root="$work/usr"

# The development tool stays out: only the program goes to bin/.
expected="bin/buscador
share/applications/$id.desktop
share/doc/buscador/LICENSE
share/doc/buscador/changelog.gz
share/doc/buscador/copyright
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/buscador.1.gz
share/metainfo/$id.metainfo.xml"
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
[ -x "$root/bin/buscador" ] || fail "bin/buscador is not executable"

launcher="$root/share/applications/$id.desktop"
out=$(desktop-file-validate "$launcher" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
for line in "Exec=buscador %f" "Icon=$id" "MimeType=inode/directory;" \
    "Categories=Utility;Core;FileTools;" "StartupWMClass=buscador" "Terminal=false"; do
    grep -qxF "$line" "$launcher" || fail "the launcher lacks '$line'"
done
for key in Name Comment Keywords; do
    grep -q "^$key=" "$launcher" || fail "the launcher has no $key"
done

metainfo="$root/share/metainfo/$id.metainfo.xml"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
grep -qF "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not name the launcher"

file -b "$root/share/icons/hicolor/48x48/apps/$id.png" | grep -q '^PNG image data, 48 x 48,' ||
    fail "the 48 px icon is $(file -b "$root/share/icons/hicolor/48x48/apps/$id.png")"
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"

# Warnings from the man page's markup, as lintian looks for them.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/share/man/man1/buscador.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
gzip -t "$root/share/man/man1/buscador.1.gz" "$root/share/doc/buscador/changelog.gz" ||
    fail "a compressed file is damaged"

echo "installed: $(echo "$actual" | wc -l) files, launcher and metainfo valid"
