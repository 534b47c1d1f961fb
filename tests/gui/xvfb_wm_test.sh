#!/usr/bin/env bash
# The windows that open in ostrandw's task window (the help viewer, the
# browse windows of listings) under a virtual X display, without and with a
# window manager (openbox), driven by xdotool as a user would:
#  1. without a window manager, in a task window made small: the help viewer
#     opens inside the task window's client area, below its menu bar; the
#     listings of a sample ADRG disc cascade, each a step past the one
#     before; the status window of a large import stays above the task
#     window, help and the listings when the task window is clicked, the
#     listings and help above the task window, and Escape then cancels;
#  2. under openbox: the help viewer's frame (its title bar too) lies below
#     the task window's menu bar, which stays whole (its pixels are those it
#     had before help opened); a click on the task window leaves the help
#     above it, on the screen as it was; the same for the listings of a
#     sample ADRG disc; the status window of a large import (a transient
#     window of the task window) stays above help, the listings and the
#     task window when a listing or the task window is clicked, and Escape
#     then cancels; the task window made small keeps its whole menu bar,
#     and listings opened in it cascade on past those open.
# The programs must end cleanly (exit status 0, nothing from the
# sanitizers).
#
# Usage: xvfb_wm_test.sh OSTRANDW MAKE_ADRG_DISC
# Exit status 77 (a skipped test) only when no display server, window
# manager or X tools can be had.
set -u
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
program=$(abs "$1")
make_disc=$(abs "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_lib.sh"

xvfb_need_tools "window manager" openbox xprop xwininfo import convert compare
xvfb_test_begin "windows under a window manager" wm

WM_PID=""
stop_wm() {
  if [ -n "$WM_PID" ]; then
    kill "$WM_PID" 2>/dev/null
    wait "$WM_PID" 2>/dev/null
    WM_PID=""
  fi
}
trap 'stop_wm; xvfb_stop' EXIT

# The geometry of window $1 (its client area, root coordinates) as
# ${2}X, ${2}Y, ${2}WIDTH and ${2}HEIGHT. (xwininfo: xdotool counts a
# window manager's title bar twice.)
geometry() {
  local info
  info=$(xwininfo -id "$1")
  eval "${2}X=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')"
  eval "${2}Y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')"
  eval "${2}WIDTH=$(echo "$info" | sed -n 's/^ *Width: *//p')"
  eval "${2}HEIGHT=$(echo "$info" | sed -n 's/^ *Height: *//p')"
}

# The top of window $1's frame: its client area's top less the window
# manager's title bar (_NET_FRAME_EXTENTS: left, right, top, bottom).
frame_top() {
  local top
  geometry "$1" F_
  top=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = [0-9]*, [0-9]*, \([0-9]*\), .*/\1/p')
  echo $((F_Y - ${top:-0}))
}

# Saves the screen's rectangle WxH+X+Y ($1) as the PNG file $2.
screen_part() {
  sleep 0.5  # let the windows finish drawing
  import -window root "$work/screen.png" && convert "$work/screen.png" -crop "$1" +repage "$2"
}

# True when window $1 stands above window $2 among the root window's
# children (without a window manager: xwininfo lists them top first).
above_unmanaged() {
  local i=0 at1=-1 at2=-1 id
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    [ "$((id))" -eq "$1" ] && at1=$i
    [ "$((id))" -eq "$2" ] && at2=$i
    i=$((i + 1))
  done
  [ "$at1" -ge 0 ] && [ "$at1" -lt "$at2" ]
}

# Opens the listings of the sample ADRG disc (File > KAVO Import > ADRG >
# Browse, every header file) from the folder the program started in.
open_adrg_listings() {
  keys_to "Ostrand 2.1.3" alt+f k g b || return 1
  keys_to "ADRG Text File Select" Return || return 1
  type_to "Choose transh01.thf file" "TRANSH01.THF" || return 1
  keys_to "Choose transh01.thf file" Return
  wait_window "Quality Information File Listing" >/dev/null || return 1
  sleep 1
}

# Checks that the listings open (in the order they were made, which is
# the order of their window ids) cascade: each a step lower and to the
# right of the one before.
check_cascade() {  # $1: where (for the messages), $2: how many are open
  local listing x y px="" py="" count=0
  for listing in $(xdotool search --onlyvisible --name " Listing" | sort -n); do
    geometry "$listing" C_
    x=$C_X
    y=$C_Y
    count=$((count + 1))
    if [ -n "$px" ] && ! { [ "$x" -gt "$px" ] && [ "$y" -gt "$py" ]; }; then
      fail "$1: listing $count opens at $x,$y, not past the one before at $px,$py"
    fi
    px=$x
    py=$y
  done
  [ "$count" -eq "$2" ] || fail "$1: $count listings open, not $2"
}

# Runs a large ADRG import (32000 x 24000 pixels, some ten seconds of work
# on a fast machine, so that it still runs when Escape cancels it) of the
# sample disc in folder $1 up to its status window, as $status.
large_import_status() {
  adrg_geie_area 32000 24000 && adrg_to_chooser "$1/TRANSH01.THF" &&
    keys_to "Choose transh01.thf file" Return && status=$(wait_window "Status Update") &&
    sleep 0.5
}

# True while the status window $status is on the screen; else says that
# the import ended before the checks were done (they can not hold then).
status_shown() {
  xdotool search --onlyvisible --name "^Status Update\$" 2>/dev/null | grep -qx "$status" && return 0
  fail "the import ended before the checks of its status window were done"
  return 1
}

# True when window $1 stands above window $2 in the window manager's
# stacking order (bottom first).
above() {
  local order
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  local i=0 at1=-1 at2=-1 id
  for id in $order; do
    [ "$((id))" -eq "$1" ] && at1=$i
    [ "$((id))" -eq "$2" ] && at2=$i
    i=$((i + 1))
  done
  [ "$at1" -gt "$at2" ] && [ "$at2" -ge 0 ]
}

# A sample disc for each part (each program keeps its area in vanu.ini
# beside it).
"$make_disc" "$work/disc1" || fail "no sample disc"
"$make_disc" "$work/disc" || fail "no sample disc"

# 1. Without a window manager: the task window made small, then F1.
step "no window manager: help in a small task window"
start_program "$work/small" "$work/disc1" "$program"
if task=$(wait_window "Ostrand 2.1.3"); then
  xdotool windowsize --sync "$task" 420 300 2>/dev/null || xdotool windowsize "$task" 420 300
  sleep 0.5
  keys_to "Ostrand 2.1.3" F1
  if help=$(wait_window "Ostrand Help"); then
    geometry "$task" T_
    geometry "$help" H_
    [ "$H_X" -ge "$T_X" ] && [ "$H_Y" -ge $((T_Y + 25)) ] &&
      [ $((H_X + H_WIDTH)) -le $((T_X + T_WIDTH)) ] &&
      [ $((H_Y + H_HEIGHT)) -le $((T_Y + T_HEIGHT)) ] ||
      fail "help at ${H_WIDTH}x${H_HEIGHT}+$H_X+$H_Y is not inside the task window ${T_WIDTH}x${T_HEIGHT}+$T_X+$T_Y below its menu bar"
  else
    fail "F1 showed no help"
  fi
  step "no window manager: listings cascade in the small task window"
  if open_adrg_listings; then
    check_cascade "a task window of 420 x 300" 5
  else
    fail "no listing window"
  fi
  # The status window of a large import: a click on the task window (where
  # no other window covers it) leaves the status window above it, help and
  # the listings, and those above the task window; Escape then cancels.
  step "no window manager: the status window stays above every window"
  if large_import_status "$work/disc1"; then
    geometry "$task" T_
    xdotool mousemove $((T_X + 3)) $((T_Y + T_HEIGHT - 3)) click 1
    sleep 1
    status_shown
    for window in $help $(xdotool search --onlyvisible --name " Listing"); do
      above_unmanaged "$status" "$window" ||
        fail "a click on the task window put \"$(xdotool getwindowname "$window")\" above the status window"
      above_unmanaged "$window" "$task" ||
        fail "a click on the task window put it above \"$(xdotool getwindowname "$window")\""
    done
    above_unmanaged "$status" "$task" || fail "a click on the task window put it above the status window"
    xdotool key --clearmodifiers Escape
    answer_box ostrandw Return || fail "Escape after a click on the task window did not cancel"
  else
    fail "the import did not show its status window"
  fi
  keys_to "Ostrand 2.1.3" alt+f x
else
  fail "no task window"
fi
xvfb_end_program "$work/small"

# 2. Under openbox.
step "openbox: help and listings keep clear of the menu bar and stay above"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
WM_PID=$!
for _ in $(seq 1 150); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.2
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
  fail "openbox did not start: $(cat "$work/openbox.log")"
start_program "$work/wm" "$work/disc" "$program"
if task=$(wait_window "Ostrand 2.1.3"); then
  sleep 1  # let openbox frame and place it
  geometry "$task" T_
  # The menu bar's labels (File Edit Font Help) and the bar around them,
  # inside the bar's drawn edge.
  menu="300x20+$((T_X + 4))+$((T_Y + 2))"
  screen_part "$menu" "$work/menu_before.png"
  # The help viewer: its frame below the menu bar, the menu bar whole.
  keys_to "Ostrand 2.1.3" F1
  if help=$(wait_window "Ostrand Help"); then
    sleep 1
    top=$(frame_top "$help")
    [ "$top" -ge $((T_Y + 25)) ] ||
      fail "the help viewer's frame (top $top) covers the task window's menu bar (bottom $((T_Y + 25)))"
    screen_part "$menu" "$work/menu_help.png"
    same_image "$work/menu_before.png" "$work/menu_help.png" ||
      fail "the menu bar is not whole with help open"
    # A click on the task window beside the help leaves the help above it.
    geometry "$help" H_
    # Its text (the buttons above it show the keyboard focus, which the
    # click takes away).
    help_part="${H_WIDTH}x$((H_HEIGHT - 80))+$H_X+$((H_Y + 70))"
    screen_part "$help_part" "$work/help_before.png"
    xdotool mousemove $((T_X + T_WIDTH - 10)) $((T_Y + T_HEIGHT - 10)) click 1
    sleep 1
    above "$help" "$task" || fail "a click on the task window put it above the help"
    screen_part "$help_part" "$work/help_after.png"
    same_image "$work/help_before.png" "$work/help_after.png" ||
      fail "the help is no longer shown whole after a click on the task window"
  else
    fail "F1 showed no help"
  fi
  # The ADRG listings (every one) over the task window.
  if open_adrg_listings; then
    for listing in $(xdotool search --onlyvisible --name "Listing\$"); do
      top=$(frame_top "$listing")
      [ "$top" -ge $((T_Y + 25)) ] ||
        fail "a listing's frame (top $top) covers the task window's menu bar (bottom $((T_Y + 25)))"
    done
    screen_part "$menu" "$work/menu_listings.png"
    same_image "$work/menu_before.png" "$work/menu_listings.png" ||
      fail "the menu bar is not whole with the listings open"
    xdotool mousemove $((T_X + T_WIDTH - 10)) $((T_Y + T_HEIGHT - 10)) click 1
    sleep 1
    for listing in $(xdotool search --onlyvisible --name "Listing\$"); do
      above "$listing" "$task" || fail "a click on the task window put it above a listing"
    done
  else
    fail "no listing window"
  fi
  # The status window of a large import is a transient window of the task
  # window and stays above every window of the program: a click on a
  # listing or on the task window leaves it above them and help, its Cancel
  # in reach, and Escape then cancels.
  step "openbox: the status window stays above every window"
  if large_import_status "$work/disc"; then
    owner=$(xprop -id "$status" WM_TRANSIENT_FOR | sed -n 's/.*window id # *//p')
    [ -n "$owner" ] && [ "$((owner))" -eq "$((task))" ] ||
      fail "the status window is not a transient window of the task window (WM_TRANSIENT_FOR '$owner')"
    # The newest listing, where the status window does not cover it.
    newest=$(xdotool search --onlyvisible --name "^Quality Information File Listing\$" | tail -n 1)
    geometry "$newest" L_
    xdotool mousemove $((L_X + L_WIDTH - 40)) $((L_Y + L_HEIGHT - 40)) click 1
    sleep 1
    status_shown
    for window in $help $(xdotool search --onlyvisible --name " Listing"); do
      above "$status" "$window" ||
        fail "a click on a listing put \"$(xdotool getwindowname "$window")\" above the status window"
    done
    xdotool mousemove $((T_X + T_WIDTH - 10)) $((T_Y + T_HEIGHT - 10)) click 1
    sleep 1
    status_shown
    for window in "$task" $help $(xdotool search --onlyvisible --name " Listing"); do
      above "$status" "$window" ||
        fail "a click on the task window put \"$(xdotool getwindowname "$window")\" above the status window"
    done
    xdotool key --clearmodifiers Escape
    answer_box ostrandw Return || fail "Escape after a click on the task window did not cancel"
  else
    fail "the import did not show its status window"
  fi
  # The task window is never made narrower than its menu bar: the bar's
  # labels end at the last dark pixel of a row through them.
  step "openbox: the task window keeps its whole menu bar"
  geometry "$task" T_
  screen_part "$((T_WIDTH - 8))x1+$((T_X + 4))+$((T_Y + 12))" "$work/menu_row.png"
  labels_end=$(convert "$work/menu_row.png" -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),0: *(\([0-9.]*\).*/\1 \2/p' |
    awk '$2 < 128 { last = $1 } END { if (last > 0) print last + 4 }')
  xdotool windowsize --sync "$task" 100 125 2>/dev/null || xdotool windowsize "$task" 100 125
  sleep 1
  geometry "$task" S_
  step "the menu bar's labels end at ${labels_end:-?}; the task window made small is $S_WIDTH wide"
  [ -n "$labels_end" ] && [ "$S_WIDTH" -ge $((labels_end + 8)) ] ||
    fail "the task window made small is $S_WIDTH pixels wide; its menu bar's labels need $((labels_end + 8))"
  # In the task window made as small as it goes, five more listings
  # cascade on past the five open.
  step "openbox: listings cascade in the smallest task window"
  if open_adrg_listings; then
    check_cascade "the smallest task window" 10
  else
    fail "no listing window"
  fi
  keys_to "Ostrand 2.1.3" alt+f x
else
  fail "no task window"
fi
xvfb_end_program "$work/wm"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; logs in $work"
  exit 1
fi
rm -rf "$work"
echo "windows under a window manager: all checks passed"
