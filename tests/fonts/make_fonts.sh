#!/bin/sh
# Makes the real GF fonts that the end-to-end test converts, with METAFONT,
# and beside each font that fits the converter's raster a listing of it made
# by gftype, which the test reads as its independent account of the pixels:
#
#   FONT.DPIgf          the font, as METAFONT wrote it
#   FONT.DPIgf.gftype   gftype -mnemonics [-images] FONT.DPIgf
#
# The fonts that break one of the raster's four limits get no listing: the
# converter stops at their first character outside the limits, and the test
# knows which one that is.
#
# It also makes the two-character font of the malformed-input sweeps,
# ../malformed/tiny.100gf, from tiny.mf beside it.
#
# The driver test (../driver/) prints some of them beside gftopk's PK files
# of them, among them one at 600 dpi and one magnified, whose name carries
# the magnified resolution (cmr10 at magstep 0.5 of 300 dpi is
# cmr10.329gf).
#
# Needs mf and gftype with the Computer Modern sources (Debian: texlive-base,
# texlive-binaries).  Run it from anywhere; it rewrites the files in its own
# folder, ../malformed/tiny.100gf and ../../examples/cmr10.300gf.  The
# output is the same on every run: METAFONT's clock is set to a fixed date,
# which is all that would differ.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)
malformed=$(cd "$here/../malformed" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qmfontsXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# make_font NAME DPI LISTING [DIR [MAG]]
#   LISTING: images (gftype's pictures too), runs (the commands only), none.
#   DIR: where the font goes (this folder by default).
#   MAG: METAFONT's magnification, 1 by default; the file is then named
#   after the magnified resolution, as METAFONT names it.
# The mode is made here rather than taken from modes.mf, so that any
# resolution can be asked for: DPI pixels per inch, square pixels, and no
# darkening or filling in, which belong to particular printing engines.
make_font() {
    name=$1 dpi=$2 listing=$3 dest=${4:-$here} mag=${5:-1}
    rm -f "$work"/*gf
    (
        cd "$work"
        # Our own driver files (backsl10.mf, oddities.mf) live beside this
        # script, tiny.mf beside its tests; the empty entry keeps METAFONT's
        # usual search path.  METAFONT takes its first line from the
        # arguments: one line, then.
        mode="mode_param(pixels_per_inch, $dpi); mode_param(blacker, 0);"
        mode="$mode mode_param(fillin, 0); mode_param(o_correction, 1);"
        MFINPUTS="$here:$malformed:" mf "\\mode_def fixedres = $mode mode_common_setup_; enddef; mode := fixedres; mag := $mag; year := 2000; month := 1; day := 1; time := 0; batchmode; input $name" </dev/null >/dev/null 2>&1 || true
        if grep -q '^!' "$name.log" || ! ls ./*gf >/dev/null 2>&1; then
            echo "make_fonts.sh: METAFONT failed on $name at $dpi dpi:" >&2
            grep -A3 '^!' "$name.log" >&2 || tail -5 "$name.log" >&2
            exit 1
        fi
    )
    gf=$(cd "$work" && ls ./*gf | sed 's|^\./||')
    cp "$work/$gf" "$dest/$gf"
    case $listing in
    images) gftype -mnemonics -images "$dest/$gf" >"$dest/$gf.gftype" ;;
    runs) gftype -mnemonics "$dest/$gf" >"$dest/$gf.gftype" ;;
    none) rm -f "$dest/$gf.gftype" ;;
    esac
    echo "$gf $(wc -c <"$dest/$gf") bytes"
}

# Fonts inside every limit: each family at its own resolution, from 118 dpi
# (an odd magnification) to 420 dpi.
make_font cmr10 300 images
make_font cmr10 118 runs
make_font cmbx10 200 runs
make_font cmti10 240 images
make_font cmtt10 150 runs
make_font cmmi10 360 runs
make_font cmsy10 180 runs
make_font cmex10 150 images
make_font cmss10 420 runs
make_font backsl10 300 runs
make_font oddities 250 images

# Fonts that break a limit, and the first character that does (the converter
# checks left, right, bottom, top for each character in the file's order):
make_font backsl10 700 none   # B (66): columns beyond the left limit
make_font cmbxti10 1450 none  # W (87): beyond the right limit
make_font cmex10 300 none     # a big parenthesis (16): below the bottom
make_font cmsy10 600 none     # the radical sign (112): below the bottom
make_font cmr10 1600 none     # A (65): above the top
make_font cminch 200 none     # A (65): above the top

# Fonts that the driver test prints too: 600 dpi, and 300 dpi at magstep
# 0.5 (cmr10.329gf, as TeX's \magnification=\magstephalf asks for it).
make_font cmr10 600 runs
make_font cmr10 300 runs "$here" "magstep(0.5)"

# The malformed-input sweeps cut and change every byte of this one.
make_font tiny 100 none "$malformed"

# Fonts whose characters lie beyond the raster, converted with
# --large-characters: the fonts a document with mathematics needs at the
# printers' resolutions, made with the installed modes.mf's own modes (cx
# 300 dpi, ljfour 600, ljfzzz 1200, supre 2400), in large/, each with its
# listing compressed by xz (the listings of these fonts are large).
# make_mode_font NAME MODE
make_mode_font() {
    name=$1 mode=$2
    rm -f "$work"/*gf
    (
        cd "$work"
        mf "\\mode := $mode; year := 2000; month := 1; day := 1; time := 0; batchmode; input $name" </dev/null >/dev/null 2>&1 || true
        if grep -q '^!' "$name.log" || ! ls ./*gf >/dev/null 2>&1; then
            echo "make_fonts.sh: METAFONT failed on $name in mode $mode:" >&2
            grep -A3 '^!' "$name.log" >&2 || tail -5 "$name.log" >&2
            exit 1
        fi
    )
    gf=$(cd "$work" && ls ./*gf | sed 's|^\./||')
    cp "$work/$gf" "$large/$gf"
    gftype -mnemonics "$large/$gf" | xz -9 >"$large/$gf.gftype.xz"
    echo "large/$gf $(wc -c <"$large/$gf") bytes"
}
large="$here/large"
mkdir -p "$large"
make_mode_font cmex10 cx
make_mode_font cmex10 ljfour
make_mode_font cmex10 ljfzzz
make_mode_font cmsy10 ljfour
make_mode_font cmsy10 ljfzzz
make_mode_font cminch cx
make_mode_font cminch ljfour
make_mode_font cmr10 supre

cp "$here/cmr10.300gf" "$examples/cmr10.300gf"
