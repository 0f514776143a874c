# An output that already exists and is a GF file (it begins with pre, 247,
# and the identification byte 131) is refused like the input itself: two
# fonts matched by a glob, a.gf b.gf, cannot turn b.gf into PXL bytes.  At
# the prompt it is asked for again.  A file that merely ends in .gf, or
# begins with 247 and another byte (a PK file), is replaced.
tiny a.gf
tiny b.gf
cp b.gf b.org
brief a.gf b.gf
printf 'a\nb.gf\nc\n' | brief
printf '\367\131 a PK file' >pk.pxl
brief a pk
printf 'not a font' >x.gf
brief a x.gf
