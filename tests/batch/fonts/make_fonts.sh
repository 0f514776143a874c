#!/bin/sh
# Makes the three fonts the batch recipes are tried on, with METAFONT: the
# METAFONT logo font at 300 and 600 dpi and its bold face at 300 dpi, a
# directory of METAFONT output in miniature (a few characters a font, about
# a kilobyte each).  The mode is plain square pixels at the resolution asked
# for, and METAFONT's clock is fixed, so every run writes the same bytes.
#
# Needs mf with the logo sources (Debian: texlive-binaries, texlive-base).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qmfontsXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

make_font() {
    name=$1 dpi=$2
    mode="mode_param(pixels_per_inch, $dpi); mode_param(blacker, 0);"
    mode="$mode mode_param(fillin, 0); mode_param(o_correction, 1);"
    (cd "$work" && mf "\\mode_def fixedres = $mode mode_common_setup_; enddef; mode := fixedres; mag := 1; year := 2000; month := 1; day := 1; time := 0; batchmode; input $name" </dev/null >/dev/null 2>&1) || true
    if [ ! -s "$work/$name.${dpi}gf" ] || grep -q '^!' "$work/$name.log"; then
        echo "make_fonts.sh: METAFONT failed on $name at $dpi dpi" >&2
        exit 1
    fi
    cp "$work/$name.${dpi}gf" "$here/"
}

make_font logo10 300
make_font logo10 600
make_font logobf10 300
