#!/usr/bin/env bash
# The program's main job through the real program on a private X server:
# start it in a folder of ordinary documents, click "Buscar", wait until the
# run is over (read from the window's pixels), check that the list holds rows
# and the count changed, and save a screenshot of the window. Then search
# again with another mask, open a found file with a double-click (the private
# desktop's one program logs what it was started with) and delete it with the
# Delete key, answering the question with Enter. Last, the row's menu: a
# right-click opens it (MENU.png is a screenshot of it), and each of its
# items is tried from the keyboard, the Menu key and Shift+F10 included,
# "Mover a la papelera" last.
# Before the menu, Ctrl+C copies the selected row's path and, after Ctrl+A,
# every row's, and Ctrl+S saves the list through the file dialog. The
# session bus is a private one with no file manager on it.
#   endtoend.sh PROGRAM SCREENSHOT.png [MENU.png]
set -euo pipefail

program=$1
screenshot=$2
menu_screenshot=${3:-}

tag=endtoend
# shellcheck source-path=SCRIPTDIR source=xsession.sh
. "$(dirname "$0")/xsession.sh"

# Window-relative places of the controls (client area 700x382).
buscar='75x25+176+8'
buscar_centre='213 20'
detener='129x25+563+8'
gauge='516x20+176+351'
status='516x22+176+323'
count='56x16+114+275'
list='516x278+176+39'
# Columns of the list's rows, below the header and inside the frame: the text
# of the name (right of the icon), the folder and the size.
rows_top=56
rows_height=259
name_col=100x$rows_height+200+$rows_top
folder_col=200x$rows_height+320+$rows_top
size_col=84x$rows_height+560+$rows_top
background_pixel='400,378'

# A start folder that looks like someone's documents. Sizes are exact so the
# size column shows thousands separators.
start="$work/Documentos"
files=(
    'Informe año 2026.txt:18432'
    'notas reunión.txt:2150'
    'Presupuesto familiar.csv:7834'
    'Currículum Ana García.pdf:148213'
    'carta de presentación.odt:23977'
    'Facturas/factura-2026-01.pdf:84512'
    'Facturas/factura-2026-02.pdf:91230'
    'Facturas/factura-2026-03.pdf:87004'
    'Facturas/gastos trimestre.csv:5321'
    'Fotos/playa de Cádiz.png:312876'
    'Fotos/cumpleaños Lucía.jpg:287450'
    'Fotos/paisaje nevado.png:198765'
    'Fotos/captura de pantalla.png:64233'
    'Informes/memoria anual.odt:156789'
    'Informes/ventas por región.ods:45678'
    'Informes/resumen ejecutivo.pdf:132045'
    'Informes/datos encuesta.csv:9876'
    'Música/lista de reproducción.m3u:1234'
    'Música/canción favorita.ogg:345678'
    'Proyectos/buscador/README.md:3456'
    'Proyectos/buscador/notas técnicas.txt:4567'
    'Proyectos/web/index.html:6789'
    'Proyectos/web/estilos.css:2345'
)
for entry in "${files[@]}"; do
    path="$start/${entry%:*}"
    mkdir -p "$(dirname "$path")"
    printf '%s\n' "${entry%:*}" >"$path"
    truncate -s "${entry##*:}" "$path"
done
# Every file matches the window's default mask; the list shows about 14 rows,
# so a finished search fills every visible row.
want_rows=13
[ "${#files[@]}" -ge "$want_rows" ] || fail "the fixture has fewer files than visible rows"

if locale -a 2>/dev/null | grep -qix 'es_ES\.utf-\?8'; then
    export LANG=es_ES.UTF-8 LC_ALL=es_ES.UTF-8
else
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
fi

# A private desktop: one program, the default for plain text and folders,
# that logs the
# arguments it was started with; none of the system's programs. The system's
# type database and icons stay.
opener="$work/opener"
opened="$work/opened"
printf '#!/bin/sh\nprintf "%%s\\0" "$@" > "%s.part" && mv "%s.part" "%s"\n' \
    "$opened" "$opened" "$opened" >"$opener"
chmod 755 "$opener"
mkdir -p "$work/data/applications" "$work/config" "$work/system"
cat >"$work/data/applications/registro.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Registro
Exec=$opener %f
MimeType=text/plain;inode/directory;
NoDisplay=true
DESKTOP
printf '[Default Applications]\ntext/plain=registro.desktop\ninode/directory=registro.desktop\n' \
    >"$work/config/mimeapps.list"
ln -s /usr/share/mime "$work/system/mime"
ln -s /usr/share/icons "$work/system/icons"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_DIRS="$work/system" XDG_CONFIG_DIRS="$work/config"

xsession_start
xsession_bus
xsession_run "$start" "$program"
xsession_window
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "700x382" ] || fail "client area is $size, not 700x382"

