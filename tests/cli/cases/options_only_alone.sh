# Only a sole --help or --version is an option; every other argument list
# names files as it always has: -h is the input -h.gf, --help with a second
# argument converts --help.gf into that output, and two options are two
# file names.
tiny -h.gf
tiny --help.gf
brief -h
brief --help x
brief --version --help
