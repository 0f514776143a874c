#!/usr/bin/env bash
# Runs the batch recipes that README.md and the manual page show, as they are
# written there, on a directory of METAFONT output in miniature:
#
#   QUILLMARK=path batch_test.sh
#
# recipes/ holds each recipe once; the test first checks that README.md (as
# an indented code block) and man/quillmark.1 (in roff, escaped so that it
# renders as typed) still quote every one whole.  Each recipe then runs in a
# fresh copy of fonts/ (logo10 at 300 and 600 dpi, logobf10 at 300 dpi) with
# quillmark first on PATH:
#
#   - on the three fonts it exits 0 and leaves every PXL file under the name
#     it promises, the same bytes as the font converted on its own, and a log
#     that is that conversion's report, and nothing else;
#   - with two bad fonts among them, one cut short and one a dangling link
#     that cannot be opened, it exits non-zero, names each font that failed,
#     leaves no PXL file for it, and still converts the others.
#
# Standard input holds answers to the converter's prompts, so a recipe that
# let the converter read it would convert a font that cannot be opened into
# an extra file instead of failing.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
: "${QUILLMARK:?QUILLMARK must name the converter}"
QUILLMARK=$(realpath "$QUILLMARK")

# make_scratch, fail, finish; quoted_as_is.
. "$root/tests/helpers/scratch.sh"
. "$root/tests/helpers/quoted.sh"

# A private scratch directory, removed on every exit (KEEP_CASE_FILES=1
# keeps it after a failure).
make_scratch b
mkdir "$top/bin"
ln -s "$QUILLMARK" "$top/bin/quillmark"
PATH=$top/bin:$PATH


quoted_as_is man/quillmark.1 "$here"/recipes/{Makefile,xargs.sh,by_resolution.sh}

