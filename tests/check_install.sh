#!/bin/sh
# Installs with make install into a scratch DESTDIR, under the default
# PREFIX and under /usr, checks the files and their modes, that the
# installed program runs and that each manual page is in its place, dated
# and versioned as the changelog's last entry, then checks that make
# uninstall leaves none of them behind, nor a folder it made, and keeps
# another program's page and its folders. make install-strip installs the
# same files, the program without its debugging information. None of them
# builds or writes anything in the build folder (sudo make install must
# leave the user's build the user's); with nothing built they say so.
#   usage: check_install.sh SOURCE_DIR VERSION
set -eu
source=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
unset MAKEFLAGS MAKELEVEL  # the make that runs the tests is not this one's
export INSTALL_PACKAGES=true  # make installs no package of the machine

fail() {
  echo "$*"
  exit 1
}

expected="bin/chaser -rwxr-xr-x
share/doc/chaser/README.md -rw-r--r--
share/doc/chaser/changelog.gz -rw-r--r--
share/doc/chaser/copyright -rw-r--r--
share/man/fr/man1/chaser.1 -rw-r--r--
share/man/man1/chaser.1 -rw-r--r--"

# The release's date, as dpkg reads the changelog.
date=$(date -u -d "$(dpkg-parsechangelog -l "$source/debian/changelog" -S Date)" +%Y-%m-%d) ||
  fail "dpkg-parsechangelog cannot read the changelog's date"

for target in install install-strip uninstall; do
  make -C "$source" $target BUILD_DIR="$work/build" DESTDIR="$work/root" >"$work/install.log" 2>&1 &&
    fail "make $target with nothing built passed: $(cat "$work/install.log")"
  grep -q "^Nothing is built in $work/build" "$work/install.log" ||
    fail "make $target with nothing built did not say so: $(cat "$work/install.log")"
  [ ! -e "$work/build" ] && [ ! -e "$work/root" ] || fail "make $target with nothing built wrote: $(find "$work")"
done
make -C "$source" BUILD_DIR="$work/build" >"$work/build.log" 2>&1 || fail "make failed: $(cat "$work/build.log")"
# The clock of a file's times moves in steps of a few milliseconds.
sleep 0.1
touch "$work/built"
sleep 0.1

for prefix in "" /usr; do
  set -- BUILD_DIR="$work/build" DESTDIR="$work/root"
  [ -z "$prefix" ] || set -- "$@" PREFIX="$prefix"
  [ -n "$prefix" ] || prefix=/usr/local
  make -C "$source" install "$@" >"$work/install.log" 2>&1 || fail "make install failed: $(cat "$work/install.log")"
  found=$(cd "$work/root$prefix" && find . ! -type d -printf '%P %M\n' | LC_ALL=C sort)
  [ "$found" = "$expected" ] || fail "make install $* put under $prefix:
$found"
  [ "$("$work/root$prefix/bin/chaser" --version)" = "chaser $version" ] || fail "the installed program does not run"
  grep -q '^\.SH NAME' "$work/root$prefix/share/man/man1/chaser.1" || fail "the page in man1 is not the English one"
  grep -q '^\.SH NOM' "$work/root$prefix/share/man/fr/man1/chaser.1" || fail "the page in man/fr/man1 is not the French one"
  for page in man1/chaser.1 fr/man1/chaser.1; do
    grep -q "^\.TH CHASER 1 \"$date\" \"chaser $version\" " "$work/root$prefix/share/man/$page" ||
      fail "$page is not dated $date for $version: $(grep '^\.TH' "$work/root$prefix/share/man/$page")"
  done

  make -C "$source" uninstall "$@" >"$work/uninstall.log" 2>&1 || fail "make uninstall failed: $(cat "$work/uninstall.log")"
  left=$(find "$work/root" ! -type d -o -name 'chaser*' -o -path "$work/root$prefix")
  [ -z "$left" ] || fail "make uninstall $* left: $left"

  mkdir -p "$work/root$prefix/share/man/man1"
  touch "$work/root$prefix/share/man/man1/other.1"
  make -C "$source" install "$@" >"$work/install.log" 2>&1 || fail "make install failed: $(cat "$work/install.log")"
  make -C "$source" uninstall "$@" >"$work/uninstall.log" 2>&1 || fail "make uninstall failed: $(cat "$work/uninstall.log")"
  left=$(cd "$work/root$prefix" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | paste -sd ' ')
  [ "$left" = "share share/man share/man/man1 share/man/man1/other.1" ] ||
    fail "make uninstall $* beside another program's page left: $left"
  rm -rf "$work/root"
done

# The program as make install put it keeps its debugging information;
# make install-strip's, in the same place, has none, and runs.
make -C "$source" install BUILD_DIR="$work/build" DESTDIR="$work/root" >"$work/install.log" 2>&1 ||
  fail "make install failed: $(cat "$work/install.log")"
program=$work/root/usr/local/bin/chaser
objdump -h "$program" | grep -q debug_info || fail "make install's program has no debugging information to strip"
installed=$(cd "$work/root" && find . ! -type d | LC_ALL=C sort)
rm -rf "$work/root"
make -C "$source" install-strip BUILD_DIR="$work/build" DESTDIR="$work/root" >"$work/install.log" 2>&1 ||
  fail "make install-strip failed: $(cat "$work/install.log")"
[ "$(cd "$work/root" && find . ! -type d | LC_ALL=C sort)" = "$installed" ] ||
  fail "make install-strip installs other files than make install: $(cd "$work/root" && find . ! -type d)"
! objdump -h "$program" | grep -q debug_info || fail "make install-strip's program keeps its debugging information"
[ "$("$program" --version)" = "chaser $version" ] || fail "the stripped program does not run"
written=$(find "$work/build" -newer "$work/built")
[ -z "$written" ] || fail "make install, install-strip or uninstall wrote in the build folder: $written"
