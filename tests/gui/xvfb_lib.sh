# Helpers for driving ostrandw under a virtual X display (Xvfb) with
# xdotool; sourced by the Xvfb test and by scripts/screenshots.sh.
#
# There is no window manager on the display: windows are found by their
# titles and given the keyboard focus explicitly before keys are sent.

XVFB_PID=""
XVFB_LOG=""
XVFB_AUTH=""
XVFB_LOCK=""
XVFB_NUMBER=""

# Starts one Xvfb that chooses its display itself (-displayfd: the first
# number whose name no server holds) and listens on that name alone, in the
# kernel's abstract socket space: no file in /tmp/.X11-unix is made, taken
# over or removed (with -displayfd Xvfb heeds no lock file, and would take
# the socket file of a server that listens on a file alone), and as long as
# it runs no other server can hold its name. Only clients that hold the
# cookie in $XVFB_AUTH may connect. Sets XVFB_PID, XVFB_LOG and XVFB_NUMBER;
# answers 1 (nothing left running) when the server does not start.
xvfb_launch() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  XVFB_LOG=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -nolisten unix -auth "$XVFB_AUTH" \
    3>"$fifo" >"$XVFB_LOG" 2>&1 &
  XVFB_PID=$!
  XVFB_NUMBER=""
  read -r -t 15 XVFB_NUMBER <"$fifo" || true
  rm -f "$fifo"
  [ -n "$XVFB_NUMBER" ] && return 0
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
  return 1
}

# Starts Xvfb on a display it chooses itself and exports DISPLAY, and
# XAUTHORITY with a cookie of this run's own that the server demands, so
# that the test's programs talk to this server alone and no program of
# another run can drive its windows. A number whose socket file or lock
# file another server holds (one that listens on no abstract name) is not
# used: that server's clients would come to this one. The server that chose
# it keeps it while the next one chooses, and goes once one is found. The
# display is then locked as an X server locks it (/tmp/.XN-lock with the
# server's process number), for those that choose a display by lock files.
# Answers 1, with a message, when no display server can be started.
xvfb_start() {
  local missing="" tool
  for tool in Xvfb xdotool xauth; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
  done
  if [ -n "$missing" ]; then
    echo "no display server: missing$missing (Debian packages xvfb, xdotool, xauth)"
    return 1
  fi
  # One entry for every display (family "wild", no number), as xauth nlist
  # writes it: the server takes its cookie whatever number it chooses.
  local cookie name
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  name=$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')
  XVFB_AUTH=$(mktemp)
  if ! echo "ffff 0000  0000  0012 $name 0010 $cookie" | xauth -q -f "$XVFB_AUTH" nmerge -; then
    echo "no display server: xauth could not write $XVFB_AUTH"
    xvfb_stop
    return 1
  fi
  export XAUTHORITY="$XVFB_AUTH"
  local held=() logs=() tries started=1
  for tries in 1 2 3 4 5 6 7 8; do
    xvfb_launch || { started=0; break; }
    if [ ! -e "/tmp/.X11-unix/X$XVFB_NUMBER" ] &&
      (set -C && umask 222 && printf '%10d\n' "$XVFB_PID" >"/tmp/.X$XVFB_NUMBER-lock") 2>/dev/null; then
      XVFB_LOCK="/tmp/.X$XVFB_NUMBER-lock"
      break
    fi
    held+=("$XVFB_PID")
    logs+=("$XVFB_LOG")
    XVFB_PID=""
  done
  local pid
  for pid in "${held[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [ ${#logs[@]} -gt 0 ] && rm -f "${logs[@]}"
  if [ "$started" = 0 ]; then
    echo "no display server: Xvfb did not start"
    cat "$XVFB_LOG"
  elif [ -z "$XVFB_PID" ]; then
    echo "no display server: the $tries displays Xvfb chose were other servers'" \
      "(/tmp/.X11-unix/XN or /tmp/.XN-lock)"
  fi
  if [ -z "$XVFB_PID" ]; then
    xvfb_stop
    return 1
  fi
  export DISPLAY=":$XVFB_NUMBER"
  return 0
}

