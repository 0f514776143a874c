#!/usr/bin/env bash
# Rewrites the made part of the committed seed corpus fuzz/corpus: real
# METAFONT fonts (font-*: Computer Modern Roman at 50 dpi made here, three
# copied from tests/fonts) and the hand-made fixtures of
# tests/malformed/cases.cpp (hand-*, written by the fuzz_seeds tool).  The
# inputs kept from fuzzing sessions (grown-*) stay as they are.
#
#   fuzz/make_corpus.sh BUILD-DIR      (a configured build with fuzz_seeds)
#
# Needs mf (Debian: texlive-binaries with the Computer Modern sources) for
# the font; the output is the same on every run, METAFONT's clock being set
# to a fixed date.  Every new seed is made in a scratch directory first: if
# anything fails, the corpus is left as it was.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD-DIR" >&2
    exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
corpus=$top/fuzz/corpus
work=$(mktemp -d "${TMPDIR:-/tmp}/qmseedXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
seeds=$work/seeds
mkdir "$seeds"

# make_font NAME DPI: NAME.mf at DPI pixels per inch, square pixels, no
# darkening or filling in.
make_font() {
    local name=$1 dpi=$2
    local mode="mode_param(pixels_per_inch, $dpi); mode_param(blacker, 0);"
    mode="$mode mode_param(fillin, 0); mode_param(o_correction, 1);"
    (
        cd "$work"
        mf "\\mode_def fixedres = $mode mode_common_setup_; enddef; mode := fixedres; mag := 1; year := 2000; month := 1; day := 1; time := 0; batchmode; input $name" </dev/null >/dev/null 2>&1 || true
        if [ ! -f "$name.log" ] || grep -q '^!' "$name.log" || [ ! -s "$name.${dpi}gf" ]; then
            echo "make_corpus.sh: METAFONT failed on $name at $dpi dpi; the corpus is unchanged" >&2
            exit 1
        fi
    )
    cp "$work/$name.${dpi}gf" "$seeds/font-$name.${dpi}gf"
}

make_font cmr10 50
for f in oddities.250gf cmr10.118gf cmtt10.150gf; do
    cp "$top/tests/fonts/$f" "$seeds/font-$f"
done
cmake --build "$build" --target fuzz_seeds >/dev/null
"$build/fuzz_seeds" "$seeds"

mkdir -p "$corpus"
rm -f "$corpus"/font-* "$corpus"/hand-*
cp "$seeds"/* "$corpus"/
du -sh "$corpus"
