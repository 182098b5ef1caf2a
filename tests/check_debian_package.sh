#!/bin/sh
# Builds the Debian package from a build directory with cpack, and checks
# what it holds, what it depends on, that its program is hardened, that
# lintian finds nothing wrong with it, and that its program and manual page
# work.   usage: check_debian_package.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$*"
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || fail "$(cat "$work/cpack.log")"
deb="$work/chaser_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package $deb"

contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
for path in ./usr/bin/chaser ./usr/share/man/man1/chaser.1.gz ./usr/share/doc/chaser/copyright \
  ./usr/share/doc/chaser/changelog.gz; do
  printf '%s\n' "$contents" | grep -qx "$path" || fail "the package lacks $path"
done
outside=$(printf '%s\n' "$contents" | grep -v '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

# The Depends come from dpkg-shlibdeps: each library the program links.
depends=$(dpkg-deb --field "$deb" Depends)
for package in libc6 libncursesw6 libtinfo6; do
  printf '%s\n' "$depends" | tr ',' '\n' | grep -Eq "^ *$package( |$)" || fail "Depends lacks $package: $depends"
done
# The port is reached through the kernel alone: no library of its own.
! printf '%s\n' "$depends" | grep -q ieee1284 || fail "Depends names libieee1284: $depends"

dpkg-deb --extract "$deb" "$work/root"
[ "$("$work/root/usr/bin/chaser" --version)" = "chaser $version" ] || fail "the packaged program does not run"
! objdump -h "$work/root/usr/bin/chaser" | grep -q debug_info || fail "the packaged program is not stripped"
zcat "$work/root/usr/share/doc/chaser/changelog.gz" | head -n 1 | grep -q "^chaser ($version) " ||
  fail "the changelog's last entry is not $version"
"$(dirname "$0")/check_hardening.sh" "$work/root/usr/bin/chaser" || fail "the packaged program is not hardened"
zcat "$work/root/usr/share/man/man1/chaser.1.gz" | groff -man -ww -z 2>&1 | { ! grep .; } || fail "the packaged page warns"

# No error or warning at all, and none of the information tags that are
# real faults (hardening, leftovers of the build in the binary).
lintian --pedantic --info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
! grep -E '^I: .*(hardening|unneeded-section)' "$work/lintian.log" || fail "lintian: $(cat "$work/lintian.log")"
"$(dirname "$0")/../tools/update-readme" --check --package "$work" || fail "the README's Depends are not the package's"
echo "Depends: $depends"
