# The file ends before post: a special whose length runs past the end of the
# file swallows the postamble (its missing bytes read as 0), and the next
# command meets the end, between characters or inside one.  A command whose
# opcode is the last byte of the file is not carried out, not even an eoc.
ending='post\npostpost\nid\nsig\n'   # 47 bytes
printf "pre \"\"\nxxx1 50\n$ending" | gfa between.gf
printf "pre \"\"\nboc1 65 0 0 0 0\npaint 0\nxxx1 50\n$ending" | gfa inside.gf
printf "pre \"\"\nboc1 65 0 0 0 0\npaint 0\npaint 1\nxxx1 47\n${ending}eoc\n" | gfa lasteoc.gf
for f in between inside lasteoc; do brief $f; done
