#!/bin/sh
# Installs with make install into a scratch DESTDIR, under the default
# PREFIX and under /usr, checks the files and their modes, that the
# installed program runs and that each manual page is in its place, then
# checks that make uninstall leaves none of them behind.
#   usage: check_install.sh SOURCE_DIR VERSION
set -eu
source=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
unset MAKEFLAGS MAKELEVEL  # the make that runs the tests is not this one's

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

  make -C "$source" uninstall "$@" >"$work/uninstall.log" 2>&1 || fail "make uninstall failed: $(cat "$work/uninstall.log")"
  left=$(find "$work/root" ! -type d -o -name 'chaser*')
  [ -z "$left" ] || fail "make uninstall $* left: $left"
done
