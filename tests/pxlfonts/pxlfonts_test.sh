#!/usr/bin/env bash
# Prints TeX documents with a real DVI driver, dvilj4, from the PXL fonts
# that pxlfonts makes, and asks for the printer output that dvilj4 gives
# when it has its own PK fonts made for itself:
#
#   PXLFONTS=path pxlfonts_test.sh
#
# The documents (*.tex here) are plain TeX: text in plain's fonts, a
# document under \magnification=\magstep1 with fonts scaled by magsteps,
# half magsteps and to other sizes, and mathematics under
# \magnification=\magstephalf, whose extension font has characters larger
# than the converter's fixed raster.  (This dvilj4 crashes on a page with a
# dozen fonts or so, its own PK fonts or ours: the mathematics has a
# document of its own.)  At 300 and at 600 dpi:
#   - pxlfonts makes the fonts of all three documents in one run, each font
#     once, and says so, with status 0;
#   - a second run makes nothing and says so;
#   - dvilj4 with MKTEXPK=0 and PKFONTS=DIR// prints each document from
#     those fonts alone: no font not found, no font put in for another, no
#     warning, every character downloaded;
#   - dvilj4 prints each document again with its fonts made by mktexpk, in
#     the private TEXMFVAR, and the two PCL files are the same bytes.
# A document in a font that TeX has the metrics of and METAFONT no source
# for has that font fail, with its reason, and its other font made.
# README.md's printing recipe (recipes/print.sh) runs as it stands there and
# in pxlfonts(1).
#
# Needs tex, mf, dvilj4, mktexpk and kpsewhich (Debian's texlive-binaries)
# and plain TeX with the Computer Modern fonts (texlive-base); without them
# it is skipped, with status 77 and the reason, unless QUILLMARK_NEED_TEX=1
# (CI sets it) makes that a failure.  TeX, METAFONT and the driver run in a
# private directory with their own TEXMFVAR, TEXMFCONFIG and TEXMFHOME, so
# the user's TeX configuration and font caches play no part.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
: "${PXLFONTS:?PXLFONTS must name pxlfonts}"
PXLFONTS=$(realpath "$PXLFONTS")

documents=(text magstep math)

# need_tex.
. "$root/tests/helpers/tex_tools.sh"
need_tex tex mf dvilj4 mktexpk kpsewhich -- plain.tex hyphen.tex cmr10.tfm cmr10.mf cmbx10.mf cmss10.mf \
  cmmi10.mf cmsy10.mf tex:tex.fmt

# make_scratch, fail, finish; quoted_as_is.
. "$root/tests/helpers/scratch.sh"
. "$root/tests/helpers/quoted.sh"

make_scratch f
mkdir "$top/bin" "$top/tex"
ln -s "$PXLFONTS" "$top/bin/pxlfonts"
PATH=$top/bin:$PATH
export TEXMFVAR=$top/texmf-var TEXMFCONFIG=$top/texmf-config TEXMFHOME=$top/texmf-home
export MKTEXTFM=0 MKTEXMF=0 MKTEXFMT=0
unset MKTEXPK TEXINPUTS TEXFONTS TFMFONTS PKFONTS TEXPKS GLYPHFONTS TEXFORMATS MFINPUTS KPSE_DOT

recipe=$here/recipes/print.sh
quoted_as_is man/pxlfonts.1 "$recipe"
grep -q '^\.BR pxlfonts (1)' "$root/man/quillmark.1" || fail "man/quillmark.1 does not point to pxlfonts(1)"

