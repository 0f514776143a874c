#!/usr/bin/env bash
# Runs the test suite of a build directory with ctest, in parallel, and shows
# what needs a reader: each test that failed with its output, each test that
# did not run with the reason it gave (which ctest alone hides behind
# "Skipped"), and ctest's summary.  ctest's own output, a line for every
# test, goes to a log in the build directory, which the last line names:
#
#   tools/run_tests.sh BUILD-DIR [CTEST-OPTION...]
#
# The options go to ctest after this script's own (-j with one job a core,
# --output-on-failure), so they can override them.  The exit status is
# ctest's.  A test's output and reason are taken from ctest's record of the
# run (BUILD-DIR/Testing/Temporary/LastTest.log), less GoogleTest's own
# lines for a reason.
set -uo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD-DIR [CTEST-OPTION...]" >&2
    exit 2
fi
dir=$1
shift
record=$dir/Testing/Temporary/LastTest.log
log=$dir/run_tests.log
# Lines of a failed test's output shown here; the rest is in the record.
shown_lines=60

# A record left by an earlier run must not be read as this one's.
rm -f "$record"
jobs=$(nproc 2>/dev/null || echo 2)
echo "Running the tests of $dir with ctest..."
ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" >"$log" 2>&1
status=$?

# names_after HEADING: the names that ctest's closing list under HEADING
# gives, one line a test, "  12 - name (Skipped)", up to a blank line.
names_after() {
    sed -n "/^$1\$/,/^\$/s/^[[:space:]]*[0-9]* - \\(.*\\) ([^()]*)\$/\\1/p" "$log"
}

# show_blocks MODE NAMES: each named test's output from the record: for
# MODE "output" whole (up to shown_lines), for MODE "reason" less
# GoogleTest's framing, on the test's own line.
show_blocks() {
    awk -v mode="$1" -v names="$2" -v shown="$shown_lines" -v record="$record" '
        BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; ++i) wanted[list[i]] = 1 }
        # Each test: "N/M Testing: NAME", then its output between "Output:"
        # and a dashed line, and "<end of output>".
        /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); inside = 0; next }
        /^Output:$/ { expect_rule = 1; next }
        expect_rule && /^-+$/ { expect_rule = 0; inside = (name in wanted); count[name] = 0; text[name] = ""; next }
        /^<end of output>$/ { inside = 0; next }
        inside {
            line = $0
            if (mode == "reason") {
                if (line ~ /^\[/ || line ~ /^Running main\(\) from / || line ~ /^Note: Google Test filter = / ||
                    line ~ /: Skipped$/ || line ~ /^[[:space:]]*$/) next
                text[name] = text[name] (text[name] == "" ? "" : "\n    ") line
            } else if (++count[name] <= shown) {
                text[name] = text[name] "    " line "\n"
            }
        }
        END {
            for (i = 1; i <= n; ++i) {
                t = list[i]
                if (mode == "reason") {
                    printf "  %s: %s\n", t, (t in text && text[t] != "") ? text[t] : "(no reason given)"
                } else {
                    printf "  %s:\n", t
                    if (!(t in text) || text[t] == "") print "    (no output)"
                    else printf "%s", text[t]
                    if (count[t] > shown) printf "    ... %d lines more in %s\n", count[t] - shown, record
                }
            }
        }' "$record"
}

failed=$(names_after 'The following tests FAILED:')
if [ -n "$failed" ] && [ -f "$record" ]; then
    echo
    echo "Failed, each with its output:"
    show_blocks output "$failed"
fi
not_run=$(names_after 'The following tests did not run:')
if [ -n "$not_run" ] && [ -f "$record" ]; then
    echo
    echo "Not run, each with the reason it gave:"
    show_blocks reason "$not_run"
fi

echo
# ctest's own summary is the last of each line: a failed test's output, in
# the log before it, may hold such lines too.
summary=$(awk '/^[0-9]+% tests passed/ { passed = $0 } /^Total Test time/ { total = $0 }
    END { if (passed != "") print passed; if (total != "") print total }' "$log")
if [ -n "$summary" ]; then
    echo "$summary"
else
    # No summary: ctest did not get to run the tests; its last words say why.
    tail -n 5 "$log"
fi
echo "ctest's full output: $log"
exit "$status"
