# Only a slash separates directories when a file is opened: a backslash is a
# character of the name.  sub\cmr10.300gf is a file of the current
# directory, whatever sub/ holds, and its output is sub\cmr10.pxl beside
# it.  The name rules still end a component at a backslash: v1.2\cmr10
# gets .gf, and out\ is no directory but the name out\.pxl.
mkdir sub
tiny 'sub\cmr10.300gf' backslash
tiny sub/cmr10.300gf slash
tiny 'v1.2\cmr10.gf' version
brief 'sub\cmr10.300gf'
brief 'v1.2\cmr10' 'out\'
find . | LC_ALL=C sort
