# A byte 0 in an answer makes a name that no system can open, so the part
# before it, the name of another file, is never opened in its place: an
# input answer b<0>.gf cannot be opened (shown with a ? for the byte), and
# the font b beside it is not converted; an output answer x<0>y cannot be
# created, and x.pxl does not appear.
tiny a.gf
tiny b 'decoy: the answer up to its byte 0'
printf 'b\0.gf\na\nx\0y\n\n' | brief
