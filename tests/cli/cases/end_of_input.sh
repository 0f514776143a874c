# Standard input ends when an answer is needed: at the input prompt, at the
# output prompt, and after a failure at either; the run ends with exit
# status 1 and creates nothing.
tiny a.gf
brief </dev/null
brief nosuch </dev/null
printf 'a\n' | brief
printf 'a\nnodir/x\n' | brief
