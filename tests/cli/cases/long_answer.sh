# Answers are used whole, at any length (runs of one character or pair are
# shown <COUNT*UNIT>).  An input answer of 200 characters is tried under its
# own name, then under its 8.3 form, never under its first 128 characters;
# a component longer than the system allows (300 characters) and a path
# longer than PATH_MAX are refused as too long, with a blank line, and the
# prompt asks again; one of 129 characters opens that file.  At the output
# prompt a component of 300 characters is refused the same way, and an
# answer of 129 characters is created as typed, with .pxl.  The fonts and
# files at the names that cutting would reach stay as they were.
n=$(printf 'n%.0s' {1..200})
i=$(printf 'i%.0s' {1..129})
o=$(printf 'o%.0s' {1..129})
p=$(printf 'p%.0s' {1..300})
q=$(printf 'q%.0s' {1..300})
d=$(printf 'd/%.0s' {1..2100})x
tiny "$i.gf" 'the input as typed'
tiny "${n:0:128}" 'decoy: the answer cut at 128'
tiny "${i:0:128}" 'decoy: the answer cut at 128'
tiny "${p:0:128}" 'decoy: the answer cut at 128'
echo decoy >"${o:0:128}"
echo decoy >"$o"
cp "$o" decoy
printf '%s\n' "$n" "$p" "$d" "$i" "$q" "$o" | brief | runs
cmp "${o:0:128}" decoy && cmp "$o" decoy && echo 'the decoys are intact'
ls | runs
