#!/bin/sh
# Checks that the English and the French manual pages say the same: the
# same sections in the same order, and in each section the same options,
# keys, commands, files and program texts (what is set in bold or in
# italics: the program's French texts, such as the reasons of row 12, are
# quoted as they are in both), the same signals, numbers and variables;
# that the French page keeps to French spacing; and that the reasons of
# row 12 are the program's: every text of a reason in the program's words
# (chaser/messages.cc, beside doc/) stands in the pages, and every reason
# that the pages, the README or doc/KERNEL_FLAWS.md quote is made of those
# texts. With the program and the stand-in
# port it runs over, also that both pages name what the program's --help
# names: its options and keys, the commands, files and variables it gives,
# and its numbers.
#   usage: check_manual_pages_agree.sh ENGLISH_PAGE FRENCH_PAGE [PROGRAM STAND_IN]
set -eu
english=$1
french=$2
program=${3-}
stand_in=${4-}
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-pages-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each line: the section (by its English name), a kind, a token.
tokens() {
  awk '
    BEGIN {
      english["NOM"] = "NAME"; english["TOUCHES"] = "KEYS"; english["\\[\047E]CRAN"] = "SCREEN"
      english["ACC\\[`E]S AU PORT"] = "PORT ACCESS"; english["CODE DE RETOUR"] = "EXIT STATUS"
      english["ENVIRONNEMENT"] = "ENVIRONMENT"; english["FICHIERS"] = "FILES"
      english["VOIR AUSSI"] = "SEE ALSO"; english["AUTEUR"] = "AUTHOR"
      english["C\\[^A]BLAGE"] = "WIRING"; english["SIGNAUX"] = "SIGNALS"
      for (name in english) is_section[english[name]] = 1
      section = "HEADER"
    }
    # A section named in the text, as the other page names it: its English
    # name.
    function as_english(token,    name) {
      name = token; gsub(/\\ /, " ", name)
      if (name in english) return english[name]
      return (name in is_section) ? name : token
    }
    # The arguments of a macro line, as groff reads them: blanks part them,
    # double quotes and a backslash keep
    # blanks in one.
    function split_arguments(text, out,    n, i, c, current, quoted, started) {
      n = 0; current = ""; quoted = 0; started = 0
      for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "\\") { current = current substr(text, i, 2); i++; started = 1; continue }
        if (c == "\"") { quoted = !quoted; started = 1; continue }
        if (c == " " && !quoted) {
          if (started) { out[++n] = current; current = ""; started = 0 }
          continue
        }
        current = current c; started = 1
      }
      if (started) out[++n] = current
      return n
    }
    /^\.\\"/ { next }
    /^\.SH / {
      name = substr($0, 5); gsub(/"/, "", name)
      section = (name in english) ? english[name] : name
      print "section", section > "/dev/stderr"
      next
    }
    /^\.(B|I|BR|RB|IR|RI|BI|IB) / {
      macro = $1; n = split_arguments(substr($0, length(macro) + 2), argument)
      if (macro == ".B" || macro == ".I") {
        joined = argument[1]; for (i = 2; i <= n; i++) joined = joined " " argument[i]
        print section "\t" (macro == ".B" ? "bold" : "italic") "\t" as_english(joined)
      } else {
        for (i = 1; i <= n; i++) {
          font = substr(macro, 2 + (i + 1) % 2, 1)
          if (font == "B") print section "\tbold\t" as_english(argument[i])
          if (font == "I") print section "\titalic\t" argument[i]
        }
      }
    }
    {
      text = $0
      while (match(text, /\\-\\-[a-z]+|SIG[A-Z0-9]+|0x[0-9A-F]+|LC_ALL|LC_CTYPE|LANG|TERM|Ctrl\+./)) {
        print section "\tname\t" as_english(substr(text, RSTART, RLENGTH)); text = substr(text, RSTART + RLENGTH)
      }
      text = $0
      gsub(/0x[0-9A-F]+/, "", text)
      while (match(text, /(^|[^A-Za-z0-9_])[0-9]+/)) {
        token = substr(text, RSTART, RLENGTH); sub(/^[^0-9]/, "", token)
        print section "\tnumber\t" token; text = substr(text, RSTART + RLENGTH)
      }
    }' "$1"
}

