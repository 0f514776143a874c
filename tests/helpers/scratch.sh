# Sourced by the shell tests: a private scratch directory and the counting
# of failed checks.

# make_scratch LETTER: $top is a new private directory $TMPDIR/qLETTERXXXXXX
# (/tmp without TMPDIR), removed on every exit unless keep=1; the usual
# ending signals end the script, so that it is removed then too.  A test may
# leave a directory it cannot enter or files it cannot remove.
make_scratch() {
  top=$(mktemp -d "${TMPDIR:-/tmp}/q${1}XXXXXX") || exit 1
  keep=0
  trap '[ "$keep" = 1 ] || rm -rf "$top" 2>/dev/null || { chmod -R u+rwx "$top"; rm -rf "$top"; }' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# finish WHAT: exits 0 when no check failed; otherwise, with
# KEEP_CASE_FILES=1, keeps $top and says that WHAT is kept there, and exits 1.
finish() {
  [ "$failures" -eq 0 ] && exit 0
  if [ "${KEEP_CASE_FILES:-0}" = 1 ]; then
    keep=1
    echo "($1 kept in $top)"
  fi
  exit 1
}