# Skips the test (exit status 77, "SKIPPED: the WHAT test needs TOOL") when
# one of the tools that follow is missing.
xvfb_need_tools() {  # $1: WHAT, then the tools
  local what=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: the $what test needs $tool"
      exit 77
    fi
  done
}

# The start of an Xvfb test: the display server (or the skipped test's
# exit status 77, "SKIPPED: the Xvfb test of WHAT needs a display server"),
# a scratch directory $work (xvfb-NAME-XXXXXX under $OSTRAND_TEST_TMP), the
# server stopped on exit, the failure count that fail adds to, and the
# sanitizer build's leak suppressions (fontconfig's caches).
xvfb_test_begin() {  # $1: WHAT, $2: NAME
  if ! xvfb_start; then
    echo "SKIPPED: the Xvfb test of $1 needs a display server"
    exit 77
  fi
  work=$(mktemp -d "${OSTRAND_TEST_TMP:-/tmp}/xvfb-$2-XXXXXX" 2>/dev/null || mktemp -d)
  trap 'xvfb_stop' EXIT
  failures=0
  local lib_dir
  lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  export LSAN_OPTIONS="suppressions=$lib_dir/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
}

# A failed check of an Xvfb test (counted), and a step of its log; both
# with the seconds since the test began.
fail() {
  echo "FAILED ($SECONDS s): $*"
  failures=$((failures + 1))
}
step() { echo "$SECONDS s: $*"; }

# True while the display server runs (else says so, with its log).
xvfb_alive() {
  if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then return 0; fi
  echo "the display server has stopped:" >&2
  cat "$XVFB_LOG" >&2
  return 1
}

xvfb_stop() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    # The lock goes with the server, unless another has taken it since.
    if [ -n "$XVFB_LOCK" ] && [ "$(tr -d ' ' <"$XVFB_LOCK" 2>/dev/null)" = "$XVFB_PID" ]; then
      rm -f "$XVFB_LOCK"
    fi
    XVFB_PID=""
  fi
  XVFB_LOCK=""
  [ -n "$XVFB_LOG" ] && rm -f "$XVFB_LOG"
  XVFB_LOG=""
  [ -n "$XVFB_AUTH" ] && rm -f "$XVFB_AUTH"
  XVFB_AUTH=""
}

# Starts the command that follows in directory $2, its output in $1.out and
# $1.err, as $PID.
PID=""
start_program() {  # $1: its log, $2: its working directory, then the command
  local log=$1 dir=$2
  shift 2
  xvfb_alive || fail "no display for $*"
  (cd "$dir" && exec "$@" >"$log.out" 2>"$log.err") &
  PID=$!
}

# True when the two PNG files show the same pixels.
same_image() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]
}

# Waits (up to 30 s) for the program running as $PID to end, then checks
# its exit status and that its standard error ($1.err) holds no report from
# the sanitizers; each check that fails is counted by fail.
xvfb_end_program() {  # $1: its log, $2: the exit status expected (0)
  local status=0 expected=${2:-0}
  for _ in $(seq 1 150); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$PID" 2>/dev/null; then
    fail "the program did not end"
    kill "$PID"
  fi
  wait "$PID" || status=$?
  [ "$status" -eq "$expected" ] || fail "ended with status $status, not $expected"
  if grep -qE "Sanitizer|runtime error" "$1.err"; then
    fail "sanitizer report:"
    cat "$1.err"
  fi
}

