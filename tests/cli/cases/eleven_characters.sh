# The eleventh progress mark stands alone on the second line.
{ echo 'pre ""'; chars 11; echo postamble; } | gfa a.gf
qm a
