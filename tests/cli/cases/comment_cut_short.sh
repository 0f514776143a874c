# A comment longer than the rest of the file: it echoes the postamble's
# bytes (only the 't's of hppp and vppp, 0x74, are printable) and a question
# mark for each of the 13 missing bytes; the first command then meets the
# end of the file.
gfa a.gf <<'GF'
u8 247 131 60          # pre with a comment of 60 bytes
post                   # 47 bytes to the end
postpost
id
sig
GF
qm a
