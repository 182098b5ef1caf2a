#!/bin/sh
# Runs COMMAND (the tests) with TMPDIR in a private folder, and TMUX_TMPDIR
# in a short one in /tmp for their sockets (a socket's path holds at most
# 107 bytes, whatever TMPDIR is), then checks that it left nothing behind:
# no file or socket in either, and no process it started (each carries
# CHASER_TEST_RUN in its environment). What is left is listed, its
# processes ended and the folders removed; the status is COMMAND's, or 1
# when it passed but left something.
#   usage: check_nothing_left.sh COMMAND [ARGUMENT...]
set -u
run=$(mktemp -d "${TMPDIR:-/tmp}/chaser-run-XXXXXX") || exit 1
sockets=$(mktemp -d /tmp/chaser-sockets-XXXXXX) || {
  rm -rf "$run"
  exit 1
}
mkdir "$run/tmp"
# Others may pass through as they may through /tmp (apt's own user reads
# what autopkgtest puts there), not list it.
chmod 711 "$run" "$run/tmp"
env TMPDIR="$run/tmp" TMUX_TMPDIR="$sockets" CHASER_TEST_RUN="$run" "$@"
status=$?

# The run's processes: a process that ends with its test (a tmux server
# told to end, a watcher) may take a moment, and longer on a busy machine.
left_processes() {
  grep -lzxF "CHASER_TEST_RUN=$run" /proc/[0-9]*/environ 2>/dev/null | sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p'
}
tries=150
while [ -n "$(left_processes)" ] && [ $tries -gt 0 ]; do
  sleep 0.2
  tries=$((tries - 1))
done

left=0
processes=$(left_processes)
if [ -n "$processes" ]; then
  echo "The tests left processes running:"
  for pid in $processes; do
    printf '%s: %s\n' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    kill -KILL "$pid" 2>/dev/null
  done
  left=1
fi
files=$( (cd "$run/tmp" && find . -mindepth 1 | sed 's|^\.|TMPDIR|'
  cd "$sockets" && find . -mindepth 1 | sed 's|^\.|TMUX_TMPDIR|') 2>/dev/null)
if [ -n "$files" ]; then
  echo "The tests left in TMPDIR or in TMUX_TMPDIR, the folder of their sockets:"
  printf '%s\n' "$files"
  left=1
fi
rm -rf "$run" "$sockets"
[ $status -ne 0 ] && exit $status
exit $left
