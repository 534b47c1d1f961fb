#!/usr/bin/env bash
# Saves screenshots (PNG) of ostrandw's windows for review: the task window,
# its Help menu, the help viewer, the about box, a status window, a list
# dialog, a text-file selection dialog; the area-of-interest dialog, two of
# the questions, the format list and the save dialog of an ADRG import; a
# browse window of an ADRG listing with its Printer Setup and Print
# dialogs, the listings in the task window and in a small one, and the
# file chooser's message on a missing folder of a long path; and, from a
# CADRG import of a disc with a damaged frame file, the error and the note
# that name the frame's long path and the next-disc question. Runs the
# programs under a virtual X display (Xvfb) and drives them with xdotool.
#
# Usage: scripts/screenshots.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR  a build with the tests (default build-test; configured here
#              when missing)
#   OUT_DIR    where the PNG files go (default out/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-test}
out=${2:-out/screenshots}
. "$root/tests/gui/xvfb_lib.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DOSTRAND_TESTS=ON >/dev/null
fi
cmake --build "$build" -j 4 --target ostrandw ostrandw_dialog_demo make_adrg_disc \
  make_rpf_disc >/dev/null
program=$(cd "$build" && pwd)/ostrandw
dialog_demo=$(cd "$build" && pwd)/tests/gui/ostrandw_dialog_demo
make_disc=$(cd "$build" && pwd)/tests/make_adrg_disc
make_rpf_disc=$(cd "$build" && pwd)/tests/make_rpf_disc
mkdir -p "$out"
out=$(cd "$out" && pwd)

xvfb_start || exit 1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
export ASAN_OPTIONS=detect_leaks=0

# Saves what the screen shows over the window titled $1 (the window and
# what is drawn on it, such as an open menu) as the PNG file $2.
screen_shot() {
  local id X Y WIDTH HEIGHT SCREEN WINDOW
  id=$(wait_window "$1") || return 1
  sleep 0.5  # let it finish drawing
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

(cd "$work" && exec "$program" >/dev/null 2>&1) &
pids+=($!)
window_shot "Ostrand 2.1.3" "$out/task_window.png"
keys_to "Ostrand 2.1.3" alt+h
screen_shot "Ostrand 2.1.3" "$out/help_menu.png"
xdotool key Escape
keys_to "Ostrand 2.1.3" alt+h c
window_shot "Ostrand Help" "$out/help_viewer.png"
keys_to "Ostrand 2.1.3" alt+h a
window_shot "About Ostrand" "$out/about_box.png"
keys_to "About Ostrand" Return
keys_to "Ostrand 2.1.3" alt+f x

(cd "$work" && exec "$dialog_demo" status >/dev/null 2>&1) &
pids+=($!)
sleep 3  # a few percent into the task
window_shot "Status Update" "$out/status_window.png"
keys_to "Status Update" Return

(cd "$work" && exec "$dialog_demo" list >/dev/null 2>&1) &
pids+=($!)
window_shot "Image Output Format Selection" "$out/list_dialog.png"
keys_to "Image Output Format Selection" Escape
(cd "$work" && exec "$dialog_demo" select >/dev/null 2>&1) &
pids+=($!)
window_shot "ADRG Text File Select" "$out/text_file_select.png"
keys_to "ADRG Text File Select" Escape

# File > KAVO Import > ADRG > Geographic Extents and Image Extents on a
# sample disc: dialog 101 with an area typed in; the questions answered with
# their first button (store the area in vanu.ini, Nearest, 8 bit), the
# second and third shown; the format list, the save dialog of a PNG file;
# then cancelled.
"$make_disc" "$work" adrg
(cd "$work" && exec "$program" >/dev/null 2>&1) &
pids+=($!)
question_shot() {  # the question's number (1 to 3)
  case $1 in
    2) window_shot ostrandw "$out/interpolation_question.png" ;;
    3) window_shot ostrandw "$out/output_type_question.png" ;;
  esac
}
adrg_geie_area
window_shot "Define Area Of Interest" "$out/area_dialog.png"
adrg_to_format_list TRANSH01.THF question_shot
window_shot "Image Output Format Selection" "$out/format_list.png"
choose_png
window_shot "Save PNG file as" "$out/save_dialog.png"
answer_box "Save PNG file as" Escape
answer_box "Image Output Format Selection" Escape
keys_to "Ostrand 2.1.3" alt+f x

