#!/usr/bin/env bash
# Runs the test suite of a build directory with ctest, in parallel, with the
# output of every test that fails; then lists each test that did not run,
# with the reason it gave, which ctest alone hides behind "Skipped":
#
#   tools/run_tests.sh BUILD-DIR [CTEST-OPTION...]
#
# The options go to ctest after this script's own (-j with one job a core,
# --output-on-failure), so they can override them.  The exit status is
# ctest's.  A test's reason is its output, taken from ctest's log of the run
# (BUILD-DIR/Testing/Temporary/LastTest.log), less GoogleTest's own lines.
set -uo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD-DIR [CTEST-OPTION...]" >&2
    exit 2
fi
dir=$1
shift
log=$dir/Testing/Temporary/LastTest.log
console=$(mktemp "${TMPDIR:-/tmp}/qtestsXXXXXX") || exit 1
trap 'rm -f "$console"' EXIT

# A log left by an earlier run must not be read as this one's.
rm -f "$log"
ctest --test-dir "$dir" -j "$(nproc 2>/dev/null || echo 2)" --output-on-failure "$@" | tee "$console"
status=${PIPESTATUS[0]}

# ctest's closing list: "The following tests did not run:", then one line a
# test, "  12 - name (Skipped)", up to a blank line.
not_run=$(sed -n '/^The following tests did not run:/,/^$/s/^[[:space:]]*[0-9]* - \(.*\) ([^()]*)$/\1/p' "$console")
if [ -n "$not_run" ] && [ -f "$log" ]; then
    echo
    echo "Not run, each with the reason it gave:"
    # Each test's block in the log: "N/M Testing: NAME", then its output
    # between "Output:" and a dashed line, and "<end of output>".
    awk -v names="$not_run" '
        BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; ++i) wanted[list[i]] = 1 }
        /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); inside = 0; next }
        /^Output:$/ { expect_rule = 1; next }
        expect_rule && /^-+$/ { expect_rule = 0; inside = (name in wanted); reason[name] = ""; next }
        /^<end of output>$/ { inside = 0; next }
        inside {
            line = $0
            # GoogleTest frames the reason with lines of its own.
            if (line ~ /^\[/ || line ~ /^Running main\(\) from / || line ~ /^Note: Google Test filter = / ||
                line ~ /: Skipped$/ || line ~ /^[[:space:]]*$/) next
            reason[name] = reason[name] (reason[name] == "" ? "" : "\n    ") line
        }
        END {
            for (i = 1; i <= n; ++i) {
                r = (list[i] in reason && reason[list[i]] != "") ? reason[list[i]] : "(no reason given)"
                printf "  %s: %s\n", list[i], r
            }
        }' "$log"
fi
exit "$status"
