#!/bin/sh
# Configures, builds and tests the tree on a PATH without the optional
# tools (clang, tmux, QEMU, socat), and, in a private mount namespace,
# without the sanitizers' runtimes (libasan, libubsan), as on a build
# machine that lacks them. Checks that every test passes or is skipped,
# that the terminal tests are skipped for want of tmux, that neither the
# fuzzer nor the guest tests nor the sanitized tests are there, and that
# the configure said why the sanitized tests are left out. The checks of
# the package and this one are left out.
#   usage: check_without_tools.sh SOURCE_DIR WORK_DIR
set -eu

# The runtimes are hidden under empty files, in a mount namespace of this
# check's own: as root, or as a user mapped to root in a user namespace,
# then back to their own user in a nested one.
runtimes_hidden=false
if [ "${1:-}" = --runtimes-hidden ]; then
  shift
  runtimes_hidden=true
elif command -v unshare >/dev/null; then
  hide='for library in libasan.so libasan.a libubsan.so libubsan.a; do
      file=$(c++ -print-file-name=$library)
      case $file in /*) mount --bind /dev/null "$(readlink -f "$file")" || exit 1 ;; esac
    done'
  if [ "$(id -u)" -eq 0 ]; then
    enter="unshare --mount" back=""
  else
    enter="unshare --mount --map-root-user" back="unshare --user --map-user=$(id -u) --map-group=$(id -g)"
  fi
  if $enter true 2>/dev/null; then
    exec $enter sh -c "$hide"'
      exec '"$back"' "$0" --runtimes-hidden "$@"' "$0" "$@"
  fi
fi
$runtimes_hidden || echo "no private mount namespace (unshare): the sanitizers' runtimes stay"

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
if $runtimes_hidden; then
  ! printf '%s\n' "$tests" | grep -q ' sanitized' || fail "the sanitized tests are there without their runtimes"
  grep 'The sanitized tests are left out: .*ld: ' "$work/configure.log" ||
    fail "the configure does not say why the sanitized tests are left out: $(cat "$work/configure.log")"
fi
! printf '%s\n' "$tests" | grep -q ' guest\.' || fail "the guest tests are there without QEMU"
grep -q 'Skipped' "$work/ctest.log" || fail "no test was skipped without tmux: $(cat "$work/ctest.log")"
ctest --test-dir "$work/build" -R '^real_binary\.first_step' --verbose 2>&1 | grep -q 'tmux not found' ||
  fail "a terminal test does not say that tmux is missing"
grep -E 'tests passed|Skipped' "$work/ctest.log"
rm -rf "$work"