# The documents, with a plain format of our own; the font without a source
# is cmr10's metrics under another name.
cp "$here"/*.tex "$top/tex/"
cp "$(kpsewhich cmr10.tfm)" "$top/tex/qxnosource10.tfm"
(
  cd "$top/tex" &&
    tex -ini -interaction=batchmode '\input plain \dump' >/dev/null &&
    for doc in "${documents[@]}" nosource; do
      tex -fmt=./plain -interaction=batchmode -halt-on-error "$doc" >/dev/null || exit 1
    done
) || { fail "TeX failed:"; tail -20 "$top"/tex/*.log; exit 1; }

# printed OUT: dvilj4's output OUT names no font it did not find, no font
# put in for another and no warning, and it downloaded characters.
printed() {
  if grep -E 'not found|instead|[Ww]arning' "$1"; then fail "${1#"$top"/}: dvilj4 missed a font or warned"; fi
  grep -qE '^[1-9][0-9]* characters downloaded as soft fonts' "$1" ||
    { fail "${1#"$top"/}: no characters downloaded:"; cat "$1"; }
}

for dpi in 300 600; do
  fonts=$top/fonts$dpi
  dvis=()
  for doc in "${documents[@]}"; do dvis+=("$top/tex/$doc.dvi"); done
  pxlfonts --dpi "$dpi" --dir "$fonts" "${dvis[@]}" >"$top/first$dpi.out" 2>"$top/first$dpi.err" ||
    { fail "$dpi dpi: pxlfonts failed:"; cat "$top/first$dpi.out" "$top/first$dpi.err"; }
  count=$(ls "$fonts" | wc -l)
  [ "$count" -gt 0 ] || fail "$dpi dpi: no fonts made"
  [ -s "$top/first$dpi.err" ] && { fail "$dpi dpi: pxlfonts said on standard error:"; cat "$top/first$dpi.err"; }
  [ "$(grep -c ': made$' "$top/first$dpi.out")" = "$count" ] ||
    { fail "$dpi dpi: not one line \"made\" for each of the $count fonts:"; cat "$top/first$dpi.out"; }
  grep -qx "pxlfonts: $count fonts: $count made, 0 already there, 0 failed" "$top/first$dpi.out" ||
    { fail "$dpi dpi: no summary of $count fonts made:"; cat "$top/first$dpi.out"; }

  pxlfonts --dpi "$dpi" --dir "$fonts" "${dvis[@]}" >"$top/second$dpi.out" 2>&1 ||
    { fail "$dpi dpi: the second run failed:"; cat "$top/second$dpi.out"; }
  [ "$(grep -c ': already there$' "$top/second$dpi.out")" = "$count" ] &&
    tail -1 "$top/second$dpi.out" | grep -qx "pxlfonts: nothing to make: all $count fonts are already there" ||
    { fail "$dpi dpi: the second run did not say it had nothing to make:"; cat "$top/second$dpi.out"; }
  [ "$(ls "$fonts" | wc -l)" = "$count" ] || fail "$dpi dpi: the second run changed the fonts"

  for doc in "${documents[@]}"; do
    mkdir "$top/pxl$dpi.$doc" "$top/pk$dpi.$doc"
    cp "$top/tex/$doc.dvi" "$top/pxl$dpi.$doc/"
    cp "$top/tex/$doc.dvi" "$top/pk$dpi.$doc/"
    (cd "$top/pxl$dpi.$doc" && MKTEXPK=0 PKFONTS=$fonts// dvilj4 "-R$dpi" "$doc") </dev/null \
      >"$top/pxl$dpi.$doc.out" 2>&1 || { fail "$doc at $dpi dpi: dvilj4 failed"; cat "$top/pxl$dpi.$doc.out"; }
    # The driver's own fonts, made for it by mktexpk into TEXMFVAR alone.
    (cd "$top/pk$dpi.$doc" && PKFONTS=$TEXMFVAR/fonts/pk// dvilj4 "-R$dpi" "$doc") </dev/null \
      >"$top/pk$dpi.$doc.out" 2>&1 || { fail "$doc at $dpi dpi: dvilj4 failed on its own fonts"; cat "$top/pk$dpi.$doc.out"; }
    printed "$top/pxl$dpi.$doc.out"
    downloaded=$(grep 'characters downloaded' "$top/pxl$dpi.$doc.out")
    grep -qxF "$downloaded" "$top/pk$dpi.$doc.out" ||
      fail "$doc at $dpi dpi: \"$downloaded\" from the PXL fonts, not as from the driver's own"
    if [ ! -s "$top/pk$dpi.$doc/$doc.lj" ] || ! cmp "$top/pk$dpi.$doc/$doc.lj" "$top/pxl$dpi.$doc/$doc.lj"; then
      fail "$doc at $dpi dpi: the PCL printed from pxlfonts' fonts is not the one from the driver's own"
    fi
  done
done

# A font without a source fails alone, and its reason is given.
pxlfonts --dir "$top/nosource" "$top/tex/nosource.dvi" >"$top/nosource.out" 2>&1
status=$?
[ "$status" = 1 ] || fail "nosource: status $status, not 1"
for line in "$top/nosource/cmr10.300pk: made" \
  "$top/nosource/qxnosource10.300pk: failed: no METAFONT source qxnosource10.mf" \
  "pxlfonts: 2 fonts: 1 made, 0 already there, 1 failed"; do
  grep -qxF "$line" "$top/nosource.out" || { fail "nosource: no line \"$line\":"; cat "$top/nosource.out"; }
done
[ -s "$top/nosource/cmr10.300pk" ] && [ ! -e "$top/nosource/qxnosource10.300pk" ] ||
  fail "nosource: not cmr10 alone made"

# The README's recipe, as it stands, with the installation's plain format.
mkdir "$top/recipe"
cp "$here/magstep.tex" "$top/recipe/story.tex"
(cd "$top/recipe" && sh "$recipe") </dev/null >"$top/recipe.out" 2>&1 ||
  { fail "the recipe failed:"; cat "$top/recipe.out"; }
printed "$top/recipe.out"
[ -s "$top/recipe/story.lj" ] || fail "the recipe printed nothing"

finish "the documents, fonts and prints are"
