#!/bin/sh
# Configures, builds and tests the tree on a PATH without the optional
# tools (clang, tmux, QEMU, socat), as on a build machine that lacks them,
# and checks that every test passes or is skipped, that the terminal tests
# are skipped for want of tmux, and that neither the fuzzer nor the guest
# tests are there. The checks of the package and this one are left out.
#   usage: check_without_tools.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin"

# A directory of links to every program on the PATH but the hidden ones;
# the first of a name on the PATH wins, as the shell would find it.
old_ifs=$IFS
IFS=:
for directory in $PATH; do
  IFS=$old_ifs
  [ -d "$directory" ] || continue
  for program in "$directory"/*; do
    name=${program##*/}
    case $name in clang* | tmux | qemu-system-* | socat) continue ;; esac
    [ -x "$program" ] && [ ! -e "$work/bin/$name" ] && ln -s "$program" "$work/bin/$name"
  done
done
IFS=$old_ifs

fail() {
  echo "$*"
  exit 1
}

unset CC CXX MAKEFLAGS MAKELEVEL
export PATH="$work/bin"
! command -v tmux >/dev/null || fail "tmux is still found"
jobs=$(nproc)
cmake -S "$source" -B "$work/build" -DBUILD_TESTING=ON >"$work/configure.log" 2>&1 ||
  fail "configure failed: $(cat "$work/configure.log")"
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || fail "build failed: $(tail -n 40 "$work/build.log")"
ctest --test-dir "$work/build" -j "$jobs" --output-on-failure -LE 'package|without_tools' -E '^guest\.' \
  >"$work/ctest.log" 2>&1 || fail "tests failed: $(grep -E "\*\*\*Failed|\*\*\*Timeout" "$work/ctest.log"; sed -n "/tests passed/,\$p" "$work/ctest.log")"

tests=$(ctest --test-dir "$work/build" -N)
! printf '%s\n' "$tests" | grep -q 'key_decoder_fuzzer' || fail "the fuzzer is there without clang"
! printf '%s\n' "$tests" | grep -q ' guest\.' || fail "the guest tests are there without QEMU"
grep -q 'Skipped' "$work/ctest.log" || fail "no test was skipped without tmux: $(cat "$work/ctest.log")"
ctest --test-dir "$work/build" -R '^real_binary\.first_step' --verbose 2>&1 | grep -q 'tmux not found' ||
  fail "a terminal test does not say that tmux is missing"
grep -E 'tests passed|Skipped' "$work/ctest.log"
rm -rf "$work"
