# An answer with a blank inside, "ab cd": the name is used as it stands, so
# "ab cd.gf" is tried first; it does not exist, and its 8.3 form "ab" (the
# old file system ended a name at its first blank) is opened instead.  The
# default output keeps the blank too: "ab cd.pxl" is created beside the
# input, which stays as it was.
tiny ab
cp ab ab.org
printf 'ab cd\n\n' | brief
ls -A
