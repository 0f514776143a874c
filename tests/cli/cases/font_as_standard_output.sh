# A font named as the output is never written over, not even when it is
# also where the program's standard error goes (and so would be written in
# place, as a terminal is): another GF file is refused as the output, and
# the input itself ends the run before anything is said (report_into_input).
tiny a.gf
tiny b.gf
cp a.gf a.org
cp b.gf b.org
brief a.gf a.gf 2>>a.gf
brief a.gf b.gf 2>>b.gf
