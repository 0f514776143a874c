#!/usr/bin/env bash
# Runs the commands of README.md in order, in one shell, as a newcomer who
# copies them into a terminal would: a `cd` or an `export` of one recipe
# holds for the next.  CI runs it in a fresh clone, with a HOME of its own.
#
#   tools/walk_readme.sh [--print] [--no-root] [README]
#
# Run from the top of the tree.  A block of commands is an indented code
# block after a line
#   <!-- run -->            run it;
#   <!-- run as root -->    run it as root only; another user is told it
#                           was skipped;
#   <!-- file NAME -->      save it as NAME in the current directory.
# Every other code block (a report, a dialogue, a synopsis) is not run.  The
# walk stops at the first command that fails, naming the line of README
# where its block starts; its exit status is that command's.  --print shows
# the script that the walk would run, and runs nothing; --no-root skips the
# blocks for root also as root (they install into /usr/local).
set -uo pipefail

print=0 root_blocks=1
while [ $# -gt 0 ]; do
    case $1 in
    --print) print=1 ;;
    --no-root) root_blocks=0 ;;
    *) break ;;
    esac
    shift
done
readme=${1:-README.md}
[ -f "$readme" ] || { echo "usage: $0 [--print] [--no-root] [README]" >&2; exit 2; }
script=$(mktemp "${TMPDIR:-/tmp}/qwalkXXXXXX") || exit 1
trap 'rm -f "$script"' EXIT

# Each block becomes its part of one script: run blocks under errexit, with
# the line of README named first.
awk -v readme="$readme" -v root_blocks="$root_blocks" '
    function emit(   i, last) {
        last = n
        while (last > 0 && body[last] == "") --last
        if (last == 0) { print readme ":" start ": an empty block" > "/dev/stderr"; bad = 1; return }
        printf "block_line=%d\n", start
        if (mode == "file") {
            printf "echo; echo \"== %s:%d: saved as %s\"\n", readme, start, name
            printf "cat >%s <<'\''README_FILE_END'\''\n", name
            for (i = 1; i <= last; ++i) print body[i]
            print "README_FILE_END"
            return
        }
        if (mode == "skip") {
            printf "echo; echo \"== %s:%d: skipped, for root (--no-root)\"\n", readme, start
            return
        }
        if (mode == "root") {
            printf "if [ \"$(id -u)\" != 0 ]; then echo; echo \"== %s:%d: skipped, for root only\"; else\n", readme, start
        }
        printf "echo; echo \"== %s:%d\"\nset -e\n", readme, start
        for (i = 1; i <= last; ++i) print body[i]
        print "set +e"
        if (mode == "root") print "fi"
    }
    # A line that is neither blank nor indented ends the block being read.
    function close_block() {
        if (inside) emit()
        else if (pending) { print readme ":" NR ": a marker without a code block after it" > "/dev/stderr"; bad = 1 }
        pending = inside = 0
    }
    pending && !inside && /^$/ { next }
    pending && /^    / {
        if (!inside) { inside = 1; n = 0; start = NR }
        body[++n] = substr($0, 5)
        next
    }
    inside && /^$/ { body[++n] = ""; next }
    { close_block() }
    /^<!-- run -->$/ { mode = "run"; pending = 1; next }
    /^<!-- run as root -->$/ { mode = root_blocks ? "root" : "skip"; pending = 1; next }
    /^<!-- file [^ ]+ -->$/ { mode = "file"; name = $3; pending = 1; next }
    END {
        close_block()
        exit bad
    }' "$readme" >"$script" || exit 1
if [ "$print" = 1 ]; then
    cat "$script"
    exit 0
fi

bash -c 'trap '\''echo "$0: stopped in the block at README line $block_line" >&2'\'' ERR
    . "$1"' "$readme" "$script"
