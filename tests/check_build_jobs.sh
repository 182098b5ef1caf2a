#!/bin/sh
# The tests that build the program themselves (check_version_forms.sh and
# the make that check_make_then_cmake.sh starts) take as many jobs as
# DEB_BUILD_OPTIONS' parallel= gives, as the package's build runs them. Each
# runs with a cmake in front of the real one on the PATH that writes down
# the jobs of every build it is asked for and builds nothing: the test
# stops there, and only the jobs asked for are checked.
#   usage: check_build_jobs.sh SOURCE_DIR
set -eu
source=$1
unset MAKEFLAGS MAKELEVEL  # the make that runs the tests is not this one's
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-build-jobs-XXXXXX")
trap 'rm -rf "$work"' EXIT
real=$(command -v cmake)
mkdir "$work/bin"
cat >"$work/bin/cmake" <<END
#!/bin/sh
if [ "\${1:-}" = --build ]; then
  jobs=none
  while [ \$# -gt 0 ]; do
    case \$1 in
      -j) jobs=\$2 ;;
      -j*) jobs=\${1#-j} ;;
    esac
    shift
  done
  echo "\$jobs" >>"$work/jobs"
  exit 0
fi
exec "$real" "\$@"
END
chmod 755 "$work/bin/cmake"

status=0
for check in check_version_forms.sh check_make_then_cmake.sh; do
  rm -f "$work/jobs"
  PATH=$work/bin:$PATH DEB_BUILD_OPTIONS="nocheck parallel=3" \
    "$source/tests/$check" "$source" "$work/scratch" >"$work/$check.log" 2>&1 || true
  asked=$(sort -u "$work/jobs" 2>/dev/null | paste -sd ' ' -)
  if [ "$asked" = 3 ]; then
    echo "$check: cmake --build -j 3 under parallel=3"
  else
    echo "$check asked for builds with jobs '${asked:-no build}' under parallel=3:"
    cat "$work/$check.log"
    status=1
  fi
done
exit $status
