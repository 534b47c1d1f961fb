#!/usr/bin/env bash
# An Xvfb test run beside the X servers of another run, on the displays
# the tests' servers would otherwise take first:
#
#   :0  a server that listens on its socket file alone (as servers started
#       with -nolisten local do) and holds the lock file /tmp/.X0-lock;
#   :1  an ordinary Xvfb.
#
# The display server of xvfb_lib.sh must take neither display, refuse a
# program that does not hold its cookie, and remove its lock when it stops;
# the Xvfb test given then runs as it does alone; and afterwards both other
# servers still answer on their displays as themselves (told apart by their
# screen sizes). The run has a network and mount namespace of its own (its
# own abstract socket names, its own /tmp), so the machine's own X servers
# play no part and are not disturbed. The folders of the real /tmp that the
# run needs (the checkout, the build, the working and scratch folders,
# wherever they lie there) are bound into its own /tmp at their paths.
#
# Usage: xvfb_beside_test.sh XVFB_TEST_SCRIPT [ITS ARGUMENTS...]
# Exit status 77 (a skipped test) when no namespace or display server can
# be had, or when the wrapped test skips.
set -u
here=$(cd "$(dirname "$0")" && pwd)

if [ "${XVFB_BESIDE_INSIDE:-}" != 1 ]; then
  # Root gets the namespaces directly, another user through a user
  # namespace of its own where the system allows one.
  if [ "$(id -u)" = 0 ]; then
    unshare=(unshare --net --mount --fork)
  else
    unshare=(unshare --user --map-root-user --net --mount --fork)
  fi
  if ! command -v unshare >/dev/null 2>&1 || ! "${unshare[@]}" true 2>/dev/null; then
    echo "SKIPPED: no network and mount namespace of its own (${unshare[*]})"
    exit 77
  fi
  XVFB_BESIDE_INSIDE=1 exec "${unshare[@]}" bash "$0" "$@"
fi

# The top folders (or files) of /tmp that hold what the run needs: this
# script's folder, the working folder, the arguments that name files, the
# scratch folder; one a line.
tmp_tops() {
  local path real
  for path in "$here" "$PWD" "$@" "${OSTRAND_TEST_TMP:-}"; do
    if [ -z "$path" ] || [ ! -e "$path" ]; then continue; fi
    real=$(realpath "$path") || continue
    case "$real" in
      /tmp/?*)
        real=${real#/tmp/}
        echo "/tmp/${real%%/*}"
        ;;
    esac
  done | sort -u
}

# Each of them is opened before the run's own /tmp covers the real one, and
# bound through that descriptor at its path in the new one (a path would
# lead into the new /tmp, hence no canonical path for mount).
tops=()
descriptors=()
while IFS= read -r top; do
  exec {descriptor}<"$top"
  tops+=("$top")
  descriptors+=("$descriptor")
done < <(tmp_tops "$@")
if ! mount -t tmpfs -o mode=1777 tmpfs /tmp; then
  echo "SKIPPED: no /tmp of its own"
  exit 77
fi
for i in "${!tops[@]}"; do
  from=/proc/$$/fd/${descriptors[i]}
  if [ -d "$from" ]; then mkdir -p "${tops[i]}"; else : >"${tops[i]}"; fi
  if ! mount --no-canonicalize --bind "$from" "${tops[i]}"; then
    echo "FAILED: ${tops[i]} could not be bound into the test's own /tmp"
    exit 1
  fi
  descriptor=${descriptors[i]}
  exec {descriptor}<&-
done
. "$here/xvfb_lib.sh"
for tool in Xvfb xdpyinfo xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the test beside other displays needs $tool"
    exit 77
  fi
done
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The other run's servers, each answering with its own screen size.
Xvfb :0 -nolisten tcp -nolisten local -screen 0 640x480x24 >/tmp/other0.log 2>&1 &
other0=$!
Xvfb :1 -nolisten tcp -screen 0 800x600x24 >/tmp/other1.log 2>&1 &
other1=$!
trap 'kill $other0 $other1 2>/dev/null; wait' EXIT
# The screen size that display $1 answers with, to a program without a cookie.
size_of() {
  DISPLAY=$1 XAUTHORITY=/dev/null xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}'
}
for _ in $(seq 1 100); do
  [ "$(size_of :0)" = 640x480 ] && [ "$(size_of :1)" = 800x600 ] && break
  sleep 0.1
done
if [ "$(size_of :0)" != 640x480 ] || [ "$(size_of :1)" != 800x600 ]; then
  echo "SKIPPED: the other servers did not start: $(cat /tmp/other0.log /tmp/other1.log)"
  exit 77
fi

# The library's display server, alone.
if xvfb_start; then
  case "$DISPLAY" in
    :0 | :1) fail "the test's server took the other run's display $DISPLAY" ;;
  esac
  [ "$(size_of :0)" = 640x480 ] || fail "display :0 no longer answers as the other run's server"
  [ -n "$(DISPLAY=$DISPLAY xdpyinfo 2>/dev/null)" ] ||
    fail "the test's server refuses the test's own programs"
  [ -z "$(size_of "$DISPLAY")" ] || fail "the test's server lets in a program without its cookie"
  lock="/tmp/.X${DISPLAY#:}-lock"
  [ -e "$lock" ] || fail "the test's display is not locked"
  xvfb_stop
  [ -e "$lock" ] && fail "the lock of the test's display is left behind"
else
  fail "no display server beside the other run's"
fi
unset DISPLAY XAUTHORITY

# The Xvfb test given, as CTest runs it alone.
status=0
bash "$@" || status=$?
[ "$status" -eq 77 ] && exit 77
[ "$status" -eq 0 ] || fail "the Xvfb test failed beside the other run's servers (status $status)"

[ "$(size_of :0)" = 640x480 ] || fail "display :0 no longer answers as the other run's server"
[ "$(size_of :1)" = 800x600 ] || fail "display :1 no longer answers as the other run's server"
[ -e /tmp/.X0-lock ] || fail "the lock of the other run's display :0 is gone"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Xvfb test beside other displays: all checks passed"