tokens "$english" 2>"$work/english.sections" | LC_ALL=C sort >"$work/english"
tokens "$french" 2>"$work/french.sections" | LC_ALL=C sort >"$work/french"
status=0
if ! diff -u "$work/english.sections" "$work/french.sections" >"$work/diff"; then
  echo "The pages' sections differ (English -, French +):"
  cat "$work/diff"
  status=1
fi
if ! diff -u "$work/english" "$work/french" >"$work/diff"; then
  echo "The pages differ in what they name (English -, French +):"
  grep '^[-+][^-+]' "$work/diff"
  status=1
fi

# The words of a text that name something: those with a digit, a slash, an
# underscore, a dollar or a plus sign, or that begin with a hyphen, without
# the punctuation around them.
named_words() {
  LC_ALL=C sed 's/\xc2\xa0/ /g' | tr -s ' \t' '\n\n' |
    LC_ALL=C sed -E 's/^([][(),;:"]|«|»|…)+//; s/([][(),;:."]|«|»|…)+$//' |
    LC_ALL=C grep -E '[0-9/_$+]|^-' | LC_ALL=C sort -u
}

# A page's text as a reader sees its words: macros, fonts and quotes taken
# off, \- and \  as they render.
page_text() {
  sed -e '/^\.\\"/d' -e 's/^\.[A-Za-z]* *//' -e 's/\\f[BIRP]//g' -e 's/\\[&%]//g' \
    -e 's/\\-/-/g' -e 's/\\ / /g' -e 's/"//g' "$1"
}

# French typography in the French page: an unbreakable space (\ ), never a
# plain one nor a line's end, before : ; ! ? and inside « ».
spaced=$(grep -nE '(^|[^\\]) [:;!?»]|^[:;!?»]|« ' "$french" | grep -v '^[0-9]*:\.\\"' || true)
if [ -n "$spaced" ]; then
  echo "$french has a plain space where French wants an unbreakable one (\\ ):"
  echo "$spaced"
  status=1
fi

# Under the title $1, the lines of the sorted file $2 that the sorted file
# $3 lacks, if any: a fault.
lacking() {
  missing=$(LC_ALL=C comm -23 "$2" "$3")
  if [ -n "$missing" ]; then
    echo "$1"
    echo "$missing"
    status=1
  fi
}

# The texts of the reasons, as the program's words write them for the
# screen (to_cp437("...")), with the lead of a system error that they share
# with the messages (SYSTEM_ERROR_LEAD), a non-breaking space as a blank,
# each on a line.
sources=$(dirname "$french")/../chaser/messages.cc
grep -o -e 'to_cp437("[^"]*")' -e 'SYSTEM_ERROR_LEAD\[\] = "[^"]*"' "$sources" |
  sed -e 's/^to_cp437("//' -e 's/^SYSTEM_ERROR_LEAD\[\] = "//' -e 's/")$//' -e 's/"$//' \
  -e 's/\\u00[aA]0/ /g' -e 's/^ *//' -e 's/ *$//' | grep . >"$work/reasons" || true
if [ ! -s "$work/reasons" ]; then
  echo "no reason found in $sources"
  status=1
fi
# What row 12 begins with, before the reason (chaser/messages.h).
label=$(sed -n 's/.*PORT_PROBLEM_LABEL = to_cp437("\(.*\)");.*/\1/p' "${sources%.cc}.h" |
  sed -e 's/\\u00[aA]0/ /g' -e 's/ *$//')
[ -n "$label" ] || { echo "no label of row 12 found in ${sources%.cc}.h"; status=1; }

