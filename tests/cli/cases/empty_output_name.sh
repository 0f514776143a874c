# An empty output name on the command line is no name: the font takes the
# default name, as at an empty answer to the prompt, and no hidden file .pxl
# is written, where the decoy stays as it was.
mkdir fonts
tiny fonts/cmr10.300gf
echo decoy >.pxl
brief fonts/cmr10.300gf ''
echo decoy | cmp - .pxl && echo 'the decoy is intact'
