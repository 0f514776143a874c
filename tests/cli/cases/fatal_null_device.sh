# Output to the null device: a fatal error never removes the device, also
# when the null device is the input as well (which is not refused).
gfa bad.gf <<'GF'
pre ""
eoc
postamble
GF
brief bad nul
brief nul
