#!/usr/bin/env bash
# The status window of a large ADRG import (16000 x 16000 pixels, 24 bits)
# in ostrandw under a virtual X display, driven by xdotool as a user would:
#
#   1. the window's first update (its line changes) comes after a moment's
#      work, not after the program has gone over the whole output image;
#   2. Cancel, pressed as soon as the window is on the screen, stops the
#      import at once: one box, "Process Canceled".
#
# Times are the program's processor time (user and system: touching the
# pages of a large image is system time), which does not grow on a loaded
# machine as the wall clock does.
#
# Usage: xvfb_status_test.sh PROGRAM MAKE_ADRG_DISC
# Exit status 77 (a skipped test) only when no display server can start.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
make_disc=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_lib.sh"

# Processor time allowed, in milliseconds, before the first update and
# between Cancel and its box.
first_update_limit=2000
cancel_limit=1000

for tool in import md5sum; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAILED: $tool is not installed (Debian packages imagemagick, coreutils)"
    exit 1
  fi
done
xvfb_test_begin "the status window" status

"$make_disc" "$work/disc" adrg >/dev/null || fail "no ADRG disc"
tick=$(getconf CLK_TCK)
# Processor time of process $1 in milliseconds.
cpu_ms() { awk -v tick="$tick" '{print int(($14 + $15) * 1000 / tick)}' "/proc/$1/stat"; }
# A digest of what window $1 shows.
shown() { import -window "$1" rgb:- 2>/dev/null | md5sum; }

PID=""
STATUS=""
# Starts ostrandw (log $1) and runs the import to the status window: the
# area of 16000 x 16000 pixels, the questions answered (the area kept in
# vanu.ini, nearest, 24 bits), the transmittal header chosen. The program
# is $PID, the status window $STATUS.
start_import() {
  xvfb_alive || return 1
  mkdir -p "$1"  # its own folder: the area kept in vanu.ini there is not asked again
  (cd "$1" && exec "$program" >"$1.out" 2>"$1.err") &
  PID=$!
  wait_window "Ostrand 2.1.3" >/dev/null || return 1
  adrg_geie_area 16000 16000 || return 1
  keys_to "Define Area Of Interest" Return || return 1
  answer_box ostrandw Return || return 1     # Save to tolvane section of vanu.ini? Yes
  answer_box ostrandw Return || return 1     # Nearest
  answer_box ostrandw Tab space || return 1  # 24 bit
  chooser_type "Choose transh01.thf file" "$work/disc/TRANSH01.THF" || return 1
  keys_to "Choose transh01.thf file" Return || return 1
  STATUS=$(wait_window "Status Update")
}

# After "Process Canceled" has been answered: no further box, File > Exit,
# the exit status 0 and no report from the sanitizers.
end_import() {  # $1: its log
  sleep 2
  xdotool search --onlyvisible --name "^ostrandw\$" >/dev/null 2>&1 &&
    fail "another box after \"Process Canceled\""
  keys_to "Ostrand 2.1.3" alt+f x
  xvfb_end_program "$1"
}

# 1. The first update: the window's line changes after little work.
step "first update of the status window"
if start_import "$work/first"; then
  before=$(cpu_ms "$PID")
  first=$(shown "$STATUS")
  changed=""
  for _ in $(seq 1 300); do
    if [ "$(shown "$STATUS")" != "$first" ]; then
      changed=$(cpu_ms "$PID")
      break
    fi
    sleep 0.1
  done
  if [ -z "$changed" ]; then
    fail "the status window did not change"
  else
    step "first update after $((changed - before)) ms of processor time"
    [ $((changed - before)) -lt "$first_update_limit" ] ||
      fail "the first update came after $((changed - before)) ms of processor time"
  fi
  keys_to "Status Update" Return  # Cancel, the default button
  answer_box ostrandw Return || fail "no \"Process Canceled\" box"
  end_import "$work/first"
else
  fail "the import did not show its status window"
fi

# 2. Cancel at once: the box comes after little work.
step "cancel as soon as the status window shows"
if start_import "$work/cancel"; then
  before=$(cpu_ms "$PID")
  xdotool windowfocus --sync "$STATUS" 2>/dev/null || xdotool windowfocus "$STATUS"
  xdotool key --clearmodifiers Return  # Cancel, the default button
  if box=$(wait_window ostrandw); then
    used=$(($(cpu_ms "$PID") - before))
    step "\"Process Canceled\" after $used ms of processor time"
    [ "$used" -lt "$cancel_limit" ] || fail "Cancel took effect after $used ms of processor time"
    answer_box ostrandw Return || fail "the box ($box) did not close"
  else
    fail "no \"Process Canceled\" box"
  fi
  end_import "$work/cancel"
else
  fail "the import did not show its status window"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; logs in $work"
  exit 1
fi
rm -rf "$work"
echo "status window under Xvfb: all checks passed"
