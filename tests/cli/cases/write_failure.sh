# Output to a full device (out.pxl links to /dev/full): the lost bytes are
# fatal, whether the stream's buffer held them all until the final flush or
# the big character's 8760 raster bytes overflowed it during the run.  The
# link and the device stay.
tiny small.gf
gfa big.gf <<'GF'
pre ""
boc 65 -1 -50 250 -70 148
paint 300
skip 217
paint 300
eoc
postamble
GF
ln -s /dev/full out.pxl
brief small out
brief big out
