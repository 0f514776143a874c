failed=0
for gf in *.*gf; do
  name=${gf%.*} dpi=${gf##*.}
  dpi=${dpi%gf}
  case $dpi in '' | *[!0-9]*) continue ;; esac
  mkdir -p "dpi$dpi" &&
    quillmark "$gf" "dpi$dpi/$name.pxl" </dev/null >"dpi$dpi/$name.log" ||
    { echo "$gf: failed, see dpi$dpi/$name.log"; failed=1; }
done
[ "$failed" = 0 ]
