#!/usr/bin/env bash
# ostrandw with its FLTK back end under a virtual X display, driven by
# xdotool as a user would: the help viewer from Help > Contents, the about
# box from Help > About, a note box answered, and File > Exit; a submenu's
# letters (File > KAVO Import > T is DTED, not the menu bar's Font); the status
# window of a long task, cancelled with its Cancel button; and an ADRG
# import from the File menu to a PNG file, which must hold what ostrandc
# writes for the same area (read by GDAL); the status window of a large
# import, on the screen at once and cancelled with one box; the questions of
# an import answered by Return on the focused button, and cancelled by Escape
# and (under openbox) by the close box; a prompt asked again, its last entry
# typed over. The programs must end cleanly
# (their exit status as expected, nothing from the sanitizers).
#
# Usage: xvfb_ostrandw_test.sh PROGRAM DIALOG_DEMO MAKE_ADRG_DISC OSTRANDC
# Exit status 77 (a skipped test) only when no display server can start.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dialog_demo=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
make_disc=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
console=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_lib.sh"

xvfb_test_begin "ostrandw" ostrandw

PID=""
# Starts a program in the background and waits for its first window.
start_program() {  # $1: its log, $2: its window's title, then the command
  local log=$1 title=$2
  shift 2
  xvfb_alive || fail "no display for $*"
  (cd "$work" && exec "$@" >"$log.out" 2>"$log.err") &
  PID=$!
  wait_window "$title" >/dev/null || fail "the window '$title' did not appear"
}

# 1. The help file beside the program: Help > Contents shows it at once,
#    inside the task window below its menu bar; Help > About shows box
#    112; File > Exit ends the program.
step "task window, help viewer, about box, exit"
start_program "$work/first" "Ostrand 2.1.3" "$program"
keys_to "Ostrand 2.1.3" alt+h c
if help_id=$(wait_window "Ostrand Help"); then
  # The viewer opens inside the task window, below its menu bar, which
  # stays in reach.
  eval "$(xdotool getwindowgeometry --shell "$(wait_window "Ostrand 2.1.3")" | sed 's/^/TASK_/')"
  eval "$(xdotool getwindowgeometry --shell "$help_id" | sed 's/^/HELP_/')"
  [ "$HELP_X" -gt "$TASK_X" ] && [ "$HELP_Y" -ge $((TASK_Y + 25)) ] ||
    fail "the help viewer at $HELP_X,$HELP_Y covers the task window's menu bar ($TASK_X,$TASK_Y)"
else
  fail "Help > Contents did not show the help viewer"
fi
keys_to "Ostrand 2.1.3" alt+h a
keys_to "About Ostrand" Return || fail "Help > About did not show the about box"
wait_gone "About Ostrand" || fail "OK did not close the about box"
keys_to "Ostrand 2.1.3" alt+f x
xvfb_end_program "$work/first"

# 2. No help file beside the program: Help > Contents asks for one; a file
#    that is not help (the program itself, which the chooser offers) gives a
#    note, which the user answers; Cancel gives up.
step "no help file: the chooser, a note, cancel"
mkdir -p "$work/bin"
cp "$program" "$work/bin/ostrandw"
start_program "$work/second" "Ostrand 2.1.3" "$work/bin/ostrandw"
keys_to "Ostrand 2.1.3" alt+h c
chooser="Please Find and Open help file..."
if wait_window "$chooser" >/dev/null; then
  sleep 1  # let the chooser take the keyboard focus
  # It offers the program itself, which is not a help file: take it.
  keys_to "$chooser" Return
  keys_to "ostrandw" Return || fail "no note box for a file that is not help"
  wait_gone "ostrandw" || fail "OK did not close the note box"
  keys_to "$chooser" Escape || fail "the file chooser did not come back"
  wait_gone "$chooser" || fail "Cancel did not close the file chooser"
else
  fail "Help > Contents did not ask for the help file"
fi
keys_to "Ostrand 2.1.3" alt+f x
xvfb_end_program "$work/second"

# 3. The status window of a long task: Cancel (its default button) stops
#    the task, which then reports that it was cancelled (exit status 3).
step "status window"
start_program "$work/status" "Status Update" "$dialog_demo" status
keys_to "Status Update" Return
xvfb_end_program "$work/status" 3