# fonts DIR [bad]: DIR is a fresh copy of the fonts with what else METAFONT
# leaves beside them (its log and the TFM file, which a recipe must not
# overwrite), and when asked with broken.300gf, the first 500 bytes of a
# font, and gone.300gf, a link to nothing.
fonts() {
  rm -rf "$top/$1"
  mkdir "$top/$1"
  cp "$here"/fonts/*gf "$top/$1/"
  echo "METAFONT's log" >"$top/$1/logo10.log"
  echo "METAFONT's TFM" >"$top/$1/logo10.tfm"
  if [ "${2-}" = bad ]; then
    head -c 500 "$here/fonts/logo10.300gf" >"$top/$1/broken.300gf"
    ln -s nowhere "$top/$1/gone.300gf"
  fi
}

# converted DIR GF PXL LOG: the recipe made PXL from GF as a conversion on
# its own does, and LOG holds that conversion's report.
converted() {
  local dir=$top/$1
  "$QUILLMARK" "$dir/$2" "$top/alone.pxl" </dev/null >"$top/alone.log" ||
    fail "$2 does not convert on its own"
  cmp -s "$top/alone.pxl" "$dir/$3" || fail "$1: $3 is not $2 converted"
  cmp -s "$top/alone.log" "$dir/$4" || fail "$1: $4 is not the report on $2"
}

# holds DIR FILE...: DIR holds exactly these regular files.
holds() {
  local dir=$1
  shift
  local want got
  want=$(printf '%s\n' "$@" | sort)
  got=$(cd "$top/$dir" && find . -type f | sed 's|^\./||' | sort)
  [ "$want" = "$got" ] || { fail "$dir holds other files than it should:"; diff <(echo "$want") <(echo "$got"); }
  grep -qx "METAFONT's log" "$top/$dir/logo10.log" || fail "$dir: METAFONT's log was overwritten"
}

# run DIR STATUS COMMAND...: runs COMMAND in DIR; its exit status is STATUS
# (or, for "nonzero", anything else than 0); its output goes to DIR.out.
run() {
  local dir=$1 want=$2 status
  shift 2
  (cd "$top/$dir" && "$@") <"$top/answers" >"$top/$dir.out" 2>&1
  status=$?
  case $want in
    nonzero) [ "$status" != 0 ] ;;
    *) [ "$status" = "$want" ] ;;
  esac || { fail "$dir: $* exited with $status, expected $want:"; cat "$top/$dir.out"; }
}

mentions() {
  grep -q -- "$2" "$top/$1.out" || { fail "$1: the output does not mention $2:"; cat "$top/$1.out"; }
}

printf 'logo10.300gf\nstray\n' >"$top/answers"
fonts_in=(logo10.300gf logo10.600gf logobf10.300gf logo10.log logo10.tfm)

# make: one resolution at a time, into dpiNNN/.
fonts make
cp "$here/recipes/Makefile" "$top/make/Makefile"
run make 0 make -j8
run make 0 make -j8 DPI=600
converted make logo10.300gf dpi300/logo10.pxl dpi300/logo10.log
converted make logobf10.300gf dpi300/logobf10.pxl dpi300/logobf10.log
converted make logo10.600gf dpi600/logo10.pxl dpi600/logo10.log
holds make Makefile "${fonts_in[@]}" dpi300/logo10.pxl dpi300/logo10.log \
  dpi300/logobf10.pxl dpi300/logobf10.log dpi600/logo10.pxl dpi600/logo10.log

fonts make_bad bad
cp "$here/recipes/Makefile" "$top/make_bad/Makefile"
run make_bad nonzero make -j8 -k
mentions make_bad 'dpi300/broken\.pxl'
mentions make_bad "No rule to make target 'gone\.300gf'"
converted make_bad logo10.300gf dpi300/logo10.pxl dpi300/logo10.log
converted make_bad logobf10.300gf dpi300/logobf10.pxl dpi300/logobf10.log
holds make_bad Makefile "${fonts_in[@]}" broken.300gf dpi300/broken.log \
  dpi300/logo10.pxl dpi300/logo10.log dpi300/logobf10.pxl dpi300/logobf10.log

# xargs: the 300 dpi fonts, beside their GF files.
fonts xargs
run xargs 0 sh "$here/recipes/xargs.sh"
converted xargs logo10.300gf logo10.pxl logo10.300log
converted xargs logobf10.300gf logobf10.pxl logobf10.300log
holds xargs "${fonts_in[@]}" logo10.pxl logo10.300log logobf10.pxl logobf10.300log

fonts xargs_bad bad
run xargs_bad 123 sh "$here/recipes/xargs.sh"
mentions xargs_bad '^broken\.300gf: failed, see broken\.300log$'
mentions xargs_bad '^gone\.300gf: failed, see gone\.300log$'
converted xargs_bad logo10.300gf logo10.pxl logo10.300log
converted xargs_bad logobf10.300gf logobf10.pxl logobf10.300log
holds xargs_bad "${fonts_in[@]}" broken.300gf broken.300log gone.300log \
  logo10.pxl logo10.300log logobf10.pxl logobf10.300log

# The loop: every resolution at once, one directory each.
fonts loop
run loop 0 sh "$here/recipes/by_resolution.sh"
converted loop logo10.300gf dpi300/logo10.pxl dpi300/logo10.log
converted loop logobf10.300gf dpi300/logobf10.pxl dpi300/logobf10.log
converted loop logo10.600gf dpi600/logo10.pxl dpi600/logo10.log
holds loop "${fonts_in[@]}" dpi300/logo10.pxl dpi300/logo10.log \
  dpi300/logobf10.pxl dpi300/logobf10.log dpi600/logo10.pxl dpi600/logo10.log

fonts loop_bad bad
run loop_bad 1 sh "$here/recipes/by_resolution.sh"
mentions loop_bad '^broken\.300gf: failed, see dpi300/broken\.log$'
mentions loop_bad '^gone\.300gf: failed, see dpi300/gone\.log$'
converted loop_bad logo10.300gf dpi300/logo10.pxl dpi300/logo10.log
converted loop_bad logobf10.300gf dpi300/logobf10.pxl dpi300/logobf10.log
converted loop_bad logo10.600gf dpi600/logo10.pxl dpi600/logo10.log
holds loop_bad "${fonts_in[@]}" broken.300gf dpi300/broken.log dpi300/gone.log dpi300/logo10.pxl \
  dpi300/logo10.log dpi300/logobf10.pxl dpi300/logobf10.log dpi600/logo10.pxl dpi600/logo10.log

finish "the recipes' directories are"
