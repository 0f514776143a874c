# Faults of the postamble and the end of the file, found before the
# preamble is read: fatal errors (the PXL file, still empty, is removed)
# and warnings, all with position 0.
: >empty.gf
printf '\xdf\xdf\xdf\xdf' >four.gf
printf 'u8 247\nsig 10\n' | gfa all223.gf   # bytes 1 to 10
printf 'pre ""\npost\npostpost\nid 130\nsig\n' | gfa idbyte.gf
printf 'pre ""\npost\npostpost 1000\nid\nsig\n' | gfa pointer.gf
printf 'pre ""\npost\npostpost 2\nid\nsig\n' | gfa notpost.gf
printf 'pre ""\npost\npostpost\nid\nsig 2\nu8 0\nsig 2\n' | gfa signature.gf
printf 'pre ""\npost\npostpost\nid\nsig 3\n' | gfa shortsig.gf
printf 'pre ""\npost\nyyy 3\nid\nsig\n' | gfa nopostpost.gf
for f in empty four all223 idbyte pointer notpost signature shortsig nopostpost; do
  brief $f
done
