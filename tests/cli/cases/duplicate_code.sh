# A code given twice is converted and counted twice, with a warning at the
# second eoc; the directory points to the second raster, the first stays in
# the file unreferenced.
gfa a.gf <<'GF'
pre ""
boc1 65 0 0 0 0        # 3: one pixel
paint 0
paint 1
eoc
boc1 65 1 1 0 0        # 12: two pixels
paint 0
paint 2
eoc                    # 20
postamble
GF
qm a
