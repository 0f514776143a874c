# A name from the command line that fails sends the dialogue to the input
# prompt, after the message without a colon and a blank line; after an
# output failure the input is asked for again, although it was opened.
tiny a.gf
printf 'a\n\n' | brief nosuch
printf 'a\nb\n' | brief a nodir/x
