# Names mean what they say.  The input opens under the name as completed,
# and only when that fails under the 8.3 form of its last component (for
# names typed for the old file system; a directory is never cut); the
# output is created exactly under the name as completed: no component is
# cut to 8.3 or at a blank, and no directory either.
tiny cmr10.600gf 'long name'
brief cmr10.600gf                    # cmr10.pxl
tiny cmr10.600 '8.3 name'
brief cmr10.600gf                    # the name as given, not its 8.3 form
tiny averyver.gf
brief averyverylongname              # averyverylongname.gf fails: averyver.gf
brief cmr10.600 outputfilename.pxlx
tiny cmbx12.300gf
brief cmbx12.300gf cmbx12-300.pxl
tiny fontvariant1.300gf
tiny fontvariant2.300gf
brief fontvariant1.300gf             # two fonts, two files
brief fontvariant2.300gf
tiny 'my font.300gf'
brief 'my font.300gf'
mkdir -p fonts/metafont-fonts fonts/metafont fontdirectory fontdire
tiny fonts/metafont-fonts/cmr10.600gf
brief fonts/metafont-fonts/cmr10.600gf   # beside the input, not in fonts/metafont
tiny fontdirectory/averyver.gf
tiny fontdire/averyver.gf 'cut directory'
brief fontdirectory/averyverylongname    # only the last component is cut
rm fontdirectory/averyver.gf
brief fontdirectory/averyverylongname    # never the directory
find . -type f | LC_ALL=C sort
