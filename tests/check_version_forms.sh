#!/bin/sh
# Any version that Debian gives the package configures, and the program's
# --version and the installed manual pages' .TH lines show it whole: the
# release as written, a Debian revision, a binNMU, an NMU, a stable update,
# a backport and an epoch. Each is put into the last entry of
# debian/changelog of a copy of the tree, which is configured without the
# tests; one of them is built and run. A version that does not start with a
# number fails the configure and says why. The build takes as many jobs as
# DEB_BUILD_OPTIONS' parallel= gives (a package build runs this test), else
# one a processor.
#   usage: check_version_forms.sh SOURCE_DIR
set -eu
source=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-versions-XXXXXX")
trap 'rm -rf "$work"' EXIT
jobs=$(printf '%s\n' "${DEB_BUILD_OPTIONS:-}" | tr -s ' \t' '\n\n' | sed -n 's/^parallel=\([1-9][0-9]*\)$/\1/p' | tail -n 1)
jobs=${jobs:-$(nproc)}
"$source/tools/copy-tree" "$source" "$work/tree"
released=$(sed -n '1s/^chaser (\([^)]*\)).*/\1/p' "$source/debian/changelog")
# The version of each form, from the release's own numbers.
forms="$released $released-1 $released+b1 $released-1+b1 $released+nmu1 $released+deb13u1 $released~bpo12+1 1:$released-1"

status=0
# The tree's changelog is replaced for each configure in turn: one at a time.
number=0
for version in $forms not-a-number; do
  number=$((number + 1))
  folder=$work/$number
  sed "1s/^chaser ([^)]*)/chaser ($version)/" "$source/debian/changelog" >"$work/tree/debian/changelog"
  mkdir "$folder"
  if cmake -S "$work/tree" -B "$folder" -DBUILD_TESTING=OFF >"$folder.log" 2>&1; then
    if [ "$version" = not-a-number ]; then
      echo "the changelog's version $version configured"
      status=1
      continue
    fi
  else
    if [ "$version" = not-a-number ]; then
      grep -q 'starts with a number' "$folder.log" || {
        echo "the configure of version $version failed without saying why:"
        cat "$folder.log"
        status=1
      }
      continue
    fi
    echo "the changelog's version $version does not configure:"
    tail -n 5 "$folder.log"
    status=1
    continue
  fi
  for page in chaser.1 chaser.fr.1; do
    grep -q "^\.TH CHASER 1 \"[0-9-]*\" \"chaser $version\" " "$folder/doc/$page" || {
      echo "$page, for version $version: $(grep '^\.TH' "$folder/doc/$page")"
      status=1
    }
  done
  # The last form, the longest, is built and asked its version.
  if [ "$version" = "1:$released-1" ]; then
    cmake --build "$folder" --target chaser -j "$jobs" >"$folder.build.log" 2>&1 || {
      tail -n 20 "$folder.build.log"
      exit 1
    }
    said=$("$folder/chaser" --version)
    [ "$said" = "chaser $version" ] || {
      echo "the program built for version $version says: $said"
      status=1
    }
  fi
done
[ $status -ne 0 ] || echo "configured: $forms; refused: not-a-number"
exit $status
