# The names old drivers look for, given as the second argument: the
# magnification in the extension (an extension already, so no .pxl is
# added) and a directory per resolution.
tiny cmr10.300gf
brief cmr10.300gf cmr10.1500pxl
mkdir dpi300
brief cmr10.300gf dpi300/cmr10.pxl
