#!/bin/sh
# Runs COMMAND (the tests) with TMPDIR in a private folder, and TMUX_TMPDIR
# in a short one in /tmp for their sockets (a socket's path holds at most
# 107 bytes, whatever TMPDIR is), then checks that it left nothing behind:
# no file or socket in either, no process it started (each carries
# CHASER_TEST_RUN in its environment), and nothing written in the user's
# HOME but the project's own cache (${XDG_CACHE_HOME:-$HOME/.cache}/chaser,
# which holds the guests' kernel and the package tests' Debian root) and
# each FOLDER left out (the checkout and its build folder, which may be in
# HOME, and which ctest writes its logs into). What is left is listed, its
# processes ended and the folders removed; the status is COMMAND's, or 1
# when it passed but left something.
#   usage: check_nothing_left.sh [--leave-out FOLDER]... COMMAND [ARGUMENT...]
set -u
home=${HOME:-}
home=${home%/}
[ -z "$home" ] || [ ! -d "$home" ] || home=$(cd "$home" && pwd -P)
cache=${XDG_CACHE_HOME:-$home/.cache}
cache=${cache%/}/chaser
# Each FOLDER as find names it below HOME, one a line.
left_out=
while [ "${1:-}" = --leave-out ]; do
  folder=$(cd "$2" 2>/dev/null && pwd -P) || {
    echo "no folder $2 to leave out" >&2
    exit 2
  }
  left_out="$left_out$folder
"
  shift 2
done
run=$(mktemp -d "${TMPDIR:-/tmp}/chaser-run-XXXXXX") || exit 1
sockets=$(mktemp -d /tmp/chaser-sockets-XXXXXX) || {
  rm -rf "$run"
  exit 1
}
mkdir "$run/tmp"
# Others may pass through as they may through /tmp (apt's own user reads
# what autopkgtest puts there), not list it.
chmod 711 "$run" "$run/tmp"
# What is newer than the stamp (written, made, removed from, or its mode
# or owner changed) was changed during the run.
touch "$run/started"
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
# The user's HOME (none, or /, a system account's, is not compared): any
# change but in the cache and the folders left out, and in the folders on
# the way to each whose next one down changed (the cache made, or its
# folder).
if [ -n "$home" ] && [ -d "$home" ]; then
  : >"$run/allowed"
  set -- -path "$cache" -prune
  while IFS= read -r kept; do
    [ -n "$kept" ] || continue
    printf '%s\n' "$kept" >>"$run/allowed"
    set -- "$@" -o -path "$kept" -prune
    below=$kept
    while [ "${below#"$home"/}" != "$below" ] && [ "$below" -nt "$run/started" ]; do
      below=${below%/*}
      printf '%s\n' "$below" >>"$run/allowed"
    done
  done <<KEPT
$cache
$left_out
KEPT
  changed=$(find "$home" -xdev \( "$@" \) -o \( -newer "$run/started" -o -cnewer "$run/started" \) -print \
    2>/dev/null | grep -vxF -f "$run/allowed")
  if [ -n "$changed" ]; then
    echo "The tests changed the user's HOME, outside $cache:"
    printf '%s\n' "$changed"
    left=1
  fi
fi
rm -rf "$run" "$sockets"
[ $status -ne 0 ] && exit $status
exit $left
