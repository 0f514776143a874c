#!/bin/sh
# Measures which fonts fit the converter's raster at which resolutions: for
# each font, the largest whole number of pixels per inch at which METAFONT's
# GF file converts (exit 0), and the fatal message at one pixel per inch more.
# The raster holds columns -50..250 and rows -70..148 of a character's box;
# the converter checks left, right, bottom, top, character by character in
# the file's order, and stops at the first box that breaks one.
#
#   tools/fits_table.sh [QUILLMARK [FONT...]]
#
# QUILLMARK defaults to build/quillmark beside this script's folder; the
# fonts default to cmr10 cmbx10 cmti10 cmsy10 cmex10 cminch.  One line a
# font is printed, tab-separated:
#
#   font  largest-dpi  its GF file  mag  postamble box there
#         (min m, max m, min n, max n)  fatal message at dpi+1 (the code it
#         stopped at)
#
# The resolution is the mode's own: a mode made here with pixels_per_inch
# set to the dpi and mag 1, as tests/fonts/make_fonts.sh makes its fonts, so
# METAFONT names the file FONT.DPIgf and the converter reports mag = 5 x dpi
# (1000 for 200 dpi), which the script checks.  The mode has no darkening
# (blacker 0) or filling in; with blacker 0.5 the Computer Modern table
# comes out the same.
#
# The largest dpi is found by bisection between 100 and 2000 dpi, then the
# 20 resolutions above it are tried too, since a box need not grow with
# every step in dpi; a fit found among them restarts the search above it.
# Each font takes a few dozen METAFONT runs (seconds in all); the fonts run
# in parallel.  Not part of the test suite.  Needs mf with the Computer
# Modern sources (Debian: texlive-binaries, texlive-base).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
quillmark=${1:-$here/../build/quillmark}
[ $# -gt 0 ] && shift
[ -x "$quillmark" ] || { echo "fits_table.sh: no converter at $quillmark (build it first)" >&2; exit 2; }
quillmark=$(cd "$(dirname "$quillmark")" && pwd)/$(basename "$quillmark")
[ $# -gt 0 ] || set -- cmr10 cmbx10 cmti10 cmsy10 cmex10 cminch
work=$(mktemp -d "${TMPDIR:-/tmp}/qmfitsXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# convert FONT DPI DIR: makes FONT.DPIgf in DIR and converts it; leaves the
# console report in DIR/FONT.DPI.out and succeeds when the conversion does.
convert() {
    name=$1 dpi=$2 dir=$3
    (
        cd "$dir"
        mode="mode_param(pixels_per_inch, $dpi); mode_param(blacker, 0);"
        mode="$mode mode_param(fillin, 0); mode_param(o_correction, 1);"
        mf "\\mode_def fitsres = $mode mode_common_setup_; enddef; mode := fitsres; mag := 1; batchmode; input $name" </dev/null >/dev/null 2>&1 || true
        if grep -q '^!' "$name.log" || [ ! -s "$name.${dpi}gf" ]; then
            echo "fits_table.sh: METAFONT failed on $name at $dpi dpi:" >&2
            grep -m1 -A3 "^!" "$name.log" >&2 || tail -5 "$name.log" >&2
            exit 2
        fi
        status=0
        "$quillmark" "$name.${dpi}gf" out.pxl </dev/null >"$name.$dpi.out" || status=$?
        rm -f "$name.${dpi}gf" out.pxl
        if ! grep -qx "mag = $((dpi * 5))" "$name.$dpi.out"; then
            echo "fits_table.sh: $name at $dpi dpi does not report mag = $((dpi * 5))" >&2
            exit 2
        fi
        exit $status
    )
}

# fits FONT DPI DIR: 0 when it converts, 1 when refused, exit on anything else.
fits() {
    status=0
    convert "$1" "$2" "$3" || status=$?
    case $status in
    0) return 0 ;;
    1) return 1 ;;
    *) echo "fits_table.sh: $1 at $2 dpi: status $status" >&2; exit 2 ;;
    esac
}

measure() {
    name=$1
    dir=$work/$name
    mkdir -p "$dir"
    good=100 bad=2000
    fits "$name" $good "$dir" || { echo "fits_table.sh: $name does not fit even at $good dpi" >&2; exit 2; }
    if fits "$name" $bad "$dir"; then echo "fits_table.sh: $name fits even at $bad dpi" >&2; exit 2; fi
    while :; do
        while [ $((bad - good)) -gt 1 ]; do
            mid=$(((good + bad) / 2))
            if fits "$name" $mid "$dir"; then good=$mid; else bad=$mid; fi
        done
        again=
        for dpi in $(seq $((good + 2)) $((good + 20))); do
            if fits "$name" "$dpi" "$dir"; then again=$dpi; fi
        done
        [ -z "$again" ] && break
        good=$again bad=2000
    done
    box=$(sed -n 's/^min m = \(.*\), max m = \(.*\)$/\1, \2/p; s/^min n = \(.*\), max n = \(.*\)$/\1, \2/p' \
        "$dir/$name.$good.out" | paste -sd, - | sed 's/,/, /g; s/  */ /g')
    # The report ends with the last progress mark and the fatal message, with
    # no line feed: "[16 Pixels beyond bottom limit".
    refusal=$(tail -c 200 "$dir/$name.$bad.out" | tr '\n' ' ' | sed 's/.*\[\([0-9]*\) \(.*\)$/\2 (code \1)/')
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$good" "$name.${good}gf" "$((good * 5))" "$box" "$refusal" \
        >"$work/$name.line"
}

for name in "$@"; do
    measure "$name" &
done
wait
for name in "$@"; do [ -s "$work/$name.line" ] || exit 2; done
for name in "$@"; do cat "$work/$name.line"; done
