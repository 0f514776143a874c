# The limits are inclusive: a box of columns -50..250 and rows -70..148 is
# accepted, and pixels in its corners reach the PXL file (column 250 is
# never painted, so the box narrows to -50..249).
gfa a.gf <<'GF'
pre ""
boc 65 -1 -50 250 -70 148
paint 0
paint 1                # (-50, 148)
skip 217               # row 148 - 218 = -70
paint 299
paint 1                # (249, -70)
eoc
postamble
GF
qm a
