# An output name that ends in a slash names a directory: the font goes into
# it under the default name, the input's name as typed without its
# extension and its directory, on the command line and at the prompt.
# Without the slash the name is completed as any other: dpi300 gives
# dpi300.pxl, even beside the directory dpi300.  A directory that is not
# there cannot take the font.  Nothing is written to dpi300/.pxl, where
# the decoy stays as it was.
mkdir dpi300 dpi600 fonts
tiny fonts/cmr10.300gf
echo decoy >dpi300/.pxl
brief fonts/cmr10.300gf dpi300/
brief fonts/cmr10.300gf dpi300
printf 'fonts/cmr10.300gf\ndpi600/\n' | brief
brief fonts/cmr10.300gf nodir/
echo decoy | cmp - dpi300/.pxl && echo 'the decoy is intact'
find . | LC_ALL=C sort
