#!/bin/sh
# A test killed while its tmux server runs (as ctest kills one that runs out
# of time) leaves nothing behind either: KILLED_SESSION (killed_session.cc)
# is run under check_nothing_left.sh and killed once its server's socket is
# there, and the check must find no server, socket, file or process left.
#   usage: check_killed_test_leaves_nothing.sh KILLED_SESSION
set -eu
command -v tmux >/dev/null || { echo "SKIPPED: tmux not found"; exit 77; }
exec "$(dirname "$0")/check_nothing_left.sh" sh -c '
  "$0" &
  tests=$!
  tries=200
  until ls "$TMPDIR"/chaser-tmux-*/tmux-*/* >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || { echo "no tmux server started"; kill -KILL $tests; exit 1; }
    sleep 0.05
  done
  kill -KILL $tests
  wait $tests || true
  echo "killed with its tmux server running"' "$1"
