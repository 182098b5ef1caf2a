#!/bin/sh
# Checks the Debian package that check_package_build.sh built in OUT_DIR:
# what it holds, one changelog, what it depends on, that its program runs
# and is hardened and stripped, that the -dbgsym holds the program's debug
# information by its Build ID, that its manual pages render, that lintian
# finds no error or warning on the .changes, and that the README gives its
# Depends.   usage: check_debian_package.sh OUT_DIR VERSION
set -eu
out=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$*"
  exit 1
}

[ ! -f "$out/skipped" ] || { echo "SKIPPED: the package was not built: $(cat "$out/skipped")"; exit 77; }
arch=$(dpkg --print-architecture)
deb="$out/chaser_${version}_$arch.deb"
dbgsym="$out/chaser-dbgsym_${version}_$arch.deb"
changes="$out/chaser_${version}_$arch.changes"
for file in "$deb" "$dbgsym" "$changes"; do
  [ -f "$file" ] || fail "no $file"
done

contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
for path in ./usr/bin/chaser ./usr/share/man/man1/chaser.1.gz ./usr/share/man/fr/man1/chaser.1.gz \
  ./usr/share/doc/chaser/copyright ./usr/share/doc/chaser/changelog.gz ./usr/share/doc/chaser/README.Debian; do
  printf '%s\n' "$contents" | grep -qx "$path" || fail "the package lacks $path"
done
outside=$(printf '%s\n' "$contents" | grep -v '^\./usr/' | grep -vx '\./' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
changelogs=$(printf '%s\n' "$contents" | grep -c '/changelog' || true)
[ "$changelogs" -eq 1 ] || fail "the package holds $changelogs changelogs: $(printf '%s\n' "$contents" | grep changelog)"

# The Depends come from dpkg-shlibdeps: each library the program links
# (the C library and the terminal's, terminfo).
depends=$(dpkg-deb --field "$deb" Depends)
for package in libc6 libtinfo6; do
  printf '%s\n' "$depends" | tr ',' '\n' | grep -Eq "^ *$package( |$)" || fail "Depends lacks $package: $depends"
done
# The screen is the program's own: no screen library, terminfo alone.
! printf '%s\n' "$depends" | grep -q libncurses || fail "Depends names a screen library: $depends"
# The port is reached through the kernel alone: no library of its own.
! printf '%s\n' "$depends" | grep -q ieee1284 || fail "Depends names libieee1284: $depends"

# Large files on 32-bit architectures: the package's build flags for i386.
flags=$(cd "$out/src" && make -s --no-print-directory -f debian/rules --eval 'flags: ; @echo $(DEB_BUILD_MAINT_OPTIONS)' flags)
cppflags=$(DEB_HOST_ARCH=i386 DEB_BUILD_MAINT_OPTIONS="$flags" dpkg-buildflags --get CPPFLAGS)
printf '%s\n' "$cppflags" | grep -q -- '-D_FILE_OFFSET_BITS=64' || fail "no large files on i386: CPPFLAGS $cppflags"

dpkg-deb --extract "$deb" "$work/root"
dpkg-deb --extract "$dbgsym" "$work/dbgsym"
program=$work/root/usr/bin/chaser
[ "$("$program" --version)" = "chaser $version" ] || fail "the packaged program does not run"
! objdump -h "$program" | grep -q debug_info || fail "the packaged program is not stripped"
build_id=$(readelf -n "$program" | awk '/Build ID/ { print $3 }')
[ -n "$build_id" ] || fail "the packaged program has no Build ID"
debug=$work/dbgsym/usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug
objdump -h "$debug" 2>/dev/null | grep -q debug_info || fail "the -dbgsym lacks the debug information of $build_id"
zcat "$work/root/usr/share/doc/chaser/changelog.gz" | head -n 1 | grep -q "^chaser ($version) " ||
  fail "the changelog's last entry is not $version"
"$(dirname "$0")/check_hardening.sh" "$program" || fail "the packaged program is not hardened"
zcat "$work/root/usr/share/man/man1/chaser.1.gz" >"$work/chaser.en.1"
zcat "$work/root/usr/share/man/fr/man1/chaser.1.gz" >"$work/chaser.fr.1"
grep -q '^\.SH NAME' "$work/chaser.en.1" || fail "the page in man1 is not the English one"
grep -q '^\.SH NOM' "$work/chaser.fr.1" || fail "the page in man/fr/man1 is not the French one"
"$(dirname "$0")/check_manual_page.sh" "$version" "$work/chaser.en.1" "$work/chaser.fr.1" || fail "the packaged pages warn"

# No error or warning at all on the .changes (the package and its -dbgsym),
# and none of the information tags that are real faults (hardening,
# leftovers of the build in the binary, overrides that override nothing).
# lintian leaves files of its own in TMPDIR: this check's folder takes them.
TMPDIR=$work lintian --pedantic --display-info --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
! grep -E '^[EW]: |^I: .*(hardening|unneeded-section|unused-override)' "$work/lintian.log" || fail "lintian: $(cat "$work/lintian.log")"
"$(dirname "$0")/../tools/update-readme" --check --package "$out" || fail "the README's Depends are not the package's"
echo "Depends: $depends"
echo "lintian --pedantic --display-info on the .changes:"
grep -v 'running with root privileges' "$work/lintian.log" || echo "(nothing)"
