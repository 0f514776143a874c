# A fatal error after a raster has been written leaves the earlier bad.pxl
# exactly as it was: the run wrote only its hidden temporary file, which is
# gone too.  An unrelated PXL file and the GF file stay as they were.
gfa bad.gf <<'GF'
pre ""
boc1 65 0 0 0 0
paint 0
paint 1
eoc                    # a raster has been written
boc1 66 0 0 0 149
eoc
post
postpost
id
sig
GF
cp bad.gf bad.org
echo earlier >bad.pxl
cp bad.pxl earlier.org
echo unrelated >other.pxl
cp other.pxl other.org
qm bad
