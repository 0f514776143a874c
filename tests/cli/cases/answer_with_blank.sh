# An answer with a blank inside, "ab cd": the messages and the default show
# the completed name, but the file opened is "ab", everything from the blank
# on being dropped; so the default output "ab cd.pxl" is the input itself.
tiny ab
cp ab ab.org
printf 'ab cd\n\nout\n' | brief
