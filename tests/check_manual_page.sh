#!/bin/sh
# Each manual page renders with no warning at all, from groff and from man
# --warnings, names the version that the build has, and at 80 columns has
# no line stretched by justification: no gap of two blanks or more between
# words, but the sentence space after . ! ? and the gap after the tag of a
# tagged paragraph.   usage: check_manual_page.sh VERSION PAGE...
set -eu
version=$1
shift
status=0
for page in "$@"; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if command -v man >/dev/null; then
    warnings="$warnings$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  else
    echo "man not found (man-db): groff alone checks $page"
  fi
  if [ -n "$warnings" ]; then
    printf '%s:\n%s\n' "$page" "$warnings"
    status=1
  fi
  grep -q "^\.TH CHASER 1 .* \"chaser $version\"" "$page" || {
    echo "$page does not name version $version on its .TH line"
    status=1
  }
  # Rendered at 80 columns by groff's terminal device, as man does; the
  # header and footer lines (not indented) hold wide gaps by design.
  stretched=$(groff -man -Tutf8 -P-cbou -rLL=78n -rcR=1 "$page" 2>/dev/null | awk '
    {
      line = $0
      indent = match(line, /[^ ]/) - 1
      if (indent <= 0) next
      rest = line; offset = 0
      while (match(rest, /[^ ]  +[^ ]/)) {
        before = substr(rest, RSTART, 1)
        end = offset + RSTART + RLENGTH - 1
        if (before !~ /[.!?)]/ && !(indent == 7 && end == 15)) { print; break }
        offset += RSTART + RLENGTH - 2
        rest = substr(rest, RSTART + RLENGTH - 1)
      }
    }')
  if [ -n "$stretched" ]; then
    printf '%s has lines stretched at 80 columns:\n%s\n' "$page" "$stretched"
    status=1
  fi
done
exit $status
