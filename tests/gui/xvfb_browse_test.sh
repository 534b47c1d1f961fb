#!/usr/bin/env bash
# Browse windows of ostrandw with its FLTK back end under a virtual X
# display, driven by xdotool as a user would:
#  1. a 300-line browse window (the dialog demo) printed to a PostScript
#     file after Printer Setup chose Letter paper; ghostscript reads the
#     pages back (print_pages_check.py: the lines in order, whole pages);
#     a print into an existing file asks before it replaces it;
#  2. the ADRG listings of a sample disc from the menu: the quality listing,
#     opened last, has the keyboard and scrolls with its keys at once (End,
#     Home, Page Down, Page Up, the arrows), then with its scroll bars'
#     arrows and track, and comes back to its first line; the listings lie
#     below the task window's menu bar; File > Print in it prints the
#     listing. On the way the file chooser shows the message on a missing
#     folder of a long path wrapped over several lines.
# The programs must end cleanly (exit status 0, nothing from the
# sanitizers).
#
# Usage: xvfb_browse_test.sh OSTRANDW DIALOG_DEMO MAKE_ADRG_DISC
# Exit status 77 (a skipped test) only when no display server can start.
set -u
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
program=$(abs "$1")
dialog_demo=$(abs "$2")
make_disc=$(abs "$3")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_lib.sh"

xvfb_need_tools "browse window" gs python3 compare
xvfb_test_begin "browse windows" browse

# Waits (up to 60 s) until the file exists and is no longer growing.
wait_file() {
  local size=-1
  for _ in $(seq 1 300); do
    if [ -s "$1" ] && [ "$(stat -c %s "$1")" = "$size" ]; then return 0; fi
    [ -e "$1" ] && size=$(stat -c %s "$1")
    sleep 0.2
  done
  return 1
}

# Sends the keys (xdotool key names) to the window that has the keyboard,
# with a short pause after each.
press() {
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.3
  done
}

# The number of lines of red text in the PNG file $1: bands of rows with
# red pixels, apart by rows without.
red_text_lines() {
  convert "$1" -fuzz 25% -fill black +opaque red -fill white -opaque red -scale '1x!' \
    -threshold 0 txt:- | awk '/white|#FFFFFF/ { if (!on) n++; on = 1; next } /^[0-9]/ { on = 0 }
      END { print n + 0 }'
}

# 1. Printer Setup: Letter (the row below A4), OK. Print: to the file
#    typed in, Print.
step "printing 300 lines"
start_program "$work/print" "$work" "$dialog_demo" print
keys_to "Printer Setup" Down Return || fail "no Printer Setup dialog"
wait_gone "Printer Setup" || fail "OK did not close Printer Setup"
keys_to "Print" ctrl+a || fail "no print dialog"
type_to "Print" "$work/listing.ps"
keys_to "Print" Return
wait_gone "Print" || fail "Print did not close the print dialog"
xvfb_end_program "$work/print"
for i in $(seq 1 300); do
  printf "Line %03d of 300 printed from a browse window\n" "$i"
done >"$work/listing.txt"
if [ -s "$work/listing.ps" ]; then
  python3 "$here/print_pages_check.py" "$work/listing.ps" "$work/listing.txt" 612 792 ||
    fail "the printed pages are not the listing"
else
  fail "nothing was printed"
fi

# 1b. A print into a file that cannot be written whole (a file-size limit
#     far below the pages) fails with a message and leaves the earlier file
#     of that name as it was (the user has said to replace it), with no
#     temporary beside it.
step "a print that fails keeps the earlier file"
printf 'an earlier listing\n' >"$work/kept.ps"
start_program "$work/print_limited" "$work" \
  bash -c 'trap "" XFSZ; ulimit -f 8; exec "$1" print' limited "$dialog_demo"
keys_to "Printer Setup" Return || fail "no Printer Setup dialog"
wait_gone "Printer Setup" || fail "OK did not close Printer Setup"
keys_to "Print" ctrl+a || fail "no print dialog"
type_to "Print" "$work/kept.ps"
keys_to "Print" Return
answer_box "ostrandw" Return || fail "no question before kept.ps is replaced"
wait_gone "Print" || fail "Print did not close the print dialog"
answer_box "ostrandw" Return || fail "no message for the failed print"
xvfb_end_program "$work/print_limited"
[ "$(cat "$work/kept.ps")" = "an earlier listing" ] || fail "the failed print lost the earlier file"
ls -a "$work" | grep -q '^\.kept\.ps\.' && fail "the failed print left its temporary"

# 1c. Print To File into a file that exists asks before it replaces it: No
#     shows the print dialog again, Escape on the question gives up the
#     print; the file is kept and no error is shown.
step "a print asks before it replaces a file"
printf 'a file of the user\n' >"$work/mine.txt"
start_program "$work/print_replace" "$work" "$dialog_demo" print
keys_to "Printer Setup" Return || fail "no Printer Setup dialog"
wait_gone "Printer Setup" || fail "OK did not close Printer Setup"
keys_to "Print" ctrl+a || fail "no print dialog"
type_to "Print" "$work/mine.txt"
keys_to "Print" Return
if answer_box "ostrandw" Tab Return; then
  wait_window "Print" >/dev/null || fail "No on the question did not show the print dialog again"
  keys_to "Print" Return
  answer_box "ostrandw" Escape || fail "no question the second time"
  wait_gone "Print" || fail "cancelling the question did not close the print dialog"
else
  fail "no question before mine.txt is replaced"
fi
xvfb_end_program "$work/print_replace"
[ "$(cat "$work/mine.txt")" = "a file of the user" ] || fail "printing replaced mine.txt unasked"
xdotool search --onlyvisible --name "^ostrandw\$" >/dev/null 2>&1 && fail "a box was left after the print was cancelled"

