# A font without characters: an empty progress line, the closing count 0,
# and the PXL file of 2072 bytes: the identification word, a directory that
# holds only the postamble's widths, and the trailer with dir_ptr 1.
gfa a.gf <<'GF'
pre ""
post cs=-1 ds=0x00a00000
charloc 0 1048576
charloc0 127 -2
postpost
id
sig
GF
qm a
