# Shell functions shared by the command-line cases (sourced by run_case.sh).

# qm ARGS...: the converter.
qm() { "$QUILLMARK" "$@"; }

# gfa FILE: assembles the GF listing on standard input into FILE.
gfa() {
  "$GFASM" - "$1" || { echo "gfasm failed on $1" >&2; exit 99; }
}

# tiny FILE [COMMENT]: a font of one character, code 65, three by three
# pixels (.#. / ### / #.#); the comment is the file name unless given.
tiny() {
  gfa "$1" <<EOF2
pre "${2-$1}"
boc1 65 2 2 2 2
paint 1
paint 1
newrow 0
paint 3
newrow 0
paint 1
paint 1
paint 1
eoc
postamble
EOF2
}

# chars N: the listing of N characters with codes 0 to N-1, one black pixel
# each; pre and postamble are the caller's.
chars() {
  local c
  for ((c = 0; c < $1; c++)); do
    printf 'boc1 %d 0 0 0 0\npaint 0\npaint 1\neoc\n' "$c"
  done
}

# brief ARGS...: runs the converter and shows the command, its console
# output without the banner and the postamble report (the cases that are
# about names, limits and endings need only the rest) and its exit status.
brief() {
  local out status arg
  printf '$ quillmark'
  for arg in "$@"; do printf ' %q' "$arg"; done
  printf '\n'
  out=$("$QUILLMARK" "$@"; s=$?; printf x; exit $s)
  status=$?
  printf '%s' "${out%x}" | sed -e '/^This is Quillmark, Version 2\.1 \[1d\]$/d' \
    -e 's/This is Quillmark, Version 2\.1 \[1d\]$//' \
    -e '/^Postamble starts at byte /,/^min n = /d'
  printf ' [exit %d]\n' "$status"
}

# runs: standard input to standard output with every run of ten or more of
# one unit of one or two characters written <COUNT*UNIT>, so that long names
# show their exact length in a readable line.
runs() {
  perl -pe 's/((.{1,2}?)\2{9,})/"<" . length($1) \/ length($2) . "*$2>"/ge'
}
