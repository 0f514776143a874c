# The output prompt repeats, with the same default, after each name that
# cannot be created; an empty answer then takes the default.
tiny a.gf
printf 'a\nnodir/x\nlpt1\n\n' | brief
