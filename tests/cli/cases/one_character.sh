# The smallest font: one character; the closing count is singular.
tiny a.gf
qm a
