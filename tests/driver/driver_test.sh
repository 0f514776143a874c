#!/usr/bin/env bash
# Prints TeX documents with a real DVI driver, dvilj4, once with gftopk's PK
# files and once with the converter's PXL files under the same names, and
# asks for the same printer output to the byte:
#
#   QUILLMARK=path driver_test.sh
#
# Each document here sets every code 0 to 127 of a few committed METAFONT
# fonts (tests/fonts/, the table below), at 300 dpi, at 600 dpi, and at 300
# dpi magnified by \magnification, where the font's name carries the
# magnified resolution.  dvilj4 finds a font file under its PK name,
# NAME.DPIpk, wherever PKFONTS=DIR// leads, and tells PK from PXL by the
# first bytes.  Missing fonts are never generated: MKTEXPK=0 (this dvilj4
# runs mktexpk whatever -M says), and a font it cannot find would be left
# blank with status 0, so the characters it downloads are counted.
#
# Checked for each document and font:
#   - the two PCL files are the same bytes, and each run downloaded all 128
#     characters of every font, with no font missing and no warning;
#   - chkdvifont reads each PXL file as PXL1001, with the PK file's check sum
#     and the magnification of its hppp (five times its pixels per inch,
#     rounded);
#   - pktogf turns the PK file back into GF, and that converts to the same
#     PXL bytes as METAFONT's GF file.
# maths.tex, a document of mathematics in plain TeX's ten math fonts (cmr,
# cmmi and cmsy at 10, 7 and 5 pt, and cmex10), is printed at 300 and at 600
# dpi from fonts METAFONT makes here in the modes cx and ljfour: once from
# PXL files converted with --large-characters (cmex10 lies beyond the
# raster at both resolutions, cmsy10 at 600), once from gftopk's PK files of
# the same GF files.  The PCL files are the same bytes; both runs downloaded
# the same characters and no font was missing or substituted.
# The recipes of README.md and man/quillmark.1 (recipes/) run as they stand
# there: print.sh prints the 300 dpi documents (and, with -R600, the 600 dpi
# one), from_pk.sh makes cmr10's PXL file from its PK file.
#
# Needs tex, dvilj4, chkdvifont, gftopk and pktogf (Debian's
# texlive-binaries) and plain TeX with the Computer Modern metrics
# (texlive-base); without them it is skipped, with status 77 and the reason,
# unless QUILLMARK_NEED_TEX=1 (CI sets it) makes that a failure.  TeX and
# the driver run in a private directory with their own TEXMFVAR,
# TEXMFCONFIG and TEXMFHOME, and their own plain format, so the user's TeX
# configuration plays no part.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fonts=$root/tests/fonts
: "${QUILLMARK:?QUILLMARK must name the converter}"
QUILLMARK=$(realpath "$QUILLMARK")

# document, resolution, the GF files of the fonts it asks for.
documents=(
  "at300 300 cmr10.300gf cmti10.240gf cmmi10.360gf cmss10.420gf"
  "magstep 300 cmr10.329gf"
  "at600 600 cmr10.600gf cmss10.420gf cmtt10.150gf cmsy10.180gf"
)

# need_tex.
. "$root/tests/helpers/tex_tools.sh"
need_tex tex mf dvilj4 chkdvifont gftopk pktogf kpsewhich -- plain.tex hyphen.tex modes.mf cmr10.tfm cmti10.tfm \
  cmmi10.tfm cmss10.tfm cmtt10.tfm cmsy10.tfm cmr7.mf cmr5.mf cmmi10.mf cmmi7.mf cmmi5.mf cmsy10.mf cmsy7.mf \
  cmsy5.mf cmex10.mf cmex10.tfm

# make_scratch, fail, finish; quoted_as_is.
. "$root/tests/helpers/scratch.sh"
. "$root/tests/helpers/quoted.sh"

# A private scratch directory, removed on every exit (KEEP_CASE_FILES=1
# keeps it after a failure).
make_scratch d
mkdir "$top/bin" "$top/tex"
ln -s "$QUILLMARK" "$top/bin/quillmark"
PATH=$top/bin:$PATH
export TEXMFVAR=$top/texmf-var TEXMFCONFIG=$top/texmf-config TEXMFHOME=$top/texmf-home
export MKTEXPK=0 MKTEXTFM=0 MKTEXMF=0 MKTEXFMT=0
unset TEXINPUTS TEXFONTS TFMFONTS PKFONTS TEXPKS GLYPHFONTS TEXFORMATS

