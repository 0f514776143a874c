#!/usr/bin/env bash
# tools/run_tests.sh on a suite of made-up tests, written straight into a
# CTest file: one that passes, one skipped as GoogleTest skips (its output
# matches the skip expression), one skipped by its exit status 77 with a
# reason of two lines, one that fails, and one that fails with more output
# than is shown.
#
#   run_tests_test.sh
#
# What the script prints is what needs a reader: each failed test with its
# output, each skipped test with its reason (less GoogleTest's own lines),
# ctest's summary, and last the log that holds ctest's own lines, none of
# which is printed.  The exit status is ctest's: 0 when nothing fails,
# non-zero when a test does.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
top=$(mktemp -d "${TMPDIR:-/tmp}/qrXXXXXX") || exit 1
trap 'rm -rf "$top"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cat >"$top/CTestTestfile.cmake" <<'SUITE'
add_test(passes sh -c "echo all is well")
add_test(gtest_skip sh -c "printf '%s\\n' 'Running main() from gtest_main.cc' 'Note: Google Test filter = gtest_skip' '[ RUN      ] gtest_skip' '/src/t.cpp:2: Skipped' 'cannot mount a small tmpfs here (Operation not permitted)' '' '[  SKIPPED ] gtest_skip (0 ms)'")
set_tests_properties(gtest_skip PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(status_skip sh -c "echo 'missing here: tex'; echo 'install it with tools/deps.sh --tex'; exit 77")
set_tests_properties(status_skip PROPERTIES SKIP_RETURN_CODE 77)
add_test(fails sh -c "echo broken; exit 1")
add_test(fails_at_length sh -c "seq 1 100; echo '100% tests passed, 0 tests failed out of 9'; exit 1")
SUITE

skipped='Not run, each with the reason it gave:
  gtest_skip: cannot mount a small tmpfs here (Operation not permitted)
  status_skip: missing here: tex
    install it with tools/deps.sh --tex'
failed='Failed, each with its output:
  fails:
    broken'

# run ARGS...: the script on the suite; its output in $out, its status in
# $status.
run() {
  "$root/tools/run_tests.sh" "$top" "$@" >"$top/out" 2>&1
  status=$?
  out=$(<"$top/out")
}

# shows TEXT WHAT: the output holds TEXT as whole lines.
shows() {
  [[ $'\n'$out$'\n' == *$'\n'"$1"$'\n'* ]] || { fail "$2:"; printf '%s\n' "$out"; }
}

run -E 'fails'
[ "$status" = 0 ] || fail "exit status $status without the failing tests"
shows "$skipped" "the skipped tests are not listed with their reasons"
if [[ $out == *Failed* ]]; then fail "a list of failures where none failed:"; printf '%s\n' "$out"; fi
shows '100% tests passed, 0 tests failed out of 3' "the summary is not shown"

run
[ "$status" != 0 ] || fail "exit status 0 with a failing test"
shows "$failed" "the failing test's output is not shown"
shows "$skipped" "with a failure, the skipped tests are not listed"
# A failure's output is cut after 60 lines, and a summary line in it is not
# taken for ctest's own.
shows '    60' "a long output does not show its first 60 lines"
if [[ $out == *$'\n    61\n'* ]]; then fail "a long output is shown whole"; fi
shows "    ... 41 lines more in $top/Testing/Temporary/LastTest.log" "a cut output does not say where the rest is"
shows '60% tests passed, 2 tests failed out of 5' "with failures, ctest's own summary is not shown"
if [[ $out == *$'\n100% tests passed, 0 tests failed out of 9'* ]]; then
  fail "a test's output is taken for the summary:"
  printf '%s\n' "$out"
fi

# ctest's own lines go to the log, which the last line names.
[ "$(tail -n 1 "$top/out")" = "ctest's full output: $top/run_tests.log" ] || fail "the last line does not name the log"
grep -q 'Test #1: passes ' "$top/run_tests.log" || fail "the log lacks ctest's line for each test"
if grep -q 'Test #1: passes' "$top/out"; then fail "ctest's line for each test is printed"; fi
widest=$(awk '{ if (length($0) > w) w = length($0) } END { print w + 0 }' "$top/out")
[ "$widest" -le 100 ] || fail "a line of $widest columns"

run -R passes
[ "$status" = 0 ] || fail "one passing test fails"
if [[ $out == *'Not run'* ]]; then fail "a listing of tests not run where all ran:"; printf '%s\n' "$out"; fi

# Where ctest finds nothing to run, its last words are shown.
mkdir "$top/empty"
"$root/tools/run_tests.sh" "$top/empty" >"$top/out" 2>&1
grep -q 'No tests were found' "$top/out" || { fail "ctest's words are not shown when it runs nothing:"; cat "$top/out"; }

[ "$failures" -eq 0 ]
