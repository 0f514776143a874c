# A command that cannot stand between characters is fatal, on the progress
# line; the position is that of the last byte consumed: the opcode itself,
# or the last byte of its first parameter.
stray() {
  printf 'pre ""\nboc1 65 0 0 0 0\npaint 0\npaint 1\neoc\n%s\npostamble\n' "$2" | gfa "$1.gf"
}
stray eoc 'eoc'                # at byte 12
stray paint0 'paint 0'
stray paint1 'paint1 12'
stray skip2 'skip2 300'
stray charloc 'u8 245 65'
stray undef 'u8 250'
stray postpost 'postpost 0'
for f in eoc paint0 paint1 skip2 charloc undef postpost; do brief $f; done
