#!/bin/sh
# Each manual page renders with no warning at all, from groff and from man
# --warnings, in UTF-8 and in the C locale's ASCII, names the version that
# the build has, and at 80 columns has no gap of two blanks or more between
# words (no line stretched by justification, one space after a sentence)
# but the gap after the tag of a tagged paragraph, and no word hyphenated
# at the end of a line. Its source keeps to the typography of the pages: \-
# (a minus) only where an option or a key begins, never inside a word; an
# ellipsis, never three full stops; nº, never n°; a number and its unit
# joined by \ ; and every command in bold
# one unbreakable word (\ between its words, \% at the start of the word
# where it holds a hyphen, at which a line could break).
#   usage: check_manual_page.sh VERSION PAGE...
set -eu
version=$1
shift
status=0
page_in_ascii=$(mktemp "${TMPDIR:-/tmp}/chaser-page-XXXXXX")
trap 'rm -f "$page_in_ascii" "$page_in_ascii.whole"' EXIT
for page in "$@"; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if command -v man >/dev/null; then
    warnings="$warnings$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
    # In the C locale man renders in ASCII: a character it has no stand-in
    # for is a warning, or a name in angle brackets ("<micro>").
    warnings="$warnings$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$page_in_ascii")"
    warnings="$warnings$(grep -E '<[a-z]+>|\?' "$page_in_ascii" || true)"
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
        # The tag of a tagged paragraph, at the indent of the line, and its
        # text one tag indent (7n) further, wherever groff puts the body
        # (7 columns in, or 5 from groff 1.23 on).
        if (!(offset == 0 && end == indent + 8)) { print; break }
        offset += RSTART + RLENGTH - 2
        rest = substr(rest, RSTART + RLENGTH - 1)
      }
    }')
  if [ -n "$stretched" ]; then
    printf '%s has lines stretched at 80 columns:\n%s\n' "$page" "$stretched"
    status=1
  fi
  # No word is hyphenated at the end of a line: groff ends such a line with
  # U+2010. From groff 1.23 on, a hyphen of the source (arri\[`e]re-plan,
  # real-time) renders as U+2010 too, and a line may end after it: a break
  # that keeps the word as the page has it, on lines too long to break, is
  # no hyphenation.
  hyphen=$(printf '\342\200\220')
  groff -man -Tutf8 -P-cbou -rLL=300n -rcR=1 "$page" 2>/dev/null | sed "s/$hyphen/-/g" >"$page_in_ascii.whole"
  hyphenated=$(groff -man -Tutf8 -P-cbou -rLL=78n -rcR=1 "$page" 2>/dev/null | sed "s/$hyphen/-/g" | awk '
    NR == FNR { whole = whole " " $0; next }
    broken != "" { n = split($0, next_words, " "); if (index(whole, broken next_words[1]) == 0) print before; broken = "" }
    /[^ -]-$/ { before = $0; n = split($0, words, " "); broken = words[n] }' "$page_in_ascii.whole" - || true)
  if [ -n "$hyphenated" ]; then
    printf '%s hyphenates words at 80 columns:\n%s\n' "$page" "$hyphenated"
    status=1
  fi
  # The source's text lines and macro lines, comments and the lines that
  # give ASCII stand-ins (.fchar) left out.
  faults=$(grep -nv -e '^\.\\"' -e '^\.fchar ' "$page" | awk '
    /[A-Za-z0-9]\\-/ { print "\\- inside a word: " $0 }
    /\.\.\./ { print "three full stops: " $0 }
    /n\\\[de\]/ { print "n with a degree sign: " $0 }
    # A number and its unit, never parted by a plain space or a line end.
    /[0-9] (ms|s|\\\[mc\]s)([^A-Za-z]|$)/ { print "a plain space between a number and its unit: " $0 }
    after_number && /^[0-9]+:(ms|s|\\\[mc\]s)([^A-Za-z]|$)/ { print "a number and its unit on two lines: " $0 }
    { after_number = $0 ~ /[^A-Za-z_][0-9]+$/ }
    # Inside a word, \% is a place where a line may break.
    /[^ "]\\%/ { print "\\% inside a word: " $0 }
    # The arguments of a font macro, split as groff splits them: blanks
    # part them, double quotes keep blanks in one.
    {
      line = $0; sub(/^[0-9]+:/, "", line)
      if (line !~ /^\.(B|BR|RB|BI|IB|I|IR|RI) /) next
      macro = substr(line, 2, index(line, " ") - 2); text = substr(line, length(macro) + 3)
      n = 0; current = ""; quoted = 0; started = 0
      for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "\\") { current = current substr(text, i, 2); i++; started = 1; continue }
        if (c == "\"") { quoted = !quoted; started = 1; continue }
        if (c == " " && !quoted) { if (started) { argument[++n] = current; current = ""; started = 0 }; continue }
        current = current c; started = 1
      }
      if (started) argument[++n] = current
      for (i = 1; i <= n; i++) {
        bold = macro == "B" || substr(macro, 1 + (i + 1) % 2, 1) == "B"
        if (macro == "B" && n > 1) { print "bold words parted by blanks: " $0; break }
        # The arguments of a two-font macro join into one word.
        if (i > 1 && argument[i] ~ /^\\%/) print "\\% inside a word: " $0
        if (!bold) continue
        if (argument[i] ~ /(^|[^\\]) /) print "a blank in bold: " $0
        if (argument[i] ~ /(^|[^\\])-/ && argument[1] !~ /^\\%/) print "a bold hyphen without \\%: " $0
      }
    }')
  if [ -n "$faults" ]; then
    printf '%s breaks the typography of the pages:\n%s\n' "$page" "$faults"
    status=1
  fi
done
exit $status
