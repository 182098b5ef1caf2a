#!/bin/sh
# Builds the Debian package a second time, from a copy of the tree at
# another path, later, under umask 002, another time zone and another
# locale, and checks that each .deb is the same, byte for byte, as that of
# the first build (check_package_build.sh under umask 022, UTC, C.UTF-8).
#   usage: check_reproducible.sh SOURCE_DIR FIRST_OUT_DIR SECOND_OUT_DIR
set -eu
source=$1 first=$2 second=$3
here=$(dirname "$0")
sleep 1  # a second at least between the two builds' clocks
status=0
"$here/check_package_build.sh" "$source" "$second" 002 Pacific/Kiritimati POSIX || status=$?
[ $status -eq 0 ] || exit $status
for deb in "$first"/*.deb; do
  name=$(basename "$deb")
  one=$(sha256sum <"$deb" | cut -d' ' -f1)
  two=$(sha256sum <"$second/$name" | cut -d' ' -f1)
  echo "$name: $one (first) $two (second)"
  if [ "$one" != "$two" ]; then
    status=1
    for build in "$first" "$second"; do
      mkdir -p "$build/unpacked"
      dpkg-deb --raw-extract "$build/$name" "$build/unpacked/${name%.deb}"
    done
    diff -r "$first/unpacked/${name%.deb}" "$second/unpacked/${name%.deb}" | head -n 20 || true
  fi
done
[ $status -eq 0 ] || echo "the two builds differ"
exit $status