# 4. A list dialog: the second row taken with the keyboard (the format code
#    of "ERDAS LAN Format" is 2), and Return on Cancel, which Tab moved the
#    keyboard to, cancels (24, no format); then the ADRG text-file selection
#    with the source file unchecked (THF, GEN and QAL: bits 0, 1 and 3 = 11).
step "list dialog"
start_program "$work/list" "Image Output Format Selection" "$dialog_demo" list
keys_to "Image Output Format Selection" Down Return
xvfb_end_program "$work/list" 2
start_program "$work/list_cancel" "Image Output Format Selection" "$dialog_demo" list
keys_to "Image Output Format Selection" Down Tab Tab Return
xvfb_end_program "$work/list_cancel" 24
# A menu's letter is taken in the open submenu, in either case: "t" in
# File > KAVO Import is "D&TED " (not the menu bar's "Fon&t"), and "e"
# there is "Geographic &Extents and Zoom" (not the menu bar's "&Edit").
step "menu letters"
start_program "$work/letters" "Ostrand 2.1.3" "$program"
keys_to "Ostrand 2.1.3" alt+f k t e
keys_to "Define Area Of Interest" Escape || fail "File > KAVO Import > t > e is not DTED's area dialog"
wait_gone "Define Area Of Interest" || fail "Escape did not close the area dialog"
keys_to "Ostrand 2.1.3" Escape Escape Escape
keys_to "Ostrand 2.1.3" alt+f x
xvfb_end_program "$work/letters"
step "text-file selection"
start_program "$work/select" "ADRG Text File Select" "$dialog_demo" select
keys_to "ADRG Text File Select" Tab Tab Tab Tab space
keys_to "ADRG Text File Select" Return
xvfb_end_program "$work/select" 11
# The DTED single-cell prompt asked again after an entry without a comma
# shows that entry selected: the corner typed next replaces it.
step "prompt asked again"
start_program "$work/corner" "ostrandw" "$dialog_demo" corner
type_to ostrandw "10"
answer_box ostrandw Return || fail "the prompt did not take Return"
answer_box ostrandw Return || fail "no box \"Incomplete entry try again\""
type_to ostrandw "-10.5,-75.25" || fail "the prompt was not asked again"
answer_box ostrandw Return || fail "the prompt asked again did not take Return"
xvfb_end_program "$work/corner" 0
grep -qx "s11 w076" "$work/corner.out" ||
  fail "the corner typed over the last entry gave '$(cat "$work/corner.out")', not 's11 w076'"

# 5. An ADRG import as a user runs it: File > KAVO Import > ADRG >
#    Geographic Extents and Image Extents, the area typed into dialog 101,
#    the questions answered, the full path of the transmittal header typed
#    into the file chooser, PNG from the format list, saved three times:
#    the name typed into the save dialog (over the proposed default.png), a
#    full path to another folder, then a path with a sub-folder, taken in
#    the folder the dialog shows (the last one chosen). Beside each target
#    lies a file whose name starts with the target's: what the user typed is
#    what is written, never a longer name that exists. Then the format list
#    cancelled, File > Exit. GDAL reads the same pixels in each PNG as in
#    ostrandc's.
step "ADRG import to PNG"
mkdir -p "$work/import" "$work/out/deep/rel"
"$make_disc" "$work/import" adrg || fail "no ADRG disc"
decoys="import/gui.png.aux.xml out/deep/abs.png.aux.xml out/deep/rel/sub.png.old"
for decoy in $decoys; do echo decoy >"$work/$decoy"; done
(cd "$work/import" && exec "$program" >"$work/import.out" 2>"$work/import.err") &
PID=$!
save="Save PNG file as"
if wait_window "Ostrand 2.1.3" >/dev/null && adrg_geie_area &&
  adrg_to_format_list "$work/import/TRANSH01.THF" && choose_png; then
  keys_to "$save" End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace \
    BackSpace BackSpace BackSpace BackSpace
  type_to "$save" gui.png
  answer_box "$save" Return || fail "the save dialog did not close"
  for typed in "$work/out/deep/abs.png" rel/sub.png; do
    choose_png || { fail "no save dialog for $typed"; break; }
    sleep 1  # let the dialog take the keyboard focus
    type_to "$save" "$typed"  # over the proposed name, which is selected
    answer_box "$save" Return || fail "the save dialog did not close for $typed"
  done
  answer_box "Image Output Format Selection" Escape || fail "the format list did not come back"
else
  fail "the import did not reach the save dialog"
fi
keys_to "Ostrand 2.1.3" alt+f x
xvfb_end_program "$work/import"
for decoy in $decoys; do
  [ "$(cat "$work/$decoy")" = decoy ] || fail "$decoy was written over"
done
(cd "$work/import" && "$console" -datt ADRG -nostatus -extt 3 -parm 23 29 2 9 120 100 -intt 1 \
  -imgo 2 -outt 15 -o console.png -cd . >"$work/console.out" 2>&1) || fail "ostrandc failed"
for written in import/gui.png out/deep/abs.png out/deep/rel/sub.png; do
  if ! /usr/bin/python3 - "$work/$written" "$work/import/console.png" <<'PY'
import sys
from osgeo import gdal
a, b = (gdal.Open(p) for p in sys.argv[1:3])
if a is None or b is None:
    sys.exit("GDAL cannot open both PNG files")
if (a.RasterXSize, a.RasterYSize, a.RasterCount) != (120, 100, b.RasterCount) or \
        (b.RasterXSize, b.RasterYSize) != (120, 100):
    sys.exit("sizes differ")
if a.ReadRaster() != b.ReadRaster():
    sys.exit("pixels differ")
PY
  then
    fail "the PNG written by ostrandw as $written is not ostrandc's"
  fi
done

