#!/bin/sh
# Configures the tree with the tests (the fuzzer too, where clang links it)
# for Ninja, and checks that Ninja takes the build as a whole: every file
# has one rule that makes it. Nothing is compiled.
#   usage: check_ninja.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
command -v ninja >/dev/null || { echo "SKIPPED: ninja not found (ninja-build)"; exit 77; }
rm -rf "$work"
cmake -G Ninja -S "$source" -B "$work" -DBUILD_TESTING=ON >"$work.log" 2>&1 ||
  { cat "$work.log"; echo "configure for Ninja failed"; exit 1; }
grep -E 'left out' "$work.log" || true
ninja -C "$work" -n >"$work.log" 2>&1 || { tail -n 20 "$work.log"; echo "Ninja refuses the build"; exit 1; }
rm -rf "$work" "$work.log"
