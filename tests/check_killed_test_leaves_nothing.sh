#!/bin/sh
# A test that ends early with its tmux server running, killed (as ctest
# kills one that runs out of time) or returning from a failure, leaves
# nothing behind, not even a program that outlives its terminal's hang-up:
# KILLED_SESSION (killed_session.cc) is run under check_nothing_left.sh,
# with a TMPDIR as long and as private as a system may give, and the check
# must find no server, socket, file or process left.
#   usage: check_killed_test_leaves_nothing.sh KILLED_SESSION killed|returns
set -eu
command -v tmux >/dev/null || { echo "SKIPPED: tmux not found"; exit 77; }
private=$(mktemp -d "${TMPDIR:-/tmp}/chaser-private-XXXXXX")
trap 'rm -rf "$private"' EXIT
long="$private/a-folder-whose-long-name-leaves-no-room-for-a-socket"
mkdir -m 700 "$long" "$private/home"
# A HOME of its own, which the check compares too: the user's may change
# meanwhile through no fault of the test's.
HOME=$private/home TMPDIR=$long "$(dirname "$0")/check_nothing_left.sh" sh -c '
  [ "$1" = killed ] || exec "$0" "$1"
  "$0" killed >"$TMPDIR/said" &
  tests=$!
  # A generous guard: on a busy machine the server may take a while.
  tries=1200
  until grep -q running "$TMPDIR/said"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] && kill -0 $tests 2>/dev/null || {
      cat "$TMPDIR/said"
      kill -KILL $tests
      rm "$TMPDIR/said"
      exit 1
    }
    sleep 0.05
  done
  kill -KILL $tests
  wait $tests || true
  rm "$TMPDIR/said"
  echo "killed with its tmux server running"' "$1" "$2"
