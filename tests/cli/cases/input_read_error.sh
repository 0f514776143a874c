# An input that opens but whose first block cannot be read (here a
# directory named as the input) is a read error, not a file that cannot be
# opened: the run ends with the fatal message, exit status 1, before any
# prompt, 8.3 name or output, on the command line and at the prompt.
mkdir fonts.gf averyverylongname.gf
brief fonts
brief averyverylongname.gf out
printf 'fonts\n' | brief
