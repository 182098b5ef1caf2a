#!/bin/sh
# The package installer of the make targets says, before it installs, how
# many packages the missing ones bring in and how much they take, as
# apt-get reckons it; and installs nothing when none is missing. At a
# terminal apt-get asks before it installs (no -y), unless ASSUME_YES says
# yes in advance; without one it goes on alone. apt-get, dpkg-query and
# sudo are stand-ins on the PATH that log what they are asked: nothing is
# installed on this machine; script(1) gives the terminal.
#   usage: check_install_counts.sh INSTALL_PACKAGES
set -u
install_packages=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-counts-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STANDIN'
#!/bin/sh
# Every package is installed but those named "missing-*".
for package; do :; done
case $package in missing-*) exit 1 ;; *) echo 'install ok installed' ;; esac
STANDIN
cat >"$work/bin/apt-get" <<'STANDIN'
#!/bin/sh
echo "apt-get $*" >>"$LOG"
case " $* " in
  *" --assume-no "*) printf '%s\n' 'The following NEW packages will be installed:' '  missing-a libfoo missing-b' \
    '0 upgraded, 3 newly installed, 0 to remove and 12 not upgraded.' 'Need to get 0 B/44.0 kB of archives.' \
    'After this operation, 198 kB of additional disk space will be used.' 'Do you want to continue? [Y/n] N' 'Abort.'
    exit 1 ;;
esac
STANDIN
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
failed=0
LOG=$work/log PATH=$work/bin:$PATH "$install_packages" present missing-a missing-b >"$work/said" 2>&1 || {
  echo "status $? with apt-get's stand-in:"
  cat "$work/said"
  failed=1
}
said=$(cat "$work/said")
expected="Missing Debian packages: missing-a missing-b
Installing them with what they need: 3 new packages (0 upgraded); 0 B/44.0 kB to fetch; 198 kB more on disk"
[ "$said" = "$expected" ] || { printf 'It said:\n%s\n' "$said"; failed=1; }
# Whether standard input is a terminal, ASSUME_YES, and the last command
# apt-get must be given.
while IFS='|' read -r terminal assume_yes expected; do
  rm -f "$work/log"
  command="\"$install_packages\" missing-a missing-b </dev/null >/dev/null 2>&1"
  [ "$terminal" = no ] || command="script -qec '\"$install_packages\" missing-a missing-b' /dev/null </dev/null >/dev/null 2>&1"
  LOG=$work/log PATH=$work/bin:$PATH ASSUME_YES=$assume_yes sh -c "$command"
  last=$(tail -n 1 "$work/log" 2>/dev/null)
  [ "$last" = "$expected" ] ||
    { printf 'At a terminal: %s, ASSUME_YES=%s: apt-get was asked last:\n%s\n' "$terminal" "$assume_yes" "$last"; failed=1; }
done <<'CASES'
no||apt-get install -y -q --no-install-recommends missing-a missing-b
yes||apt-get install -q --no-install-recommends missing-a missing-b
yes|0|apt-get install -q --no-install-recommends missing-a missing-b
yes|1|apt-get install -y -q --no-install-recommends missing-a missing-b
CASES
rm -f "$work/log"
LOG=$work/log PATH=$work/bin:$PATH "$install_packages" present >"$work/said" 2>&1
[ ! -s "$work/said" ] && [ ! -e "$work/log" ] || { echo "with nothing missing it said or asked:"; cat "$work/said" "$work/log" 2>/dev/null; failed=1; }
exit $failed
