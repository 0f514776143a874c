# A sole --help or --version answers on standard output, with exit status 0,
# before any file is looked at: a GF file named --help.gf is left alone.
tiny --help.gf
brief --help
brief --version
