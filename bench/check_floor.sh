#!/usr/bin/env bash
# The bench's floor makes a step's four system calls and no other: after
# its set-up, each step is the sleep to its deadline, the keyboard query,
# the port byte (the stand-in's one write to its log) and one write of the
# value row's change, and the port gets the light's patterns in order.
#   usage: check_floor.sh CHASER_BENCH STANDIN_LIBRARY
# Exits 77 (skipped) without strace.
set -euo pipefail
bench=$1 standin=$2
command -v strace >/dev/null || { echo "strace is missing: the floor's system calls cannot be counted"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-floor-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The dynamic loader splits LD_PRELOAD at spaces and colons: a build
# folder whose path holds one is reached through a link.
case $standin in
  *[\ :]*) ln -s "$standin" "$work/standin.so" && standin=$work/standin.so ;;
esac

# Until the port has had 60 bytes (steps of 5 ms, a third of a second on
# a quiet machine), however long a busy machine takes to start it, within
# a minute.
strace -o "$work/trace" -E "LD_PRELOAD=$standin" -E PORT_STANDIN_PORTS=parport0@0x378 \
  -E "PORT_STANDIN_LOG=$work/log" "$bench" --floor </dev/null >"$work/out" &
tracer=$!
for _ in $(seq 600); do
  written=$(grep -sc '^write ' "$work/log" || true)
  [ "${written:-0}" -ge 60 ] && break
  sleep 0.1
done
pkill -TERM -P "$tracer" 2>/dev/null || true  # the floor, which strace follows
wait "$tracer" || true

# The steps, one line each: the names of its calls (and the descriptor
# each used), from the first sleep on; the last step may be cut short.
steps=$(awk '
  /^clock_nanosleep\(CLOCK_MONOTONIC, TIMER_ABSTIME/ { if (step != "") print step; step = "sleep"; next }
  step == "" { next }
  /^ioctl\(0, FIONREAD/ { step = step " keyboard"; next }
  /^write\(1, / { step = step " terminal"; next }
  /^write\([0-9]+, "write / { step = step " port"; next }
  /^(\+\+\+|---)/ { next }
  { step = step " OTHER:" $0 }' "$work/trace")
count=$(printf '%s\n' "$steps" | grep -c . || true)
[ "$count" -ge 50 ] || { echo "only $count steps while the port had 60 bytes"; exit 1; }
wrong=$(printf '%s\n' "$steps" | grep -vx 'sleep keyboard port terminal' || true)
[ -z "$wrong" ] || { echo "steps that are not sleep, keyboard, port, terminal:"; printf '%s\n' "$wrong" | head; exit 1; }

# The port's bytes, and the value row's changes on the terminal.
bytes=$(awk '$1 == "write" { printf "%s ", $3 }' "$work/log")
[[ $bytes == "1 2 4 8 16 32 64 128 1 2 "* ]] || { echo "the port got: $bytes"; exit 1; }
expected=$'\e[H\e[2J\e[5;27H128\b\b  \b\b\b2\b4\b8\b16\b\b32\b\b64\b\b128\b\b  '
[[ $(cat "$work/out") == "$expected"* ]] || { echo "the terminal got:"; od -c "$work/out" | head; exit 1; }
