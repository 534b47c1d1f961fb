#!/usr/bin/env bash
# The wait for an output folder's lock in ostrandw under a virtual X
# display, driven by xdotool as a user would. Another process holds the
# lock of the folder the import is saved into (flock on its .ostrand.lock):
#
#   1. the save shows the wait in a window of its own, and the program stays
#      alive meanwhile: the task window, taken off the screen and put back,
#      is drawn again as it was, and so is the wait window;
#   2. the wait window's Cancel (its default button, Return) stops the wait
#      at once: no box, the save dialog comes back, nothing is written;
#   3. so does Escape, the second time;
#   4. a listing's File > Print to a file in that folder waits alike, and
#      Escape in the wait window brings the print dialog back with that
#      file, which Print takes again (a wait again); no box, nothing
#      written there or under the dialog's default name;
#   5. so does its File > Save As: the save dialog comes back;
#   6. the program then ends as usual.
#
# Usage: xvfb_lock_test.sh PROGRAM MAKE_ADRG_DISC
# Exit status 77 (a skipped test) only when no display server can start.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
make_disc=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_lib.sh"

xvfb_need_tools "lock wait" flock import compare convert
xvfb_test_begin "the wait for a lock" lock

"$make_disc" "$work/disc" adrg >/dev/null || fail "no ADRG disc"
mkdir -p "$work/run" "$work/held"

# The holder: a shell of its own that opens the folder's lock (made here, a
# file of one link) and locks it, until the file $work/keep goes.
lock="$work/held/.ostrand.lock"
: >"$work/keep"
(
  exec 9<>"$lock"
  flock -x 9 || exit 1
  : >"$work/locked"
  while [ -e "$work/keep" ]; do sleep 0.2; done
) &
holder=$!
for _ in $(seq 1 50); do [ -e "$work/locked" ] && break; sleep 0.1; done
[ -e "$work/locked" ] || fail "the lock could not be taken"
release_lock() {
  rm -f "$work/keep"
  wait "$holder" 2>/dev/null
}
trap 'release_lock; xvfb_stop' EXIT

save="Save PNG file as"
# Number of colours in the PNG file $1: a window drawn shows more than one.
colours() { convert "$1" -format %k info: 2>/dev/null; }

# The checks, in order; the first that fails ends them (the rest would
# only wait for windows that do not come).
stop_waits() {
  wait_window "Ostrand 2.1.3" >/dev/null && adrg_geie_area &&
    adrg_to_format_list "$work/disc/TRANSH01.THF" && choose_png ||
    { fail "the import did not reach its save dialog"; return 1; }
  chooser_type "$save" "$work/held/area.png"
  keys_to "$save" Return

  # 1. The wait window, and the program alive behind it.
  step "the wait window"
  local wait task
  wait=$(wait_window ostrandw) || { fail "no wait window"; return 1; }
  task=$(wait_window "Ostrand 2.1.3")
  sleep 1
  import -window "$task" "$work/task-before.png"
  import -window "$wait" "$work/wait-before.png"
  xdotool windowunmap --sync "$task"
  xdotool windowunmap --sync "$wait"
  sleep 0.5
  xdotool windowmap --sync "$task"
  xdotool windowmap --sync "$wait"
  sleep 1.5
  import -window "$task" "$work/task-after.png"
  import -window "$wait" "$work/wait-after.png"
  same_image "$work/task-before.png" "$work/task-after.png" ||
    fail "the task window was not drawn again during the wait"
  same_image "$work/wait-before.png" "$work/wait-after.png" ||
    fail "the wait window was not drawn again during the wait"
  [ "$(colours "$work/wait-after.png")" -gt 2 ] || fail "the wait window shows nothing"

  # 2. Cancel, the default button, then 3. Escape, the same name again.
  local key
  for key in Return Escape; do
    step "$key in the wait window"
    [ "$key" = Return ] || { keys_to "$save" Return && wait_window ostrandw >/dev/null; } ||
      { fail "no wait window the second time"; return 1; }
    sleep 0.5
    keys_to ostrandw "$key"
    wait_gone ostrandw && wait_window "$save" >/dev/null ||
      { fail "$key did not bring the save dialog back"; return 1; }
    [ "$(ls -A "$work/held")" = ".ostrand.lock" ] ||
      fail "the held folder holds $(ls -A "$work/held")"
  done

  # The save dialog and the format list cancelled.
  answer_box "$save" Escape || { fail "the save dialog did not close"; return 1; }
  answer_box "Image Output Format Selection" Escape ||
    { fail "the format list did not close"; return 1; }
  sleep 1
  if xdotool search --onlyvisible --name "^ostrandw\$" >/dev/null 2>&1; then
    fail "a box after the stopped waits"
  fi
}

# Escape in the wait window that the last command of dialog $1 brought:
# the wait stops, and the dialog $1 comes back with no box.
escape_wait() {
  wait_window ostrandw >/dev/null || { fail "no wait window from $1"; return 1; }
  sleep 0.5
  keys_to ostrandw Escape
  wait_gone ostrandw && wait_window "$1" >/dev/null ||
    { fail "Escape did not bring $1 back"; return 1; }
  [ "$(ls -A "$work/held")" = ".ostrand.lock" ] ||
    fail "the held folder holds $(ls -A "$work/held")"
}

# 4. and 5.: the ADRG listings of the disc; in the last one, Print and
#    Save As into the held folder. Print comes first, while the current
#    folder, where the print dialog's default file lies, is the start-up
#    folder, apart from the held one.
listing_waits() {
  local listing="Quality Information File Listing" browse_save="Save browse file as"
  step "the listings"
  keys_to "Ostrand 2.1.3" alt+f k g b && keys_to "ADRG Text File Select" Return &&
    chooser_type "Choose transh01.thf file" "$work/disc/TRANSH01.THF" &&
    keys_to "Choose transh01.thf file" Return && wait_window "$listing" >/dev/null ||
    { fail "no listing"; return 1; }

  step "a listing's Print to a file"
  keys_to "$listing" alt+f p
  keys_to Print ctrl+a || { fail "no print dialog"; return 1; }
  type_to Print "$work/held/listing.ps"
  keys_to Print Return
  escape_wait Print || return 1
  # The dialog keeps the file: Print waits for the same lock again.
  keys_to Print Return
  escape_wait Print || return 1
  answer_box Print Escape || { fail "the print dialog did not close"; return 1; }

  step "a listing's Save As"
  # File > Save As..., the first item that acts in a listing's File menu.
  keys_to "$listing" alt+f Down Return
  chooser_type "$browse_save" "$work/held/listing.txt" || { fail "no Save As dialog"; return 1; }
  keys_to "$browse_save" Return
  escape_wait "$browse_save" || return 1
  answer_box "$browse_save" Escape || { fail "the Save As dialog did not close"; return 1; }
  sleep 1
  if xdotool search --onlyvisible --name "^ostrandw\$" >/dev/null 2>&1; then
    fail "a box after the listing's stopped waits"
  fi
  if [ -e "$work/run/print.ps" ]; then fail "the print went to the dialog's default file"; fi
}

start_program "$work/run" "$work/run" "$program"
stop_waits && listing_waits
keys_to "Ostrand 2.1.3" alt+f x
xvfb_end_program "$work/run"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; logs in $work"
  exit 1
fi
rm -rf "$work"
echo "the wait for a lock under Xvfb: all checks passed"
