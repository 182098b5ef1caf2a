#!/bin/sh
# make and the README's cmake commands share one build folder: after make
# (which configures the folder and builds the program alone), cmake -S . -B
# on the same folder keeps the tests on and ctest finds them. The folder,
# made inside a git work tree, is ignored by git: nothing of it shows in
# git status. make takes as many jobs as DEB_BUILD_OPTIONS' parallel=
# gives (a package build runs this test), else its own count.
#   usage: check_make_then_cmake.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
unset MAKEFLAGS MAKELEVEL  # the make that runs the tests is not this one's
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "$*"
  exit 1
}

jobs=$(printf '%s\n' "${DEB_BUILD_OPTIONS:-}" | tr -s ' \t' '\n\n' | sed -n 's/^parallel=\([1-9][0-9]*\)$/\1/p' | tail -n 1)
make -C "$source" BUILD_DIR="$work/build" ${jobs:+JOBS=$jobs} >"$work/make.log" 2>&1 || fail "make failed: $(tail -n 20 "$work/make.log")"
[ -x "$work/build/chaser" ] || fail "make built no program"
cmake -S "$source" -B "$work/build" >"$work/cmake.log" 2>&1 || fail "cmake failed: $(cat "$work/cmake.log")"
grep -qx 'BUILD_TESTING:BOOL=ON' "$work/build/CMakeCache.txt" || fail "the tests are off after make"
tests=$(ctest --test-dir "$work/build" -N | sed -n 's/^Total Tests: //p')
[ "${tests:-0}" -gt 0 ] || fail "ctest finds no test after make: $(ctest --test-dir "$work/build" -N)"
if command -v git >/dev/null; then
  git init -q "$work"
  shown=$(git -C "$work" status --porcelain --untracked-files=all -- build)
  [ -z "$shown" ] || fail "git status shows the build folder: $(printf '%s\n' "$shown" | head -n 5)"
else
  echo "git not found: that git ignores the build folder is not checked"
fi
echo "after make, ctest finds $tests tests"
rm -rf "$work"
