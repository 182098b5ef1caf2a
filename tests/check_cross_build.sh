#!/bin/sh
# Cross-builds the Debian package for another architecture (arm64, or amd64
# on an arm64 machine) with its tests on, as a distribution's cross build
# does it (dpkg-buildpackage -aARCH -Pcross), in OUT_DIR: the build must
# pass without running any program of that architecture (the test programs
# are built, listed by ctest only when it runs them, and not run), leave a
# package of that architecture, and its log must hold nothing that blhc
# finds to say about the build flags. The build dependencies are resolved
# as apt and sbuild resolve them for that architecture (apt-get build-dep
# -aARCH -Pcross, simulated): a dependency that cannot be had there fails
# the check, whatever this machine has installed. Skipped where the other
# architecture is not one of dpkg's, or where the cross toolchain or the
# other architecture's libraries are not installed: those of the build
# dependencies, and the C and C++ libraries that sbuild adds to every
# cross build (libc-dev and libstdc++-dev of that architecture), which
# dpkg-shlibdeps reads the program's dependencies from; the skip names
# what is missing.
#   usage: check_cross_build.sh SOURCE_DIR OUT_DIR VERSION
set -eu
source=$1 out=$2 version=$3
unset MAKEFLAGS MAKELEVEL  # the make that runs the tests is not this one's
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "$*"
  exit 1
}
for tool in dpkg-buildpackage dh apt-get; do
  command -v "$tool" >/dev/null || skip "$tool not found (dpkg-dev, debhelper, apt)"
done
case $(dpkg --print-architecture) in
  arm64) arch=amd64 ;;
  *) arch=arm64 ;;
esac
dpkg --print-foreign-architectures | grep -qx "$arch" ||
  skip "$arch is not one of dpkg's architectures here (dpkg --add-architecture $arch, apt-get update)"
# What apt would install for the build: nothing where all is there.
resolved=$(apt-get build-dep --simulate -q -a"$arch" -Pcross "$source/" 2>&1) ||
  fail "apt cannot resolve the build dependencies for $arch: $(printf '%s\n' "$resolved" | grep -E '^ |^E:')"
wanted=$(printf '%s\n' "$resolved" | sed -n 's/^Inst \([^ ]*\) .*/\1/p' | tr '\n' ' ')
[ -z "$wanted" ] || skip "the build dependencies for $arch are not all installed; apt would install: $wanted"
# The C++ library of the compiler's version, as the default cross
# compiler is this machine's g++ for the other architecture.
lacking=
for package in "libc6-dev:$arch" "libstdc++-$(g++ -dumpversion 2>/dev/null | cut -d. -f1)-dev:$arch"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || lacking="$lacking $package"
done
compiler=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)-g++
command -v "$compiler" >/dev/null || lacking="$lacking crossbuild-essential-$arch (no $compiler)"
[ -z "$lacking" ] || skip "a cross build for $arch needs what is not installed:$lacking"

rm -rf "$out"
mkdir -p "$out"
# The log starts with the build's options, as a build daemon's does: blhc
# reads how many jobs ran, and so how far apart a job's lines may be.
options="parallel=$(nproc)"
echo "DEB_BUILD_OPTIONS=$options" >"$out/build.log"
DEB_BUILD_OPTIONS=$options "$source/tools/build-deb" "$out" -a"$arch" -Pcross >>"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log"
  fail "the cross build for $arch with its tests failed"
}
deb=$out/chaser_${version}_$arch.deb
[ -f "$deb" ] || fail "the cross build left no $deb"
[ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
ls "$out"/src/obj-*/tests/chaser_unit_tests >/dev/null 2>&1 || fail "the cross build built no test program"
if command -v blhc >/dev/null; then
  blhc --arch="$arch" "$out/build.log" >"$out/blhc.log" 2>&1 || fail "blhc: $(cat "$out/blhc.log")"
  [ ! -s "$out/blhc.log" ] || fail "blhc: $(cat "$out/blhc.log")"
else
  echo "blhc not found: the build's flags are not checked"
fi
echo "cross-built for $arch with the tests built and none run; blhc says nothing"
rm -rf "$out"
