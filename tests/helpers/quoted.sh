# Sourced by the tests of the recipes that README.md and the manual pages
# quote: whether a document still quotes a recipe as it stands.

# contains FILE BLOCK: FILE holds the lines of BLOCK, whole and in a row.
contains() {
  local doc
  doc=$(<"$1")
  [[ $'\n'$doc$'\n' == *$'\n'"$2"$'\n'* ]]
}

# indented FILE: FILE as README.md quotes it, an indented code block.
indented() {
  sed -e 's/^/    /' -e 's/^ *$//' "$1"
}

# roff FILE: the roff for FILE to come out as typed: a backslash, a minus,
# quotes, and a dot that would begin a request.
roff() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/'/\\\\(aq/g" -e 's/`/\\(ga/g' \
      -e 's/\^/\\(ha/g' -e 's/~/\\(ti/g' -e 's/^\./\\\&./' "$1"
}

# quoted_as_is PAGE RECIPE...: README.md, as an indented code block, and the
# manual page PAGE (below the tree's top), in roff, each quote every RECIPE
# whole; each one missing is a failed check (fail, of scratch.sh), naming
# the document and the recipe.  Needs $root, the tree's top.
quoted_as_is() {
  local page=$1 recipe
  shift
  for recipe; do
    contains "$root/README.md" "$(indented "$recipe")" ||
      fail "README.md does not quote recipes/${recipe##*/} as it stands"
    contains "$root/$page" "$(roff "$recipe")" ||
      fail "$page does not quote recipes/${recipe##*/} as it stands"
  done
}
