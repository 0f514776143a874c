#!/usr/bin/env bash
# Runs one command-line case and compares what it did with what it should:
#
#   QUILLMARK=path GFASM=path [CASES=dir] run_case.sh NAME
#
# cases/NAME.sh runs in a fresh private directory $TMPDIR/qmXXXXXX/w (/tmp
# without TMPDIR), removed afterwards whatever the outcome (KEEP_CASE_FILES=1
# keeps a failed case's files and says where), with lib.sh sourced and
# standard input from /dev/null unless the case pipes its own.  Its standard
# output must equal NAME.out byte for byte, its exit status (that of its last
# command) NAME.status, its standard error NAME.err if present and else be
# empty, and NAME.files, if present, holds one check a line, paths relative
# to the scratch directory:
#
#   exists PATH          PATH exists (a file, a directory or a device)
#   device PATH          PATH is still a character device
#   absent PATH          PATH does not exist, not even as a dangling link
#   same PATH OTHER      PATH and OTHER have the same bytes
#   dump PATH EXPECTED   od -A d -t x1 of PATH equals the file EXPECTED of
#                        the cases directory
#   only NAME...         the scratch directory holds exactly these entries
set -u

name=${1:?usage: run_case.sh NAME}
here=$(cd "$(dirname "$0")" && pwd)
CASES=${CASES:-$here/cases}
: "${QUILLMARK:?QUILLMARK must name the converter}" "${GFASM:?GFASM must name gfasm}"
QUILLMARK=$(realpath "$QUILLMARK")
GFASM=$(realpath "$GFASM")
export QUILLMARK GFASM CASES

# make_scratch, fail.
. "$here/../helpers/scratch.sh"
make_scratch m
work=$top/w
mkdir "$work"
(cd "$work" && . "$here/lib.sh" && . "$CASES/$name.sh") </dev/null >"$top/stdout" 2>"$top/stderr"
status=$?

if ! cmp -s "$CASES/$name.out" "$top/stdout"; then
  fail "standard output differs from $name.out:"
  diff -u --label expected --label actual "$CASES/$name.out" "$top/stdout" | cat -A
fi
expected_status=$(cat "$CASES/$name.status")
[ "$status" = "$expected_status" ] || fail "exit status $status, expected $expected_status"
if [ -f "$CASES/$name.err" ]; then
  if ! cmp -s "$CASES/$name.err" "$top/stderr"; then
    fail "standard error differs from $name.err:"
    diff -u --label expected --label actual "$CASES/$name.err" "$top/stderr" | cat -A
  fi
elif [ -s "$top/stderr" ]; then
  fail "standard error is not empty:"
  cat "$top/stderr"
fi

if [ -f "$CASES/$name.files" ]; then
  while read -r check path rest; do
    case $check in
      '' | '#'*) continue ;;
    esac
    (
      cd "$work" || exit 1
      case $check in
        exists) [ -e "$path" ] || [ -c "$path" ] ;;
        device) [ -c "$path" ] ;;
        absent) [ ! -e "$path" ] && [ ! -L "$path" ] ;;
        same) cmp -s "$path" "$rest" ;;
        dump) od -A d -t x1 "$path" | diff -u --label "$rest" --label "$path" "$CASES/$rest" - ;;
        only) [ "$(ls -A | sort)" = "$(printf '%s\n' $path $rest | sort)" ] ||
                { echo "the directory holds:"; ls -A; false; } ;;
        *) echo "unknown check $check"; false ;;
      esac
    ) || fail "$name.files: $check $path $rest"
  done <"$CASES/$name.files"
fi

if [ "$failures" -eq 0 ]; then
  exit 0
fi
if [ "${KEEP_CASE_FILES:-0}" = 1 ]; then
  keep=1
  echo "(the case's files are kept in $work)"
else
  echo "the case's directory held:"
  (cd "$work" && ls -lA)
fi
exit 1
