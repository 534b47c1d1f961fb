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
#   4. the program then ends as usual.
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

  # 4. The save dialog and the format list cancelled, then File > Exit.
  answer_box "$save" Escape || { fail "the save dialog did not close"; return 1; }
  answer_box "Image Output Format Selection" Escape ||
    { fail "the format list did not close"; return 1; }
  sleep 1
  xdotool search --onlyvisible --name "^ostrandw\$" >/dev/null 2>&1 &&
    fail "a box after the stopped waits"
  keys_to "Ostrand 2.1.3" alt+f x
}

start_program "$work/run" "$work/run" "$program"
stop_waits
xvfb_end_program "$work/run"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; logs in $work"
  exit 1
fi
rm -rf "$work"
echo "the wait for a lock under Xvfb: all checks passed"