quoted_as_is man/quillmark.1 "$here/recipes/print.sh" "$here/recipes/from_pk.sh"

# The documents, with a plain format of our own.
cp "$here"/*.tex "$top/tex/"
(
  cd "$top/tex" &&
    tex -ini -interaction=batchmode '\input plain \dump' >/dev/null &&
    for doc in "${documents[@]}" maths; do
      tex -fmt=./plain -interaction=batchmode -halt-on-error "${doc%% *}" >/dev/null || exit 1
    done
) || { fail "TeX failed:"; tail -20 "$top"/tex/*.log; exit 1; }
if grep -H '^Missing character' "$top"/tex/*.log; then fail "a document sets a character its font lacks"; fi

# downloaded OUT FONTS: dvilj4's output OUT names no font it did not find and
# no warning (a check sum other than the DVI file's is one), and it
# downloaded 128 characters of each of FONTS fonts.
downloaded() {
  if grep -E 'not found|mktexpk|[Ww]arning' "$1"; then fail "${1#"$top"/}: dvilj4 missed a font or warned"; fi
  grep -qx "$((128 * $2)) characters downloaded as soft fonts" "$1" ||
    { fail "${1#"$top"/}: not $((128 * $2)) characters downloaded:"; cat "$1"; }
}

# chkdvifont_field FILE FIELD: the value chkdvifont reports for FIELD.
chkdvifont_field() {
  chkdvifont "$1" | sed -n "s/^[[:space:]]*$2[[:space:]]*= *\([^ ]*\).*/\1/p"
}

