# The character code and the box against the raster's limits: a code above
# 127 (boc keeps the low half of its 4-byte code), one past each limit, and
# a box past several limits reporting the first of left, right, bottom, top.
# Minima are not compared with maxima.
# (No locators: a locator above 127 is fatal by itself.)
box() {
  printf 'pre ""\n%s\neoc\npost\npostpost\nid\nsig\n' "$2" | gfa "$1.gf"
}
box code128 'boc1 128 0 0 0 0'
box lowhalf 'boc 65664 -1 0 0 0 0'   # 0x10080: low half 128
box codem1 'boc -1 -1 0 0 0 0'       # low half 65535
box left 'boc 65 -1 -51 0 0 0'
box left1 'boc1 65 100 49 0 0'      # min_m = 49 - 100
box right 'boc1 65 0 251 0 0'
box bottom 'boc1 65 0 0 72 1'       # min_n = 1 - 72
box top 'boc 65 -1 0 0 0 149'
box all4 'boc 65 -1 -51 251 -71 149'
box last3 'boc 65 -1 0 251 -71 149'
box last2 'boc 65 -1 0 0 -71 149'
box inverted 'boc 65 -1 10 5 3 1'   # accepted, all white
box far 'boc 65 -1 0 5 148 -2147483648
paint 5'                            # rows far below the raster: dropped
for f in code128 lowhalf codem1 left left1 right bottom top all4 last3 last2 inverted far; do
  brief $f
done
