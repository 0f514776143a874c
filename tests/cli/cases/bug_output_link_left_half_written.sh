# Output through a symbolic link to a regular file, then a fatal error after
# a raster has been written: no half-written PXL file is left behind, the
# file the link leads to, real.pxl, keeps its earlier bytes, and the link
# stays.
gfa bad.gf <<'GF'
pre ""
boc1 65 0 0 0 0
paint 0
paint 1
eoc
boc1 66 0 0 0 149
eoc
post
postpost
id
sig
GF
echo earlier >real.pxl
cp real.pxl real.org
ln -s real.pxl out.pxl
brief bad out
