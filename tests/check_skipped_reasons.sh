#!/bin/sh
# make test's runner of ctest names, after ctest's closing list, each test
# that did not run with its reason: a check's "SKIPPED: " line, GoogleTest's
# message after "Skipped", else the test's last line; and keeps ctest's
# status. A test that fails has its output shown once, before the closing
# list, and a test that passes none. It runs a scratch project of such
# tests.
#   usage: check_skipped_reasons.sh RUN_TESTS
set -u
run_tests=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-skipped-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(skipped NONE)
enable_testing()
add_test(NAME tools.left_out COMMAND sh -c "echo 'SKIPPED: no tmux on the PATH'; exit 77")
add_test(NAME "with_a_table/a_case.one  # GetParam() = 1" COMMAND sh -c "echo first; echo 'the last line'; exit 77")
add_test(NAME google_test COMMAND sh -c
  "printf '[ RUN      ] g.t\\n./t.cc:12: Skipped\\nno /usr/bin/perl to start\\nthe program\\n\\n[  SKIPPED ] g.t (0 ms)\\n'")
add_test(NAME runs COMMAND sh -c "echo 'SKIPPED: not a skip, it passes'")
set_tests_properties(tools.left_out "with_a_table/a_case.one  # GetParam() = 1" PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(google_test PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null || exit 1
"$run_tests" "$work/build" ctest --test-dir "$work/build" >"$work/said" 2>&1
status=$?
reasons=$(sed -n '/^Why they did not run:$/,$p' "$work/said")
expected=$(printf '%s\n' "Why they did not run:" \
  "	tools.left_out: no tmux on the PATH" \
  "	with_a_table/a_case.one  # GetParam() = 1: the last line" \
  "	google_test: no /usr/bin/perl to start the program")
failed=0
[ $status -eq 0 ] || { echo "status $status where ctest passed"; failed=1; }
[ "$(printf '%s\n' "$reasons" | LC_ALL=C sort)" = "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ] || {
  echo "The reasons given:"
  cat "$work/said"
  failed=1
}
grep -q 'not a skip, it passes' "$work/said" && { echo "A test that passed had its output shown:"; cat "$work/said"; failed=1; }
# A failed run keeps its status, and shows the failure's output once, then
# the closing list, then the reasons.
echo 'add_test(NAME fails COMMAND sh -c "echo the failure in its words; exit 1")' >>"$work/CMakeLists.txt"
cmake -S "$work" -B "$work/build" >/dev/null || exit 1
"$run_tests" "$work/build" ctest --test-dir "$work/build" >"$work/said" 2>&1 &&
  { echo "status 0 where a test failed"; failed=1; }
order=$(grep -n -e '^the failure in its words$' -e '% tests passed' -e '^Why they did not run:$' "$work/said" | cut -d: -f2- |
  paste -sd '|' -)
[ "$order" = "the failure in its words|80% tests passed, 1 tests failed out of 5|Why they did not run:" ] || {
  echo "The failure's output, the closing list and the reasons came as: $order"
  cat "$work/said"
  failed=1
}
exit $failed
