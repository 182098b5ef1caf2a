#!/bin/sh
# The manual page renders with no warning at all, and names the version
# that the build has.   usage: check_manual_page.sh PAGE VERSION
set -eu
page=$1
version=$2
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
grep -q "^\.TH CHASER 1 .* \"chaser $version\"" "$page" || {
  echo "$page does not name version $version on its .TH line"
  exit 1
}
