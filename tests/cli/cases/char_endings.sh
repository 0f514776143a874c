# A command that can only stand outside a character ends it: its warning,
# a line "!", and the fatal message.
inside() {
  printf 'pre ""\nboc1 65 0 0 0 0\npaint 0\npaint 1\n%s\neoc\npostamble\n' "$2" | gfa "$1.gf"
}
inside boc 'u8 67'             # at byte 11
inside boc1 'u8 68'
inside pre 'u8 247'
inside post 'u8 248'
inside postpost 'u8 249'
for f in boc boc1 pre post postpost; do brief $f; done
