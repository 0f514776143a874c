# One or two arguments: the input gets .gf unless it has an extension, the
# output is the second argument with .pxl, or else the first as typed
# without its extension, beside the input.
tiny serif10.gf
tiny a.xyz
mkdir dir
tiny dir/a.gf
brief serif10
brief serif10 out
brief serif10 out.fnt
brief a.xyz
brief dir/a
