# A report that would go into its own input (standard output or error
# appended to the GF file): the run ends before the report says a word, and
# standard error, where it is not the input too, says why; the GF file
# keeps its bytes and no font is made.  At the prompt such an input is
# refused like one that cannot be opened.
tiny a.gf
cp a.gf a.org
qm a.gf b >>a.gf
echo "[exit $?]"
qm a.gf b 2>>a.gf
echo "[exit $?]"
printf 'a.gf\n' | qm 2>>a.gf
echo "[exit $?]"