shot() {
    import -window "$window" "$1" 2>>"$work/import.log" || fail "import failed: $(cat "$work/import.log")"
}
# Number of distinct colours in a region of a screenshot.
colours() {
    convert "$1" -crop "$2" +repage -format '%k' info:
}
# Darkest grey in a region, 0 (black) to 1 (white).
darkest() {
    convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:minima]' info:
}
# A region is plain when it is one colour, the colour of the window's
# background.
plain() {
    local c
    [ "$(colours "$1" "$2")" = 1 ] || return 1
    c=$(convert "$1" -crop "$2" +repage -format '%[pixel:p{0,0}]' info:)
    [ "$c" = "$(convert "$1" -format "%[pixel:p{$background_pixel}]" info:)" ]
}
# Horizontal bands of text in a region: rows holding a dark pixel, counted as
# runs separated by blank rows.
bands() {
    convert "$1" -crop "$2" +repage -colorspace Gray -threshold 60% -negate \
        -scale "1x$rows_height!" -depth 8 gray:- | od -An -tu1 -v |
        awk '{ for (i = 1; i <= NF; i++) { if ($i > 0 && !ink) n++; ink = ($i > 0) } } END { print n + 0 }'
}
# Fraction of the pixels of a region that differ between two screenshots.
difference() {
    convert "$1" "$2" -crop "$3" +repage -compose difference -composite \
        -colorspace Gray -threshold 10% -format '%[fx:mean]' info:
}
# Idle: no gauge, no status line, "Buscar" enabled and "Detener busqueda" not.
idle() {
    plain "$1" "$gauge" && plain "$1" "$status" &&
        awk -v b="$(darkest "$1" "$buscar")" -v d="$(darkest "$1" "$detener")" \
            'BEGIN { exit !(b < 0.35 && d > 0.5) }'
}

# Keep the pointer off the window throughout: a pointer resting on the list
# selects the row under it.
xdotool mousemove 1000 700

# Wait until the window is painted and idle with an empty list.
before="$work/before.png"
deadline=$((SECONDS + 20))
while :; do
    app_alive
    shot "$before"
    if [ "$(colours "$before" 700x382+0+0)" -gt 20 ] && idle "$before"; then
        break
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "the window did not paint its idle state within 20 s"
    sleep 0.2
done
empty=$(bands "$before" "$size_col")
[ "$empty" = 0 ] || fail "the list shows $empty rows before any search"

# Click "Buscar", then take the pointer off the window again.
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $buscar_centre click 1
xdotool mousemove 1000 700

# The run is over when the window is idle again with at least $2 rows in the
# list, and two screenshots in a row agree; the last one is left in $1.
wait_for_idle_list() {
    local out=$1 min_rows=$2 previous='' signature state deadline=$((SECONDS + 30))
    while :; do
        app_alive
        shot "$out"
        if idle "$out" && [ "$(bands "$out" "$size_col")" -ge "$min_rows" ]; then
            signature=$(identify -format '%#' "$out")
            [ "$signature" = "$previous" ] && return 0
            previous=$signature
        else
            previous=
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            state=busy
            idle "$out" && state=idle
            fail "no idle window with $min_rows rows within 30 s (last seen: $state, $(bands "$out" "$size_col") rows with a size)"
        fi
        sleep 0.2
    done
}
after="$work/after.png"
wait_for_idle_list "$after" "$want_rows"

# Every row shows a name, a folder and a size.
rows=$(bands "$after" "$size_col")
for column in "$name_col" "$folder_col"; do
    n=$(bands "$after" "$column")
    [ "$n" = "$rows" ] || fail "$rows rows have a size but $n have text in the column at $column"
done
# The count replaced its placeholder, and the list changed over much of its
# area.
count_change=$(difference "$before" "$after" "$count")
awk -v f="$count_change" 'BEGIN { exit !(f > 0.05) }' ||
    fail "the count label did not change (fraction of pixels $count_change)"
list_change=$(difference "$before" "$after" "$list")
awk -v f="$list_change" 'BEGIN { exit !(f > 0.03) }' ||
    fail "the list barely changed (fraction of pixels $list_change)"
app_alive

cp "$after" "$screenshot"
echo "endtoend: $rows rows shown, count label changed ($count_change), list changed ($list_change), screenshot $screenshot"

# Another mask: only the plain-text files.
mask_centre='80 258'
first_row='260 63'
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $mask_centre click 1
xdotool key ctrl+a
xdotool type --delay 20 '*.txt'
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $buscar_centre click 1
xdotool mousemove 1000 700
txt_files=$(find "$start" -name '*.txt' | wc -l)
masked="$work/masked.png"
wait_for_idle_list "$masked" "$txt_files"
shown=$(bands "$masked" "$size_col")
[ "$shown" = "$txt_files" ] || fail "the mask *.txt shows $shown rows, not $txt_files"

