#!/usr/bin/env bash
# Installs the build into a scratch folder as a package does (prefix /usr)
# and checks what a desktop finds there: exactly the expected files, a
# launcher and metainfo that pass their validators and name the same id as
# the icons, a launcher that never makes Buscador the folder opener, the
# file managers' "search here" files, and a man page that renders without
# warnings.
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
share/file-manager/actions/$id.desktop
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/kio/servicemenus/$id.desktop
share/man/man1/buscador.1.gz
share/metainfo/$id.metainfo.xml
share/nemo/actions/$id.here.nemo_action
share/nemo/actions/$id.nemo_action"
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
[ -x "$root/bin/buscador" ] || fail "bin/buscador is not executable"

launcher="$root/share/applications/$id.desktop"
out=$(desktop-file-validate "$launcher" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
for line in "Exec=buscador %f" "Icon=$id" \
    "Categories=Utility;Core;FileTools;" "StartupWMClass=buscador" "Terminal=false"; do
    grep -qxF "$line" "$launcher" || fail "the launcher lacks '$line'"
done
for key in Name Comment Keywords; do
    grep -q "^$key=" "$launcher" || fail "the launcher has no $key"
done
# A finder opens no type of file or folder: a MimeType line would make it a
# candidate opener, and the default one for folders wherever no file manager
# has said otherwise.
if grep -q '^MimeType' "$launcher"; then
    fail "the launcher claims a type: $(grep '^MimeType' "$launcher")"
fi

# What GIO makes of it on a desktop with no other program and no preference
# set: the program on PATH (GIO hides launchers whose program is missing),
# only the installed files in XDG_DATA_DIRS, an empty configuration.
update-desktop-database "$root/share/applications"
mkdir -p "$work/home/config" "$work/home/data" "$work/home/cache" "$work/config-dirs"
folder_opener=$(env -i PATH="$root/bin:/usr/bin:/bin" HOME="$work/home" LC_ALL=C.UTF-8 \
    XDG_DATA_DIRS="$root/share" XDG_DATA_HOME="$work/home/data" \
    XDG_CONFIG_HOME="$work/home/config" XDG_CONFIG_DIRS="$work/config-dirs" \
    XDG_CACHE_HOME="$work/home/cache" gio mime inode/directory 2>&1) ||
    fail "gio mime inode/directory: $folder_opener"
[[ "$folder_opener" != *"$id"* ]] || fail "GIO opens folders with Buscador:
$folder_opener"

# "Buscar archivos aquí" in the file managers. Each starts the program with
# the folder as its one argument through the format's own field code, which
# the file manager quotes itself: no shell, no quotes of ours.
servicemenu="$root/share/kio/servicemenus/$id.desktop"
nemo_folder="$root/share/nemo/actions/$id.nemo_action"
nemo_here="$root/share/nemo/actions/$id.here.nemo_action"
fm_action="$root/share/file-manager/actions/$id.desktop"
while IFS='|' read -r file line; do
    grep -qxF "$line" "$file" || fail "$(basename "$file") lacks '$line'"
done <<LINES
$servicemenu|Type=Service
$servicemenu|MimeType=inode/directory;
$servicemenu|X-KDE-ServiceTypes=KonqPopupMenu/Plugin
$servicemenu|X-KDE-Protocols=file
$servicemenu|X-KDE-RequiredNumberOfUrls=1
$servicemenu|Actions=buscarAqui;
$servicemenu|[Desktop Action buscarAqui]
$servicemenu|Name=Buscar archivos aquí
$servicemenu|Exec=buscador %f
$nemo_folder|Selection=s
$nemo_folder|Extensions=dir;
$nemo_folder|EscapeSpaces=true
$nemo_folder|Exec=buscador %F
$nemo_here|Selection=none
$nemo_here|Extensions=any;
$nemo_here|EscapeSpaces=true
$nemo_here|Exec=buscador %P
$fm_action|Type=Action
$fm_action|Name=Buscar archivos aquí
$fm_action|Profiles=carpetaLocal;
$fm_action|[X-Action-Profile carpetaLocal]
$fm_action|MimeTypes=inode/directory;
$fm_action|SelectionCount==1
$fm_action|Exec=buscador %f
LINES
for file in "$servicemenu" "$nemo_folder" "$nemo_here" "$fm_action"; do
    execs=$(grep -c '^Exec=' "$file" || true)
    [ "$execs" = 1 ] || fail "$(basename "$file") has $execs Exec lines"
    # Nemo puts the path in as it is (escaping spaces only when told to) and
    # splits the line as a shell would: quotes of ours would break names
    # that hold one.
    if grep -q '^Quote=' "$file"; then
        fail "$(basename "$file") quotes the folder"
    fi
done
for file in "$nemo_folder" "$nemo_here"; do
    # Nemo's own checks: a [Nemo Action] group with a name, a command, a
    # selection and the types it applies to, in lines a key file can read.
    [ "$(head -n 1 "$file")" = "[Nemo Action]" ] || fail "$(basename "$file") does not start with [Nemo Action]"
    for key in Name Exec Selection Extensions; do
        grep -q "^$key=" "$file" || fail "$(basename "$file") has no $key"
    done
    bad=$(grep -vE '^(\[[^][]+\]|[A-Za-z0-9-]+(\[[A-Za-z@_]+\])?=.*|#.*|)$' "$file" || true)
    [ -z "$bad" ] || fail "$(basename "$file") has lines a key file cannot read: $bad"
done

# desktop-file-validate knows only launchers, links and folders: it checks
# the service menu and the file-manager action for everything but the type
# and the keys their own formats add. Nothing else may be reported.
validate_except() {
    local file=$1 out allowed
    shift
    out=$(desktop-file-validate "$file" 2>&1) || true
    for allowed in "$@"; do
        out=$(printf '%s\n' "$out" | grep -vF "$allowed" || true)
    done
    [ -z "$out" ] || fail "desktop-file-validate $(basename "$file"): $out"
}
validate_except "$servicemenu" \
    'error: key "MimeType" is present in group "Desktop Entry", but the type is "Service" while this key is only valid for type "Application"' \
    'error: key "Actions" is present in group "Desktop Entry", but the type is "Service" while this key is only valid for type "Application"'
validate_except "$fm_action" \
    'error: value "Action" for key "Type" in group "Desktop Entry" is not a registered type value' \
    'error: file contains key "Tooltip" in group "Desktop Entry", but keys extending the format should start with "X-"' \
    'error: file contains key "TargetContext" in group "Desktop Entry", but keys extending the format should start with "X-"' \
    'error: file contains key "TargetLocation" in group "Desktop Entry", but keys extending the format should start with "X-"' \
    'error: file contains key "Profiles" in group "Desktop Entry", but keys extending the format should start with "X-"'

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

echo "installed: $(echo "$actual" | wc -l) files, launcher, metainfo and file-manager actions valid; GIO's folder opener: none"
