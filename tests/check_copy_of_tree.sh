#!/bin/sh
# tools/copy-tree copies what a tree holds, never a build folder of any
# name nor the copy itself: a scratch tree with a configured build folder
# named b, a build's obj-* and debhelper's files, copied into a folder
# inside it, first as a plain tree, then as a git checkout where it takes
# the files git tracks (not a new file, nor one removed from the work tree).
#   usage: check_copy_of_tree.sh SOURCE_DIR
set -eu
copy_tree=$1/tools/copy-tree
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-copy-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$*"
  exit 1
}

tree=$work/tree
mkdir -p "$tree/sub" "$tree/debian/chaser/usr" "$tree/b/tests" "$tree/obj-x86_64-linux-gnu" "$tree/out"
for file in CMakeLists.txt sub/a.cc debian/control debian/rules; do echo "$file" >"$tree/$file"; done
touch "$tree/b/CMakeCache.txt" "$tree/b/tests/big" "$tree/debian/chaser/usr/x" "$tree/debian/files" \
  "$tree/obj-x86_64-linux-gnu/y" "$tree/out/chaser_1_amd64.deb"

copied() {  # copied DEST: the files of the copy, one a line
  (cd "$1" && find . ! -type d | LC_ALL=C sort | tr '\n' ' ')
}

"$copy_tree" "$tree" "$tree/out/src" "$tree/out" || fail "copy-tree failed on a plain tree"
found=$(copied "$tree/out/src")
[ "$found" = "./CMakeLists.txt ./debian/control ./debian/rules ./sub/a.cc " ] || fail "a plain tree's copy holds: $found"

if ! command -v git >/dev/null; then
  echo "git not found: the copy of a git checkout is not checked"
  exit 0
fi
rm -rf "$tree/out/src"
git -C "$tree" init -q
git -C "$tree" add CMakeLists.txt sub/a.cc debian/control debian/rules
touch "$tree/untracked"
rm "$tree/debian/rules"
"$copy_tree" "$tree" "$tree/out/src" "$tree/out" || fail "copy-tree failed on a git checkout"
found=$(copied "$tree/out/src")
[ "$found" = "./CMakeLists.txt ./debian/control ./sub/a.cc " ] || fail "a git checkout's copy holds: $found"
