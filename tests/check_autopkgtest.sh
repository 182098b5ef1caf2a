#!/bin/sh
# Runs the package's autopkgtest tests (debian/tests) on the package that
# check_package_build.sh built in OUT_DIR, with the null runner: on this
# machine, which it installs the package on. As root only, and only where
# the package is not installed already; it is purged again after.
#   usage: check_autopkgtest.sh OUT_DIR VERSION
set -eu
out=$1 version=$2
command -v autopkgtest >/dev/null || { echo "SKIPPED: autopkgtest not found"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: the null runner installs the package: root only"; exit 77; }
if dpkg-query -W -f '${Status}' chaser 2>/dev/null | grep -q 'installed'; then
  echo "SKIPPED: chaser is installed on this machine, and the run would replace it"
  exit 77
fi
trap 'dpkg --purge chaser >/dev/null 2>&1 || true' EXIT
arch=$(dpkg --print-architecture)
status=0
autopkgtest "$out/chaser_${version}_$arch.deb" "$out/src" -- null >"$out/autopkgtest.log" 2>&1 || status=$?
sed -n '/@@@@ summary/,$p' "$out/autopkgtest.log" | sed -n '2,/^autopkgtest/p' | grep -v '^autopkgtest' || true
# 2: a test was skipped (the machine has a parallel port).
if [ $status -ne 0 ] && [ $status -ne 2 ]; then
  tail -n 40 "$out/autopkgtest.log"
  echo "autopkgtest failed with status $status"
  exit 1
fi
