#!/bin/sh
# Configures, builds and tests the tree on a PATH without the optional
# tools (clang, tmux, QEMU, socat), and, in a private mount namespace,
# without the sanitizers' runtimes (libasan, libubsan), as on a build
# machine that lacks them. Checks that every test passes or is skipped,
# that the terminal tests are skipped for want of tmux, that neither the
# fuzzer nor the guest tests nor the sanitized tests are there, each group
# standing in ctest's list as one test skipped with its reason, named in
# the last lines of the run, and that the configure said why the sanitized
# tests are left out. The checks of the package and this one are left out.
# Last, a configure that requires the tests' tools (as the package's build
# does) fails without tmux and GoogleTest, and names both, and without the
# locale sources, naming locales.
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
mkdir -p "$work"

# A directory of links to every program on the PATH but the hidden ones;
# the first of a name on the PATH wins, as the shell would find it. It is
# a scratch folder under TMPDIR, not in WORK_DIR: CMake names make by its
# path in the PATH, which no Makefile can run where it holds a space (a
# build under "a b/").
bin=$(mktemp -d "${TMPDIR:-/tmp}/chaser-path-XXXXXX")
trap 'rm -rf "$bin"' EXIT
old_ifs=$IFS
IFS=:
for directory in $PATH; do
  IFS=$old_ifs
  [ -d "$directory" ] || continue
  for program in "$directory"/*; do
    name=${program##*/}
    case $name in clang* | tmux | qemu-system-* | socat) continue ;; esac
    [ -x "$program" ] && [ ! -e "$bin/$name" ] && ln -s "$program" "$bin/$name"
  done
done
IFS=$old_ifs

fail() {
  echo "$*"
  exit 1
}

unset CC CXX MAKEFLAGS MAKELEVEL
export PATH="$bin"
! command -v tmux >/dev/null || fail "tmux is still found"
jobs=$(nproc)
cmake -S "$source" -B "$work/build" -DBUILD_TESTING=ON >"$work/configure.log" 2>&1 ||
  fail "configure failed: $(cat "$work/configure.log")"
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || fail "build failed: $(tail -n 40 "$work/build.log")"
ctest --test-dir "$work/build" -j "$jobs" --output-on-failure -LE 'package|without_tools' \
  >"$work/ctest.log" 2>&1 || fail "tests failed: $(grep -E "\*\*\*Failed|\*\*\*Timeout" "$work/ctest.log"; sed -n "/tests passed/,\$p" "$work/ctest.log")"

tests=$(ctest --test-dir "$work/build" -N)
# A group left out: none of its tests is listed but NAME.left_out, which
# the run skipped and named in its last lines with the reason.
left_out() {  # left_out NAME WHAT REASON
  ! printf '%s\n' "$tests" | grep -v " $1\.left_out\$" | grep -Eq " $1([._]|\$)" || fail "$2 are there: $tests"
  sed -n '/The following tests did not run/,$p' "$work/ctest.log" | grep -q " $1\.left_out (Skipped)" ||
    fail "the run's last lines do not say that $2 are left out: $(tail -n 15 "$work/ctest.log")"
  ctest --test-dir "$work/build" -R "^$1\.left_out\$" --verbose 2>&1 | grep -q "SKIPPED: .*$3" ||
    fail "$1.left_out does not say: $3"
}
left_out key_decoder_fuzzer "the fuzzer's tests without clang" "no clang++"
left_out guest "the guest tests without QEMU" "qemu-system-x86_64"
if $runtimes_hidden; then
  left_out sanitized "the sanitized tests without their runtimes" "cannot link"
  grep 'The sanitized tests are left out: .*ld: ' "$work/configure.log" ||
    fail "the configure does not say why the sanitized tests are left out: $(cat "$work/configure.log")"
fi
grep -q 'Skipped' "$work/ctest.log" || fail "no test was skipped without tmux: $(cat "$work/ctest.log")"
ctest --test-dir "$work/build" -R '^real_binary\.first_step' --verbose 2>&1 | grep -q 'tmux not found' ||
  fail "a terminal test does not say that tmux is missing"
grep -E 'tests passed|Skipped' "$work/ctest.log"

! cmake -S "$source" -B "$work/required" -DBUILD_TESTING=ON -DCHASER_TESTS_REQUIRED=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/required.log" 2>&1 ||
  fail "the tests' tools are required, and the configure passed without tmux and GoogleTest"
grep -q 'The tests need what is missing here: GoogleTest (libgtest-dev), tmux' "$work/required.log" ||
  fail "the configure does not name the missing tools: $(cat "$work/required.log")"
! cmake -S "$source" -B "$work/no-locales" -DBUILD_TESTING=ON -DCHASER_TESTS_REQUIRED=ON \
  -DCHASER_LOCALE_SOURCES="$work/no-locales" >"$work/no-locales.log" 2>&1 ||
  fail "the tests' tools are required, and the configure passed without the locale sources"
grep -q 'The tests need what is missing here: .*the locale sources (locales)' "$work/no-locales.log" ||
  fail "the configure does not name the missing locales: $(cat "$work/no-locales.log")"
rm -rf "$work"
