# A whole conversion of a small hand-made font: the full console report and
# every byte of the PXL file.
gfa font.gf <<'GF'
pre "hand\x01made \x7f\xe9 font"   # bytes outside 32..126 echo as '?'
boc1 65 2 2 2 2        # columns 0..2, rows 0..2
paint 1                # .#.
paint 1
newrow 0               # ###
paint 3
newrow 0               # #.#
paint 1
paint 1
paint 1
eoc
noop
yyy 5
boc 65602 -1 -3 7 -2 2 # code 65602 is taken as its low half, 66
skip 0                 # row 2 blank
paint 1                # row 1: columns -2..6 black
paint 9
newrow 1               # row 0: #.......#
paint 1
paint 7
paint 1
newrow 5               # row -1: column 2 only
paint 1
eoc                    # row -2 blank: narrowed to -2..6, -1..1
boc1 127 0 5 0 7       # all white: no raster bytes
eoc
post ds=10485760 cs=0xdeadbeef hppp=272046 vppp=272047
charloc 65 524288
charloc0 66 629146
charloc 100 300000     # a width without a character
postpost
id
sig
GF
qm font