# 2. File > KAVO Import > ADRG > Browse ADRG Textual Data on a sample disc:
#    the text-file selection as it stands (every listing), the transmittal
#    header file typed into the file chooser. One window per listing; the
#    quality listing opens last, on top.
step "ADRG listings from the menu"
"$make_disc" "$work/disc" || fail "no sample disc"
start_program "$work/browse" "$work/disc" "$program"
keys_to "Ostrand 2.1.3" alt+f k g b || fail "no task window"
keys_to "ADRG Text File Select" Return || fail "no text-file selection"
# A name in a folder that does not exist, its path far wider than the
# chooser: the red "There is no folder ..." wraps over several lines of the
# chooser instead of running off its edge. Then the header's name.
long_folder="$work/no/such/folder/with/a/rather/long/name/that/runs/well/past/the/width/of/the/file/chooser/$(printf 'sub%02d/' $(seq 1 12))"
chooser_type "Choose transh01.thf file" "${long_folder}TRANSH01.THF" || fail "no file chooser"
keys_to "Choose transh01.thf file" Return
window_shot "Choose transh01.thf file" "$work/no_folder.png"
lines=$(red_text_lines "$work/no_folder.png")
[ "$lines" -ge 3 ] || fail "the message on the missing folder takes $lines line(s), not 3 or more"
keys_to "Choose transh01.thf file" ctrl+a BackSpace
type_to "Choose transh01.thf file" "TRANSH01.THF" || fail "no file chooser"
keys_to "Choose transh01.thf file" Return
listing="Quality Information File Listing"
if id=$(wait_window "$listing"); then
  # The new listing has the keyboard: its keys scroll it at once, with no
  # click and no focus given by hand (the pointer rests outside it).
  xdotool mousemove 0 0
  window_shot "$listing" "$work/top.png"
  for pair in "End Home" "Page_Down Page_Up" "Down Up"; do
    set -- $pair
    press "$1"
    window_shot "$listing" "$work/$1.png"
    same_image "$work/top.png" "$work/$1.png" && fail "$1 did not scroll the new listing"
    press "$2"
    window_shot "$listing" "$work/$2.png"
    same_image "$work/top.png" "$work/$2.png" || fail "$2 did not come back to the top"
  done
  # Clicks on the scroll bars' arrows: three lines down and back up, a step
  # to the right and back.
  eval "$(xdotool getwindowgeometry --shell "$id")"
  click_at() {  # x y [times]
    for _ in $(seq 1 "${3:-1}"); do
      xdotool mousemove --window "$id" "$1" "$2" click 1
      sleep 0.3
    done
  }
  click_at $((WIDTH - 8)) $((HEIGHT - 16 - 8)) 3  # the down arrow
  window_shot "$listing" "$work/arrow_down.png"
  same_image "$work/top.png" "$work/arrow_down.png" && fail "the down arrow did not scroll"
  click_at $((WIDTH - 8)) $((25 + 8)) 3  # the up arrow, below the menu bar
  window_shot "$listing" "$work/arrow_up.png"
  same_image "$work/top.png" "$work/arrow_up.png" || fail "the up arrow did not come back"
  click_at $((WIDTH - 16 - 8)) $((HEIGHT - 8))  # the right arrow
  window_shot "$listing" "$work/arrow_right.png"
  same_image "$work/top.png" "$work/arrow_right.png" && fail "the right arrow did not scroll"
  click_at 8 $((HEIGHT - 8))  # the left arrow
  window_shot "$listing" "$work/arrow_left.png"
  same_image "$work/top.png" "$work/arrow_left.png" || fail "the left arrow did not come back"
  # A click on the vertical scroll bar below its thumb.
  xdotool mousemove --window "$id" $((WIDTH - 8)) $((HEIGHT - 40)) click 1
  sleep 0.5
  window_shot "$listing" "$work/bar.png"
  same_image "$work/top.png" "$work/bar.png" && fail "the scroll bar did not scroll"
  keys_to "$listing" Page_Up Page_Up Page_Up Page_Up Page_Up Page_Up Page_Up Page_Up
  window_shot "$listing" "$work/back.png"
  same_image "$work/top.png" "$work/back.png" || fail "Page Up did not come back to the top"
  # Every listing lies below the task window's menu bar, which stays in
  # reach (the listings open inside the task window's client area).
  task_id=$(wait_window "Ostrand 2.1.3")
  task_top=$(xdotool getwindowgeometry --shell "$task_id" | sed -n 's/^Y=//p')
  for listing_id in $(xdotool search --onlyvisible --name "Listing\$"); do
    top=$(xdotool getwindowgeometry --shell "$listing_id" | sed -n 's/^Y=//p')
    [ "$top" -ge $((task_top + 25)) ] || fail "a listing covers the task window's menu bar"
  done
  # File > Print from the listing's own menu.
  keys_to "$listing" alt+f p
  keys_to "Print" ctrl+a || fail "File > Print showed no print dialog"
  type_to "Print" "$work/quality.ps"
  keys_to "Print" Return
  wait_gone "Print" || fail "Print did not close the print dialog"
  if wait_file "$work/quality.ps"; then
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -o "$work/quality.txt" "$work/quality.ps"
    grep -q "QUALITY FILE" "$work/quality.txt" || fail "the printed listing lacks its first line"
  else
    fail "File > Print printed nothing"
  fi
else
  fail "no window '$listing'"
fi
keys_to "Ostrand 2.1.3" alt+f x
xvfb_end_program "$work/browse"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; logs in $work"
  exit 1
fi
rm -rf "$work"
echo "browse windows under Xvfb: all checks passed"
