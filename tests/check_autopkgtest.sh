#!/bin/sh
# Runs the package's autopkgtest tests (debian/tests) on the package that
# check_package_build.sh built in OUT_DIR, in a Debian root of their own,
# never on this machine: its packages and dpkg's lock are left alone.
#
# The root is this machine's suite and architecture with what the tests
# need (tmux, and apt-utils, which autopkgtest uses), made once by
# mmdebstrap and kept as a tarball in the cache folder,
# ${XDG_CACHE_HOME:-$HOME/.cache}/chaser/autopkgtest-root; every run takes a
# fresh copy of it. The root's apt has no sources: what the package needs
# must be in the root already, nothing is downloaded while the tests run.
# As root, autopkgtest's chroot runner takes the copy, inside mount and
# process namespaces of this check's own, which give the copy its /proc
# and /dev and end every process left in it; the runner's processes lack
# CAP_SYS_RAWIO, so that no port of this machine can be reached. As a
# user, autopkgtest's unshare runner takes the tarball, which needs
# subordinate ids (/etc/subuid). Where no such root can be made, the check
# is skipped with the reason.
#   usage: check_autopkgtest.sh OUT_DIR VERSION
set -eu

# The chroot runner's side, inside the namespaces: ROOT is made from the
# tarball, given its /proc and /dev, and autopkgtest is run on it.
if [ "${1:-}" = --in-namespaces ]; then
  shift
  tarball=$1 root=$2 deb=$3 source=$4 output=$5
  mkdir "$root"
  tar -C "$root" --exclude=./dev -xf "$tarball"
  mount -t proc proc "$root/proc"
  mkdir "$root/dev"
  mount -t tmpfs -o mode=755 tmpfs "$root/dev"
  for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
  done
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
  ln -s /proc/self/fd "$root/dev/fd"
  mount -t tmpfs tmpfs "$root/dev/shm"
  # The testbed's commands run with an environment of their own, as in the
  # unshare runner: this one's TMPDIR is no folder of the root.
  exec setpriv --bounding-set -sys_rawio autopkgtest -o "$output" "$deb" "$source" -- \
    chroot --gain-root "env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin" "$root"
fi

out=$1 version=$2
skip() {
  echo "SKIPPED: $*"
  exit 77
}
# "this runs in a chroot (...): " where it does, else nothing: in a chroot
# the mount that holds / is out of sight, or the folder of it that is /
# here is not its root.
in_a_chroot() {
  root_mount=$(awk '$5 == "/" { print $4 }' /proc/self/mountinfo 2>/dev/null | tail -n 1)
  [ "$root_mount" = / ] ||
    printf 'this runs in a chroot (%s): ' "${root_mount:+$root_mount of its file system is /}${root_mount:-/proc/self/mountinfo has no mount at /}"
}
[ ! -f "$out/skipped" ] || skip "the package was not built: $(cat "$out/skipped")"
for tool in autopkgtest mmdebstrap unshare; do
  command -v "$tool" >/dev/null || skip "$tool not found (autopkgtest, mmdebstrap, util-linux)"
done
if [ "$(id -u)" -eq 0 ]; then
  runner=chroot mode=root
  command -v setpriv >/dev/null || skip "setpriv not found (util-linux)"
  refused=$(unshare --mount --pid --fork true 2>&1 </dev/null) ||
    skip "$(in_a_chroot)no mount and process namespaces of its own here for autopkgtest's chroot runner: ${refused:-unshare --mount --pid failed}"
else
  runner=unshare mode=unshare
  # A user namespace first, without subordinate ids: where the kernel
  # refuses one (in a chroot it always does), unshare --map-auto would
  # leave its helper behind, waiting for a namespace that never comes.
  if ! refused=$(unshare --user --map-root-user true 2>&1 </dev/null); then
    skip "$(in_a_chroot)the kernel gives no user namespace to $(id -un) here, which autopkgtest's unshare runner needs: ${refused:-unshare --user failed}"
  fi
  unshare --map-auto --map-root-user true </dev/null >/dev/null 2>&1 ||
    skip "no root of its own for $(id -un): unshare --map-auto needs newuidmap (uidmap) and subordinate ids in /etc/subuid and /etc/subgid"
fi
[ -n "${XDG_CACHE_HOME:-}" ] || [ -d "${HOME:-/nonexistent}" ] || skip "no home folder ${HOME:-} for the cached root"
suite=$(. /etc/os-release && { [ "${ID:-}" = debian ] || exit 0; } && echo "${VERSION_CODENAME:-unstable}")
[ -n "$suite" ] || skip "this machine is not Debian: no suite for the root"
arch=$(dpkg --print-architecture)
packages=apt-utils,tmux

# The cached root, made where it is missing; a lock keeps two runs from
# making it at once.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/chaser/autopkgtest-root
tarball=$cache/$suite-$arch-$packages.tar
mkdir -p "$cache" 2>/dev/null || skip "cannot make the cache folder $cache"
(
  flock 9
  if [ ! -f "$tarball" ]; then
    echo "making the root $tarball with mmdebstrap (once)"
    empty_sources='rm -f "$1/etc/apt/sources.list" "$1"/etc/apt/sources.list.d/*; touch "$1/etc/apt/sources.list"'
    # mmdebstrap's scratch folder is one of its own, where the root of its
    # namespace (a subordinate id, for a user) can reach it: a private
    # TMPDIR (0700, as libpam-tmpdir makes it) is out of its reach. Removed
    # with what that root left in it.
    scratch=$(mktemp -d /tmp/chaser-mmdebstrap-XXXXXX) && chmod 755 "$scratch" || exit 1
    made=0
    TMPDIR=$scratch mmdebstrap --mode=$mode --format=tar --variant=apt --include=$packages \
      --customize-hook="$empty_sources" "$suite" "$tarball.new" >"$cache/mmdebstrap.log" 2>&1 || made=1
    rm -rf "$scratch" 2>/dev/null || unshare --map-auto --map-root-user rm -rf "$scratch"
    [ $made -eq 0 ] || exit 1
    mv "$tarball.new" "$tarball"
  fi
) 9>"$cache/lock" || {
  rm -f "$tarball.new"
  skip "mmdebstrap could not make a root of $suite for $arch: $(tail -n 3 "$cache/mmdebstrap.log" | tr '\n' ' ')"
}

deb=$out/chaser_${version}_$arch.deb
[ -f "$deb" ] || { echo "no $deb"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-autopkgtest-XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
if [ $runner = chroot ]; then
  unshare --mount --propagation private --pid --fork --kill-child \
    "$0" --in-namespaces "$tarball" "$work/root" "$deb" "$out/src" "$work/output" >"$out/autopkgtest.log" 2>&1 ||
    status=$?
else
  autopkgtest -o "$work/output" "$deb" "$out/src" -- unshare --tarball "$tarball" >"$out/autopkgtest.log" 2>&1 ||
    status=$?
fi
summary=$(sed -n '/@@@@ summary/,$p' "$out/autopkgtest.log" | sed -n '2,/^autopkgtest/p' | grep -v '^autopkgtest' || true)
printf '%s\n' "$summary"
# 2: a test was skipped (the machine has a parallel port), and it says so.
if [ $status -eq 2 ] && printf '%s\n' "$summary" | grep -q ' SKIP '; then
  status=0
fi
if [ $status -ne 0 ]; then
  tail -n 40 "$out/autopkgtest.log"
  echo "autopkgtest ($runner runner) failed with status $status"
  exit 1
fi
echo "autopkgtest's $runner runner, on a copy of $tarball"
