# Ten progress marks fill a line: its newline and the one printed at post
# leave an empty line before the closing count.
{ echo 'pre ""'; chars 10; echo postamble; } | gfa a.gf
qm a
