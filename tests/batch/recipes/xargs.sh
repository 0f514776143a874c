printf '%s\0' *.300gf | xargs -0 -n 1 -P 8 sh -c \
  'quillmark "$1" </dev/null >"${1%gf}log" || { echo "$1: failed, see ${1%gf}log"; exit 1; }' sh
