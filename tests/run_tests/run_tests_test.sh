#!/usr/bin/env bash
# tools/run_tests.sh on a suite of four made-up tests, written straight into
# a CTest file: one that passes, one skipped as GoogleTest skips (its output
# matches the skip expression), one skipped by its exit status 77 with a
# reason of two lines, and one that fails.
#
#   run_tests_test.sh
#
# The listing at the end names each skipped test with its reason, less
# GoogleTest's own lines, and nothing for the others; the exit status is
# ctest's: 0 when nothing fails, non-zero when a test does.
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
SUITE

listing='Not run, each with the reason it gave:
  gtest_skip: cannot mount a small tmpfs here (Operation not permitted)
  status_skip: missing here: tex
    install it with tools/deps.sh --tex'

"$root/tools/run_tests.sh" "$top" -E fails >"$top/out" 2>&1
status=$?
[ "$status" = 0 ] || fail "exit status $status without the failing test"
[[ $(<"$top/out") == *$'\n\n'"$listing" ]] || { fail "the skipped tests are not listed with their reasons:"; cat "$top/out"; }

"$root/tools/run_tests.sh" "$top" >"$top/out" 2>&1
status=$?
[ "$status" != 0 ] || fail "exit status 0 with a failing test"
grep -q '^broken$' "$top/out" || { fail "the failing test's output is not shown:"; cat "$top/out"; }
[[ $(<"$top/out") == *$'\n\n'"$listing" ]] || { fail "with a failure, the skipped tests are not listed:"; cat "$top/out"; }

"$root/tools/run_tests.sh" "$top" -R passes >"$top/out" 2>&1 || fail "one passing test fails"
if grep -q 'Not run' "$top/out"; then fail "a listing of tests not run where all ran:"; cat "$top/out"; fi

[ "$failures" -eq 0 ]
