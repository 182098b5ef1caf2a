#!/bin/sh
# Builds the Debian package with dpkg-buildpackage (tools/build-deb) from a
# copy of the tree in OUT_DIR, under the umask, time zone and locale given,
# without its tests (make test runs them), and checks that it leaves the
# package and its -dbgsym, built with the profile nocheck, and that blhc
# finds nothing to say of the build's flags in its log.
#   usage: check_package_build.sh SOURCE_DIR OUT_DIR UMASK TZ LC_ALL
set -eu
source=$1 out=$2 mask=$3 zone=$4 locale=$5
unset MAKEFLAGS MAKELEVEL  # the make that runs the tests is not this one's
rm -rf "$out"
mkdir -p "$out"
# Where the build is skipped, the checks of its package are too, for the
# reason written in OUT_DIR/skipped.
for tool in dpkg-buildpackage dh; do
  command -v "$tool" >/dev/null || {
    echo "$tool not found (dpkg-dev, debhelper)" | tee "$out/skipped" | sed 's/^/SKIPPED: /'
    exit 77
  }
done
umask "$mask"
# The log starts with the build's options, as a build daemon's does: blhc
# reads how many jobs ran, and so how far apart a job's lines may be.
options="nocheck parallel=$(nproc)"
echo "DEB_BUILD_OPTIONS=$options" >"$out/build.log"
if ! TZ=$zone LC_ALL=$locale DEB_BUILD_OPTIONS="$options" "$source/tools/build-deb" "$out" >>"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  echo "dpkg-buildpackage failed under umask $mask, TZ=$zone, LC_ALL=$locale"
  exit 1
fi
for deb in "$out"/chaser_*.deb "$out"/chaser-dbgsym_*.deb "$out"/chaser_*.changes; do
  [ -f "$deb" ] || { echo "the build left no $deb"; exit 1; }
done
# nocheck comes with the build profile nocheck: the tests' Build-Depends
# are not needed.
grep -qx ' DEB_BUILD_PROFILES="nocheck"' "$out"/chaser_*.buildinfo ||
  { echo "the build had not the profile nocheck: $(cat "$out"/chaser_*.buildinfo)"; exit 1; }
if command -v blhc >/dev/null; then
  blhc "$out/build.log" >"$out/blhc.log" 2>&1 && [ ! -s "$out/blhc.log" ] || { echo "blhc: $(cat "$out/blhc.log")"; exit 1; }
else
  echo "blhc not found: the build's flags are not checked"
fi
