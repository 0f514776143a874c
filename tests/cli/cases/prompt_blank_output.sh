# One blank as the output answer: the null device; the whole conversion
# runs and no file is created.
tiny a.gf
printf 'a\n \n' | brief
