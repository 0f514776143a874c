# The preamble: a first byte other than pre is fatal (after the postamble
# report); an identification byte other than 131 is a warning at position 0,
# and the conversion goes on.
gfa bad.gf <<'GF'
u8 246 131 0           # not pre
postamble
GF
gfa idbyte.gf <<'GF'
pre "id 130" 130
postamble
GF
brief bad
brief idbyte