for doc in "${documents[@]}"; do
  read -r name dpi gfs <<<"$doc"
  set -- $gfs
  count=$#
  # The converter's side, through the README's recipe, in a directory of
  # the document and its GF files; gftopk's side beside it.
  mkdir "$top/$name" "$top/$name.pk" "$top/$name.pk/pkfonts"
  for gf in "$@"; do
    cp "$fonts/$gf" "$top/$name/"
    gftopk "$fonts/$gf" "$top/$name.pk/pkfonts/${gf%gf}pk" >/dev/null || fail "gftopk failed on $gf"
  done
  cp "$top/tex/$name.dvi" "$top/$name/story.dvi"
  cp "$top/tex/$name.dvi" "$top/$name.pk/story.dvi"
  sed "s/-R300/-R$dpi/" "$here/recipes/print.sh" >"$top/$name.sh"
  (cd "$top/$name" && sh "$top/$name.sh") </dev/null >"$top/$name.out" 2>&1 ||
    { fail "$name: the recipe failed:"; cat "$top/$name.out"; }
  (cd "$top/$name.pk" && PKFONTS=pkfonts// dvilj4 "-R$dpi" story.dvi) </dev/null >"$top/$name.pk.out" 2>&1 ||
    { fail "$name: dvilj4 failed on the PK files:"; cat "$top/$name.pk.out"; }
  downloaded "$top/$name.out" "$count"
  downloaded "$top/$name.pk.out" "$count"
  if [ ! -s "$top/$name.pk/story.lj" ] || ! cmp "$top/$name.pk/story.lj" "$top/$name/story.lj"; then
    fail "$name: the PCL printed from the PXL files is not the one from the PK files"
  fi

  for gf in "$@"; do
    pk=${gf%gf}pk
    pxl=$top/$name/pxlfonts/$pk
    from_pk=$top/$name.pk/pkfonts/${gf%gf}pxl
    # The magnification of the PK file's hppp (pixels per point, 16.16).
    hppp=$(chkdvifont_field "$top/$name.pk/pkfonts/$pk" horizontal)
    mag=$(awk -v h="$hppp" 'BEGIN { printf "%d", 5 * h / 65536 * 72.27 + 0.5 }')
    chkdvifont "$pxl" | grep -q "is in PXL1001 format" || fail "$name: chkdvifont does not read $pk as PXL1001"
    [ "$(chkdvifont_field "$pxl" checksum)" = "$(chkdvifont_field "$top/$name.pk/pkfonts/$pk" checksum)" ] ||
      fail "$name: $pk: the check sum is not the PK file's"
    [ "$(chkdvifont_field "$pxl" magnification)" = "$mag" ] ||
      fail "$name: $pk: the magnification is $(chkdvifont_field "$pxl" magnification), not $mag from hppp $hppp"
    pktogf "$top/$name.pk/pkfonts/$pk" "$top/$name.pk/back.gf" >/dev/null &&
      quillmark "$top/$name.pk/back.gf" "$from_pk" </dev/null >/dev/null ||
      fail "$name: $pk does not convert back through pktogf"
    cmp -s "$pxl" "$from_pk" || fail "$name: $pk through pktogf does not give the PXL bytes of $gf"
  done
done
# The document of mathematics, at 300 and at 600 dpi.
maths_fonts="cmr10 cmr7 cmr5 cmmi10 cmmi7 cmmi5 cmsy10 cmsy7 cmsy5 cmex10"
for print in "300 cx" "600 ljfour"; do
  read -r dpi mode <<<"$print"
  side=$top/maths$dpi
  mkdir -p "$side/mf" "$side/pxl/pxlfonts" "$side/pk/pkfonts"
  for font in $maths_fonts; do
    (cd "$side/mf" && mf "\\mode:=$mode; batchmode; input $font" </dev/null >/dev/null 2>&1)
    gf=$side/mf/$font.${dpi}gf
    [ -s "$gf" ] || { fail "maths $dpi: METAFONT did not make $font.${dpi}gf"; continue; }
    quillmark --large-characters "$gf" "$side/pxl/pxlfonts/$font.${dpi}pk" </dev/null >"$side/$font.log" 2>&1 ||
      { fail "maths $dpi: $font does not convert with --large-characters:"; tail -c 300 "$side/$font.log"; }
    gftopk "$gf" "$side/pk/pkfonts/$font.${dpi}pk" >/dev/null || fail "maths $dpi: gftopk failed on $font"
  done
  # The fonts that need the option do need it.
  quillmark "$side/mf/cmex10.${dpi}gf" "$side/cmex10.pxl" </dev/null >/dev/null 2>&1 &&
    fail "maths $dpi: cmex10 converts without --large-characters"
  for way in pxl pk; do
    cp "$top/tex/maths.dvi" "$side/$way/story.dvi"
    (cd "$side/$way" && PKFONTS=${way}fonts// dvilj4 "-R$dpi" story.dvi) </dev/null >"$side/$way.out" 2>&1 ||
      { fail "maths $dpi: dvilj4 failed on the $way files:"; cat "$side/$way.out"; }
    if grep -E 'not found|using|mktexpk|[Ww]arning' "$side/$way.out"; then
      fail "maths $dpi: dvilj4 missed or replaced a font, or warned, with the $way files"
    fi
  done
  # At 600 dpi dvilj4 sends the largest characters as raster graphics, not
  # as soft fonts: the same ones from either side.
  count=$(sed -n 's/^\([0-9]*\) characters downloaded as soft fonts$/\1/p' "$side/pk.out")
  [ -n "$count" ] && [ "$count" -gt 50 ] || { fail "maths $dpi: few characters downloaded:"; cat "$side/pk.out"; }
  grep -qx "$count characters downloaded as soft fonts" "$side/pxl.out" ||
    { fail "maths $dpi: not the $count characters downloaded from the PK files:"; cat "$side/pxl.out"; }
  if [ ! -s "$side/pk/story.lj" ] || ! cmp "$side/pk/story.lj" "$side/pxl/story.lj"; then
    fail "maths $dpi: the PCL printed from the PXL files is not the one from the PK files"
  fi
done

# The magnified font's own numbers, as TeX's \magstephalf asks for it.
[ "$(chkdvifont_field "$top/magstep/pxlfonts/cmr10.329pk" magnification)" = 1643 ] ||
  fail "cmr10.329pk: the magnification is not 1643"

# The README's recipe for PK fonts, as it stands.
mkdir "$top/from_pk"
cp "$top/at300.pk/pkfonts/cmr10.300pk" "$top/from_pk/"
(cd "$top/from_pk" && sh "$here/recipes/from_pk.sh") </dev/null >"$top/from_pk.out" 2>&1 ||
  { fail "from_pk: the recipe failed:"; cat "$top/from_pk.out"; }
cmp -s "$top/from_pk/cmr10.pxl" "$top/at300/pxlfonts/cmr10.300pk" ||
  fail "from_pk: cmr10.pxl is not cmr10.300gf converted"

finish "the documents, fonts and prints are"
