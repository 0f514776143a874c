# Specials, yyy and no_op between characters and inside one: one warning per
# special with a byte outside 32..126, at the position of its xxx opcode;
# a negative xxx4 length reads no string byte.
gfa a.gf <<'GF'
pre ""                 # bytes 0-2
xxx "plain text"       # 3: no warning
xxx "\x01tab\there\xff" # 15: three bytes outside, one warning
xxx1 0                 # 27: only its length byte
xxx2 "caf\xe9"         # 29: warning
xxx4 -5                # 36: no string, no warning
noop                   # 41
yyy -1                 # 42: its four bytes only
boc1 65 0 0 0 0        # 47
xxx "A\x7fB"           # 53: warning on the progress line
paint 0
paint 1
eoc
postamble
GF
brief a
