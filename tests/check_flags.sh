#!/bin/sh
# Checks that the flags of the environment win over the project's defaults:
# configured alone, the program is compiled with the project's hardening
# flags; configured with CXXFLAGS, CPPFLAGS and LDFLAGS of other kinds
# (another _FORTIFY_SOURCE level, another optimisation, no stack protector,
# lazy binding), it is compiled and linked with those and with none of the
# defaults they replace, and nothing undoes them (-U).
#   usage: check_flags.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
unset CXXFLAGS CPPFLAGS LDFLAGS CFLAGS

fail() {
  echo "$*"
  exit 1
}

# The compile command of main.cc and the link command of the program.
commands() {
  build=$1
  shift
  env "$@" cmake -S "$source" -B "$build" -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >"$build.log" 2>&1 || fail "configure failed: $(cat "$build.log")"
  grep '"command":.*chaser/main\.cc' "$build/compile_commands.json" >"$build.compile" || fail "no command for main.cc"
  cp "$build/CMakeFiles/chaser.dir/link.txt" "$build.link"
}

# has FILE WORD: the command holds the word, as a whole word, or quoted
# as a word with a space is (\"-ffile-prefix-map=/a b=.\" in the JSON).
has() {
  grep -Eq -- "(^| |\")$2( |\\\\?\"|$)" "$1"
}

commands "$work/defaults"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -O2 "-ffile-prefix-map=$source=."; do
  has "$work/defaults.compile" "$flag" || fail "the default build lacks $flag: $(cat "$work/defaults.compile")"
done
has "$work/defaults.link" -Wl,-z,now || fail "the default link lacks -z now: $(cat "$work/defaults.link")"

commands "$work/given" CXXFLAGS="-O1 -fno-stack-protector" CPPFLAGS=-D_FORTIFY_SOURCE=3 LDFLAGS=-Wl,-z,lazy
for flag in -D_FORTIFY_SOURCE=3 -O1 -fno-stack-protector; do
  has "$work/given.compile" "$flag" || fail "the flag given $flag is lost: $(cat "$work/given.compile")"
done
for flag in -D_FORTIFY_SOURCE=2 -U_FORTIFY_SOURCE -O2 -fstack-protector-strong; do
  ! has "$work/given.compile" "$flag" || fail "$flag overrides the flags given: $(cat "$work/given.compile")"
done
has "$work/given.link" -Wl,-z,lazy || fail "the link lost -z lazy: $(cat "$work/given.link")"
! has "$work/given.link" -Wl,-z,now || fail "-z now overrides -z lazy: $(cat "$work/given.link")"

# CPPFLAGS that debhelper already put into CXXFLAGS are not given twice.
commands "$work/both" CXXFLAGS="-O2 -D_FORTIFY_SOURCE=3" CPPFLAGS=-D_FORTIFY_SOURCE=3
[ "$(grep -o -- '-D_FORTIFY_SOURCE=3' "$work/both.compile" | wc -l)" -eq 1 ] ||
  fail "CPPFLAGS are given twice: $(cat "$work/both.compile")"
rm -rf "$work"
