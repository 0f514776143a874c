# An output that is the open input file is refused like one that cannot be
# created: one argument x.pxl, the empty answer after the input x.pxl, a
# hard link to the input, and the input .gf (an empty answer), whose base
# name keeps its dot.  The inputs are left intact.
tiny x.pxl
cp x.pxl x.org
printf 'x.pxl\n\ny\n' | brief x.pxl
tiny a.gf
cp a.gf a.org
ln a.gf b.pxl
brief a b
tiny .gf
cp .gf dot.org
printf '\n\nz\n' | brief
