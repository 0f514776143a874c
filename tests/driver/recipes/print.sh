mkdir -p pxlfonts
for gf in *.*gf; do
  quillmark "$gf" "pxlfonts/${gf%gf}pk" </dev/null >"pxlfonts/${gf%gf}log" ||
    echo "$gf: failed, see pxlfonts/${gf%gf}log"
done
MKTEXPK=0 PKFONTS=pxlfonts// dvilj4 -R300 story.dvi
