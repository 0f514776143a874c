# Names are cut to 8.3.  The input opens under its 8.3 form first and, when
# that fails, under the name as given (as METAFONT names its fonts); the
# output is always created under its 8.3 form, its directories too.
tiny cmr10.600gf 'long name'
brief cmr10.600gf
tiny cmr10.600 '8.3 name'
brief cmr10.600gf
tiny averyver.gf
brief averyverylongname
brief cmr10.600 outputfilename.pxlx
mkdir fontfiles
tiny fontfiles/a.gf
brief fontfiles/a      # the output's directory is cut to fontfile
