# Standard input ends when an answer is needed: at the input prompt, at the
# output prompt, and after a failure at either; the run ends with exit
# status 1 and creates nothing.  A closed standard input reads as ended:
# the GF file opened first cannot take its place and be read as answers.
tiny a.gf
brief </dev/null
brief nosuch </dev/null
printf 'a\n' | brief
printf 'a\nnodir/x\n' | brief
# (Not through brief: its command substitution would take the closed 0.)
echo '$ quillmark a nodir/x <&-'
qm a nodir/x <&- | cat
echo " [exit ${PIPESTATUS[0]}]"