# File > KAVO Import > ADRG > Browse ADRG Textual Data on a sample disc: one
# window per listing; the quality listing (on top) a page down, then its
# Printer Setup and Print dialogs, cancelled.
"$build/tests/make_adrg_disc" "$work/disc"
(cd "$work/disc" && exec "$program" >/dev/null 2>&1) &
pids+=($!)
keys_to "Ostrand 2.1.3" alt+f k g b
keys_to "ADRG Text File Select" Return
type_to "Choose transh01.thf file" "$work/disc/a/folder/that/is/not/there/on/a/path/far/too/long/for/one/line/of/the/chooser/TRANSH01.THF"
keys_to "Choose transh01.thf file" Return
window_shot "Choose transh01.thf file" "$out/chooser_no_folder.png"
keys_to "Choose transh01.thf file" ctrl+a BackSpace
type_to "Choose transh01.thf file" "TRANSH01.THF"
keys_to "Choose transh01.thf file" Return
listing="Quality Information File Listing"
keys_to "$listing" Page_Down
window_shot "$listing" "$out/browse_window.png"
screen_shot "Ostrand 2.1.3" "$out/browse_windows_in_task_window.png"
keys_to "$listing" alt+f s
window_shot "Printer Setup" "$out/printer_setup.png"
keys_to "Printer Setup" Escape
keys_to "$listing" alt+f p
window_shot "Print" "$out/print_dialog.png"
keys_to "Print" Escape
keys_to "Ostrand 2.1.3" alt+f x

# The same listings in a task window made small (420 x 300): each a step
# past the one before, reaching past the task window.
(cd "$work/disc" && exec "$program" >/dev/null 2>&1) &
pids+=($!)
task=$(wait_window "Ostrand 2.1.3")
xdotool windowsize --sync "$task" 420 300 2>/dev/null || xdotool windowsize "$task" 420 300
keys_to "Ostrand 2.1.3" alt+f k g b
keys_to "ADRG Text File Select" Return
type_to "Choose transh01.thf file" "TRANSH01.THF"
keys_to "Choose transh01.thf file" Return
wait_window "$listing" >/dev/null
sleep 0.5  # let them finish drawing
eval "$(xdotool getwindowgeometry --shell "$task")"
import -window root -crop "640x480+${X}+${Y}" +repage "$out/browse_windows_in_small_task_window.png"
keys_to "Ostrand 2.1.3" alt+f x

# File > KAVO Import > CADRG > Geographic Extents and Image Extents on a
# sample disc in a folder of a long name, whose first frame file is cut
# short: the area over its four frames, stored in vanu.ini, 216 colours;
# then the error box and the note box that name the damaged frame, the note
# of the missing corner, and the next-disc question (Mount, then the chooser
# cancelled, which keeps what was read); the note of the samples left
# without data; then the format list cancelled.
rpf_disc="$work/cdrom/JET_NAVIGATION_CHARTS_NORTH_AMERICA_1_TO_2_MILLION"
"$make_rpf_disc" "$rpf_disc" cadrg
frame="$rpf_disc/RPF/CADRG/ZONE2/0000001A.JN2"
head -c 500 "$frame" >"$work/cut" && mv "$work/cut" "$frame"
mkdir "$work/rpf"
(cd "$work/rpf" && exec "$program" >/dev/null 2>&1) &
pids+=($!)
geie_area d 39 -99 -95 36 300 200
keys_to "Define Area Of Interest" Return
answer_box ostrandw Return  # store the area in vanu.ini
chooser="Choose RPF/A.TOC file"
chooser_type "$chooser" "$rpf_disc/RPF/A.TOC"
answer_box "$chooser" Return
answer_box ostrandw Return  # 216 colours
window_shot ostrandw "$out/path_error_box.png"
answer_box ostrandw Return
window_shot ostrandw "$out/path_note_box.png"
answer_box ostrandw Return
answer_box ostrandw Return  # the corners found
window_shot ostrandw "$out/next_disc_question.png"
answer_box ostrandw Return  # Mount
answer_box "$chooser" Escape
answer_box ostrandw Return  # the samples left without data
answer_box "Image Output Format Selection" Escape
keys_to "Ostrand 2.1.3" alt+f x

if command -v optipng >/dev/null 2>&1; then optipng -quiet "$out"/*.png; fi
ls -1 "$out"/*.png