# Waits (up to 60 s: a sanitizer build on a busy machine starts slowly) for
# a window whose title is exactly $1; prints its id.
wait_window() {
  local id
  for _ in $(seq 1 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  echo "no window '$1' appeared" >&2
  return 1
}

# Waits (up to 60 s) until no visible window has the title $1.
wait_gone() {
  for _ in $(seq 1 300); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  echo "window '$1' did not close" >&2
  return 1
}

# Gives the window titled $1 the keyboard focus, then sends the keys that
# follow (xdotool key names), with a short pause after each.
keys_to() {
  local id
  id=$(wait_window "$1") || return 1
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  shift
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.3
  done
}

# Answers a box titled $1 with the keys that follow, then waits until that
# very window has gone: back-to-back boxes share a title, so the next one
# must not be taken for the one just answered.
answer_box() {
  local title=$1 id
  id=$(wait_window "$title") || return 1
  keys_to "$@" || return 1
  for _ in $(seq 1 300); do
    xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.2
  done
  echo "window '$title' ($id) did not close" >&2
  return 1
}

# Types text into the window titled $1 (which has the focus); "--" keeps a
# text that starts with a minus (a western longitude) from being an option.
type_to() {
  local id
  id=$(wait_window "$1") || return 1
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  xdotool type --delay 20 -- "$2"
  sleep 0.3
}

# Waits for the file chooser titled $1, lets it take the keyboard focus,
# and types $2 into it. The chooser is left open with the name typed.
chooser_type() {
  wait_window "$1" >/dev/null || return 1
  sleep 1  # let the chooser take the keyboard focus
  type_to "$1" "$2"
}

# Runs File > KAVO Import > $1 > Geographic Extents and Image Extents in the
# running ostrandw ($1: the product's menu key, g for ADRG, d for CADRG) and
# types into dialog 101 the area from $2 (top latitude), $3 (left
# longitude), $4 (right) and $5 (bottom) in degrees, $6 x $7 pixels (Tab
# goes from Top Latitude to Left, Right, Bottom, Image X and Image Y). The
# dialog is left open.
geie_area() {
  local area="Define Area Of Interest" key=$1 text
  shift
  keys_to "Ostrand 2.1.3" alt+f k "$key" i || return 1
  wait_window "$area" >/dev/null || return 1
  for text in "$1" "$2" "$3" "$4" "$5"; do
    type_to "$area" "$text"
    keys_to "$area" Tab
  done
  type_to "$area" "$6"
}

# geie_area for ADRG: the area 23-29 N, 2-9 E, $1 x $2 pixels (default
# 120 x 100).
adrg_geie_area() {
  geie_area g 29 2 9 23 "${1:-120}" "${2:-100}"
}

# From dialog 101 with its area typed to the file chooser of the import's
# transmittal header: OK, the questions answered with their first button
# (store the area in vanu.ini, Nearest, 8 bit), the header typed into the
# chooser: $1, else TRANSH01.THF of the folder the chooser shows. $2, when
# given, is a command run before each question is answered, with the
# question's number (1 to 3) as its argument (the screenshots save the
# questions with it). The chooser is left open with the name typed.
adrg_to_chooser() {
  local header=${1:-TRANSH01.THF} before=${2:-} question
  keys_to "Define Area Of Interest" Return || return 1
  for question in 1 2 3; do
    if [ -n "$before" ]; then "$before" "$question" || return 1; fi
    answer_box ostrandw Return || return 1
  done
  chooser_type "Choose transh01.thf file" "$header"
}

# From dialog 101 with its area typed to the import's format list, the
# header and the command before each question as for adrg_to_chooser.
adrg_to_format_list() {
  adrg_to_chooser "$@" || return 1
  answer_box "Choose transh01.thf file" Return || return 1
  wait_window "Image Output Format Selection" >/dev/null
}

# PNG from the format list; waits for its save dialog.
choose_png() {
  answer_box "Image Output Format Selection" Down Down Down Down Down Down Return || return 1
  wait_window "Save PNG file as" >/dev/null
}

# Saves the window titled $1 as the PNG file $2.
window_shot() {
  local id
  id=$(wait_window "$1") || return 1
  sleep 0.5  # let it finish drawing
  import -window "$id" "$2"
}
