#!/usr/bin/env bash
# ostrandw started without a display it can open: DISPLAY unset, and
# DISPLAY naming a display that does not answer. Each run must end with
# exit status 1 and a message that says no display could be opened, why,
# and that ostrandc runs without one; nothing from the sanitizers.
#
# Usage: no_display_test.sh OSTRANDW
set -u
program=$1
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
err=$(mktemp)
trap 'rm -f "$err"' EXIT

# $1: what the run is, $2: the reason the message must give; the command
# follows.
check() {
  local what=$1 reason=$2 status=0
  shift 2
  "$@" >/dev/null 2>"$err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "$what: exit status $status, not 1"
  grep -q "no display could be opened" "$err" || fail "$what: no message that no display could be opened"
  grep -qF "$reason" "$err" || fail "$what: the message does not say '$reason'"
  grep -q "ostrandc runs without" "$err" || fail "$what: the message does not name ostrandc"
  grep -qE "Sanitizer|runtime error" "$err" && fail "$what: sanitizer report"
  echo "$what:"
  cat "$err"
}

check "DISPLAY not set" "DISPLAY is not set" env -u DISPLAY "$program"
# A display number no server uses (no socket of that number exists).
check "DISPLAY names no display" 'DISPLAY is ":65533"' env DISPLAY=:65533 "$program"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "ostrandw without a display: all checks passed"