# Under the name $1, each text of row 12 that the file $2 quotes (one a
# line, the label before the reason allowed) that the program could not
# write: each piece of it between the names the program fills in (a device
# file, its owner and mode, an error's number and name) is one of the
# program's texts, whole, or several of them one after the other (a short
# cause and what to do), or a closing bracket.
not_the_programs() {
  LC_ALL=C sed -e 's/\xc2\xa0/ /g' -e 's/^ *//' -e 's/ *$//' "$2" | LC_ALL=C awk -v label="$label" -v name="$1" '
    NR == FNR { text[$0] = 1; next }
    function made_of_texts(p,    i, rest) {
      if (p == "") return 1
      for (i = length(p); i > 0; i--) {
        if (!(substr(p, 1, i) in text)) continue
        rest = substr(p, i + 1); sub(/^ +/, "", rest)
        if (made_of_texts(rest)) return 1
      }
      return 0
    }
    {
      quote = $0
      if (index(quote, label) == 1) quote = substr(quote, length(label) + 1)
      gsub(/[^ ()]+:[^ ()]+ [0-7][0-7][0-7][0-7]/, "\001", quote)
      gsub(/\/dev\/[A-Za-z0-9_.\/-]+/, "\001", quote)
      gsub(/ [0-9]+( \([A-Z0-9]+\))?/, "\001", quote)
      n = split(quote, piece, "\001")
      for (i = 1; i <= n; i++) {
        p = piece[i]; sub(/^ +/, "", p); sub(/ +$/, "", p)
        if (p != ")" && !made_of_texts(p)) { print name " quotes a text of row 12 that the program does not write: " $0; break }
      }
    }' "$work/reasons" -
}

for page in "$english" "$french"; do
  # The page as a reader sees it, on lines long enough for no text to be
  # broken; and the reasons it quotes under row 12, one a line, with a
  # hyphen as the manual macros write it: a plain one.
  groff -man -Tutf8 -P-cbou -rLL=300n "$page" 2>/dev/null | sed 's/\xc2\xa0/ /g' >"$work/page"
  { echo '.ll 300n'; echo '.nf'; awk '/^\.RS/ { inside = 1 } /^\.RE/ { inside = 0 }
      inside && /^\.I "/ { sub(/^\.I "/, ""); sub(/"$/, ""); print }' "$page"; } |
    groff -Tutf8 -P-cbou 2>/dev/null | LC_ALL=C sed 's/\xe2\x80\x90/-/g' | grep . >"$work/quoted" || true
  while IFS= read -r reason; do
    grep -qF -- "$reason" "$work/page" || { echo "$page does not quote the reason text: $reason"; status=1; }
  done <"$work/reasons"
  faults=$(not_the_programs "$page" "$work/quoted")
  [ -z "$faults" ] || { echo "$faults"; status=1; }
done

# The documents beside the pages quote row 12 too: the README's drawings of
# the row, the first column of its table of reasons, and in each paragraph
# of the README or of doc/KERNEL_FLAWS.md that speaks of row 12, every text
# in double quotes.
root=$(dirname "$french")/..
for document in "$root/README.md" "$root/doc/KERNEL_FLAWS.md"; do
  [ -f "$document" ] || continue
  sed 's/\xc2\xa0/ /g' "$document" | awk -v label="$label" '
    index($0, "|" label) == 1 { line = substr($0, 2); sub(/ *\|$/, "", line); print line }
    /^\| *row 12 ends with *\|/ { table = 1; next }
    table && /^\|---/ { next }
    table && /^\|/ { cell = $0; sub(/^\| */, "", cell); sub(/ *\|.*/, "", cell); print cell; next }
    { table = 0 }
    /^ *$/ { if (paragraph ~ /[Rr]ow 12/) quotes(paragraph); paragraph = ""; next }
    { paragraph = paragraph " " $0 }
    END { if (paragraph ~ /[Rr]ow 12/) quotes(paragraph) }
    function quotes(text,    rest) {
      gsub(/  +/, " ", text); rest = text
      while (match(rest, /"[^"]*"/)) { print substr(rest, RSTART + 1, RLENGTH - 2); rest = substr(rest, RSTART + RLENGTH) }
    }' >"$work/quoted"
  faults=$(not_the_programs "$document" "$work/quoted")
  [ -z "$faults" ] || { echo "$faults"; status=1; }
done

if [ -n "$program" ]; then
  LD_PRELOAD=$stand_in LC_ALL=C.UTF-8 "$program" --help >"$work/help"
  named_words <"$work/help" >"$work/help.words"
  for page in "$english" "$french"; do
    page_text "$page" | named_words >"$work/page.words"
    lacking "$page does not name what --help names:" "$work/help.words" "$work/page.words"
  done
fi
exit $status