# A double-click on the first row opens its file with the default program,
# which gets the file's path as its one argument.
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $first_row click --repeat 2 --delay 80 1
wait_for 20 "the double-click started no program" test -e "$opened"
mapfile -d '' args <"$opened"
[ "${#args[@]}" = 1 ] || fail "the program got ${#args[@]} arguments"
target=${args[0]}
case "$target" in
"$start"/*.txt) [ -f "$target" ] || fail "the program was given $target, which is no file" ;;
*) fail "the program was given $target, not a found .txt file" ;;
esac

# The row is still selected: Delete asks, Enter answers Yes, and the file
# and its row go while the count stays.
before_delete="$work/before-delete.png"
shot "$before_delete"
total=$(find "$start" -type f | wc -l)
xdotool key Delete
question_up() { xdotool search --onlyvisible --name '^Borrar$' >/dev/null 2>&1; }
wait_for 20 "Delete put up no question" question_up
[ -e "$target" ] || fail "the file went before the question was answered"
xdotool key Return
wait_for 20 "answering Yes did not delete $target" test ! -e "$target"
left=$(find "$start" -type f | wc -l)
[ "$left" = $((total - 1)) ] || fail "$((total - left)) files went, not one"
deleted="$work/deleted.png"
wait_for_idle_list "$deleted" $((txt_files - 1))
shown=$(bands "$deleted" "$size_col")
[ "$shown" = $((txt_files - 1)) ] || fail "the list shows $shown rows after the deletion, not $((txt_files - 1))"
count_change=$(difference "$before_delete" "$deleted" "$count")
awk -v f="$count_change" 'BEGIN { exit !(f == 0) }' || fail "the count label changed on a deletion"
app_alive
echo "endtoend: opened and deleted ${target#"$start"/}"

# Ctrl+C copies the selected row's path; after Ctrl+A, every row's, one a
# line. Then Ctrl+S saves the rows as CSV through the file dialog.
clip() { xclip -o -selection clipboard -t "$1" 2>/dev/null; }
printf 'antes' | xclip -selection clipboard
# On the folder cell: a click on a selected row's name would start editing
# the caption a moment later.
first_row_folder='400 63'
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $first_row_folder click 1
xdotool mousemove 1000 700
xdotool key ctrl+c
one_path() { [ "$(clip UTF8_STRING)" != antes ] && [ "$(clip UTF8_STRING | wc -l)" = 0 ]; }
wait_for 20 "Ctrl+C put no path on the clipboard" one_path
copied_one=$(clip UTF8_STRING)
case "$copied_one" in
"$start"/*.txt) [ -f "$copied_one" ] || fail "Ctrl+C copied $copied_one, which is no file" ;;
*) fail "Ctrl+C copied '$copied_one', not a found .txt file" ;;
esac
xdotool key ctrl+a ctrl+c
rows_shown=$((txt_files - 1))
all_paths() { [ "$(clip UTF8_STRING | wc -l)" = $((rows_shown - 1)) ]; }
wait_for 20 "Ctrl+A, Ctrl+C did not copy $rows_shown paths" all_paths
while IFS= read -r line; do
    [ -f "$line" ] || fail "Ctrl+A, Ctrl+C copied '$line', which is no file"
done < <(clip UTF8_STRING; echo)
[ "$(clip text/uri-list | tr -d '\r' | wc -l)" = "$rows_shown" ] ||
    fail "the clipboard's URI list does not hold $rows_shown URIs"

saved_list="$work/lista guardada.csv"
xdotool key ctrl+s
save_dialog_up() { xdotool search --onlyvisible --name '^Guardar lista$' >/dev/null 2>&1; }
wait_for 20 "Ctrl+S put up no file dialog" save_dialog_up
sleep 0.5 # the dialog's name field takes the keys once it is shown
xdotool key ctrl+a
xdotool type --delay 20 "$saved_list"
xdotool key Return
wait_for 20 "the list was not saved to $saved_list" test -e "$saved_list"
[ "$(head -n 1 "$saved_list" | tr -d '\r')" = 'Archivo.,Ruta,Tamaño.' ] ||
    fail "the saved list begins '$(head -n 1 "$saved_list")', not with the column captions"
[ "$(wc -l <"$saved_list")" = $((rows_shown + 1)) ] ||
    fail "the saved list has $(wc -l <"$saved_list") lines, not the captions and $rows_shown rows"
save_dialog_gone() { ! save_dialog_up; }
wait_for 20 "the file dialog stayed up" save_dialog_gone
app_alive
echo "endtoend: Ctrl+C copied ${copied_one#"$start"/}, Ctrl+A and Ctrl+C $rows_shown paths, Ctrl+S saved $rows_shown rows"

# The row's menu. The screen around the window, from the X server's root.
eval "$(xdotool getwindowgeometry --shell "$window")"
window_area="700x382+$X+$Y"
root_shot() {
    import -window root "$1" 2>>"$work/import.log" || fail "import failed: $(cat "$work/import.log")"
}
# The menu is up when an empty part of the list, below the rows left and
# where a menu opened on the first row covers it, has changed since $1 was
# taken.
menu_area="120x50+$((X + 280))+$((Y + 100))"
menu_up() {
    root_shot "$work/now.png"
    awk -v f="$(difference "$1" "$work/now.png" "$menu_area")" 'BEGIN { exit !(f > 0.05) }'
}
menu_gone() { ! menu_up "$1"; }
# Opens the menu on the first row with a right-click, or with the key $1.
open_menu() {
    root_shot "$work/no-menu.png"
    if [ $# = 0 ]; then
        # shellcheck disable=SC2086
        xdotool mousemove --window "$window" $first_row click 3
    else
        xdotool key "$1"
    fi
    wait_for 20 "no menu came up (${1:-right-click})" menu_up "$work/no-menu.png"
}
# Picks the item $1 places down the menu (the separator is skipped).
pick() {
    # shellcheck disable=SC2046
    xdotool key $(printf 'Down %.0s' $(seq "$1")) Return
}
take_opened() {
    wait_for 20 "$1 started no program" test -e "$opened"
    mapfile -d '' args <"$opened"
    rm -f "$opened"
    [ "${#args[@]}" = 1 ] || fail "$1: the program got ${#args[@]} arguments"
}

open_menu
root_shot "$work/menu-root.png"
if [ -n "$menu_screenshot" ]; then
    convert "$work/menu-root.png" -crop "$window_area" +repage "$menu_screenshot"
fi
xdotool key Escape
wait_for 20 "Escape left the menu up" menu_gone "$work/no-menu.png"

# "Abrir": the double-click's program, with the row's file.
open_menu
pick 1
wait_for 20 "the menu stayed up" menu_gone "$work/no-menu.png"
take_opened '"Abrir"'
file=${args[0]}
[ -f "$file" ] || fail '"Abrir" gave the program '"$file"', which is no file'

# "Abrir la carpeta contenedora": no file manager answers on this bus, so
# the folder opens with its own default program.
open_menu
pick 2
wait_for 20 "the menu stayed up" menu_gone "$work/no-menu.png"
take_opened '"Abrir la carpeta contenedora"'
[ "${args[0]}" = "$(dirname "$file")" ] ||
    fail '"Abrir la carpeta contenedora" opened '"${args[0]}"', not the folder of '"$file"

# "Copiar ruta", from the Menu key: the path as text, its URI for a file
# manager.
open_menu Menu
pick 3
wait_for 20 "the menu stayed up" menu_gone "$work/no-menu.png"
want_uri=$(python3 -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1].encode(), safe="/"))' "$file")
copied() { [ "$(clip UTF8_STRING)" = "$file" ]; }
wait_for 20 '"Copiar ruta" put no path on the clipboard' copied
[ "$(clip text/uri-list | tr -d '\r')" = "$want_uri" ] ||
    fail "the clipboard's URI is '$(clip text/uri-list)', not '$want_uri'"

# "Borrar…", from Shift+F10: the Delete key's question; No keeps the file.
open_menu shift+F10
pick 4
wait_for 20 '"Borrar…" put up no question' question_up
xdotool key Escape
question_gone() { ! question_up; }
wait_for 20 "the question stayed up" question_gone
[ -e "$file" ] || fail "answering No deleted $file"
app_alive
echo "endtoend: the row menu opened ${file#"$start"/} and its folder, copied its path ($want_uri), asked before deleting it"

# "Mover a la papelera", asking nothing: the file goes into this desktop's
# trash (GIO puts it in $XDG_DATA_HOME/Trash when it is on the home's disk).
if [ "$(stat -c %d "$HOME")" = "$(stat -c %d "$work")" ]; then
    open_menu
    pick 5
    wait_for 20 "the menu stayed up" menu_gone "$work/no-menu.png"
    trashed="$work/data/Trash/files/$(basename "$file")"
    wait_for 20 '"Mover a la papelera" did not move '"$file"' to the trash' test -e "$trashed"
    [ ! -e "$file" ] || fail '"Mover a la papelera" left '"$file"' in place'
    [ -f "$work/data/Trash/info/$(basename "$file").trashinfo" ] || fail "no .trashinfo was written"
    question_gone || fail '"Mover a la papelera" put up a box'
    app_alive
    echo "endtoend: moved ${file#"$start"/} to the trash"
fi