# 6. The status window of a large import (16000 x 16000 pixels) is on the
#    screen as soon as the import starts: the program spends under a second
#    of processor time between OK in the file chooser and the window's
#    appearance. (Processor time, unlike the wall clock, does not grow on a
#    loaded machine; a window that waited for the first progress update
#    would come many seconds of work later.) Cancel, pressed at once, stops
#    the import with one box, "Process Canceled", and nothing more.
step "status window of a large import"
mkdir -p "$work/large"
"$make_disc" "$work/large" adrg || fail "no ADRG disc"
start_program "$work/large" "Ostrand 2.1.3" "$program"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tick=$(getconf CLK_TCK)
chooser="Choose transh01.thf file"
if adrg_geie_area 16000 16000 && adrg_to_chooser "$work/large/TRANSH01.THF"; then
  before=$(cpu_ticks "$PID")
  started=$(date +%s%N)
  keys_to "$chooser" Return
  if wait_window "Status Update" >/dev/null; then
    used=$(($(cpu_ticks "$PID") - before))
    step "the status window after $((($(date +%s%N) - started) / 1000000)) ms," \
      "$((used * 1000 / tick)) ms of processor time"
    [ "$used" -lt "$tick" ] ||
      fail "the status window came after $((used * 1000 / tick)) ms of processor time"
    keys_to "Status Update" Return  # Cancel, the default button
    answer_box ostrandw Return || fail "no \"Process Canceled\" box"
    sleep 2
    xdotool search --onlyvisible --name "^ostrandw\$" >/dev/null 2>&1 &&
      fail "another box after \"Process Canceled\""
  else
    fail "no status window"
  fi
else
  fail "the large import did not reach its file chooser"
fi
keys_to "Ostrand 2.1.3" alt+f x
xvfb_end_program "$work/large"

# 6. The questions of an import: Return answers the button the keyboard is
#    on (Tab to "No" stores nothing in vanu.ini); Escape cancels a question
#    and the import with it, and so does the close box under a window
#    manager (openbox, Alt+F4): each time one box, a note (no red error
#    sign), and nothing more is asked.
step "questions: Return on the focused button, Escape, the close box"
# The program's question box, its id (the note after it has the same title).
QUESTION=""
# The number of pure red pixels (the error sign) in window $1.
red_pixels() { import -window "$1" txt:- 2>/dev/null | grep -ci "#FF0000"; }
# Starts the program in its own folder $1 (no vanu.ini there) and runs an
# ADRG import to its first question.
start_questions() {
  mkdir -p "$1"
  xvfb_alive || return 1
  (cd "$1" && exec "$program" >"$1.out" 2>"$1.err") &
  PID=$!
  wait_window "Ostrand 2.1.3" >/dev/null || return 1
  adrg_geie_area || return 1
  keys_to "Define Area Of Interest" Return || return 1
  QUESTION=$(wait_window ostrandw)
}
# The question $QUESTION is cancelled by the keys $@: it closes, one note
# shows in its place, and no chooser follows.
cancel_question() {
  keys_to ostrandw "$@"
  local note=""
  for _ in $(seq 1 150); do
    note=$(xdotool search --onlyvisible --name "^ostrandw\$" 2>/dev/null | grep -vx "$QUESTION" | tail -n 1)
    [ -n "$note" ] && break
    sleep 0.2
  done
  if [ -z "$note" ]; then
    fail "$* did not cancel the question"
    return 1
  fi
  sleep 0.5
  [ "$(red_pixels "$note")" -eq 0 ] || fail "the cancel shows the red error sign"
  answer_box ostrandw Return || fail "the note did not close"
  sleep 2
  xdotool search --onlyvisible --name "^ostrandw\$" >/dev/null 2>&1 &&
    fail "another box after the cancel's note"
  xdotool search --onlyvisible --name "^Choose transh01.thf file\$" >/dev/null 2>&1 &&
    fail "the import asked for its file after the cancel"
  return 0
}
if start_questions "$work/focus"; then
  answer_box ostrandw Tab Return || fail "Tab, Return did not answer the question"
  sleep 1
  [ -e "$work/focus/vanu.ini" ] && fail "Return on \"No\" stored the area in vanu.ini"
  QUESTION=$(wait_window ostrandw)  # What interpolation method
  cancel_question Escape
else
  fail "the import did not ask its first question"
fi
keys_to "Ostrand 2.1.3" alt+f x
xvfb_end_program "$work/focus"
if command -v openbox >/dev/null 2>&1; then
  openbox >"$work/openbox.log" 2>&1 &
  WM_PID=$!
  sleep 2
  if start_questions "$work/close"; then
    answer_box ostrandw Return || fail "the vanu.ini question was not answered"
    QUESTION=$(wait_window ostrandw)  # What interpolation method
    cancel_question alt+F4
  else
    fail "the import did not ask its first question under openbox"
  fi
  keys_to "Ostrand 2.1.3" alt+f x
  xvfb_end_program "$work/close"
  kill "$WM_PID" 2>/dev/null
  wait "$WM_PID" 2>/dev/null
else
  fail "openbox is not installed (Debian package openbox)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; logs in $work"
  exit 1
fi
rm -rf "$work"
echo "ostrandw under Xvfb: all checks passed"
