# Without arguments the input prompt comes at once; the empty answer at the
# output prompt takes the base name shown in brackets.  Both prompts stand
# before the banner, and the answers are not echoed.
tiny serif10.gf
printf 'serif10\n\n' | qm
