# The input prompt repeats after each failure: a missing file, one blank
# (completed to " .gf", which normalizes to an empty name), the empty
# answer (.gf is tried); the base name comes from the answer that opened.
tiny a.xyz
printf 'nosuch\n \n\na.xyz\n\n' | brief
