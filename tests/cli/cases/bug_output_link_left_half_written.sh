# Output through a symbolic link to a regular file, then a fatal error after
# a raster has been written: the file that received the bytes, real.pxl, is
# a half-written PXL file and must not be left behind (only the link may
# dangle).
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
ln -s real.pxl out.pxl
brief bad out
