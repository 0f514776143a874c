#!/usr/bin/env bash
# Times the converter on large GF files built to make it work hard: a huge
# special, refused runs, skips, full boxes, black boxes, specials, and files
# of 223s whose backward scan seeks byte by byte.  Prints, for each, the size,
# the exit status, the wall time and the peak memory.  It measures and
# asserts nothing: a run whose time or memory is out of proportion to its
# size is for a person to see.
#
#   fuzz/bounded_cost.sh BUILD-DIR     (a build with quillmark and fuzz_seeds)
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD-DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
cmake --build "$build" --target quillmark fuzz_seeds >/dev/null
work=$(mktemp -d /tmp/qmXXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
"$build/fuzz_seeds" --cost "$work" >/dev/null

printf '%-26s %12s %6s %9s %10s  %s\n' input bytes exit seconds "peak KB" "end of report"
cd "$work"
for gf in *.gf; do
    status=0
    /usr/bin/time -f '%e %M' -o time.txt "$build/quillmark" "$gf" out </dev/null >report.txt 2>&1 || status=$?
    read -r seconds peak < <(tail -n 1 time.txt)
    end=$(tail -c 60 report.txt | tr '\n' ' ')
    printf '%-26s %12d %6d %9s %10s  %s\n' "${gf%.gf}" "$(stat -c %s "$gf")" "$status" "$seconds" "$peak" "$end"
    rm -f out.pxl report.txt time.txt
done
