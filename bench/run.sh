#!/usr/bin/env bash
# The converter's benchmark against gftopk, the GF to PK converter a user
# would otherwise run, on the same GF files:
#
#   bench/run.sh
#
# Builds quillmark in release mode in build-bench/, makes fonts from 144 to
# 1440 dpi with METAFONT (the list is mf_fonts below), generates two large
# GF fonts, big.gf (synthetic glyphs and many specials, bench/make_big_gf.c)
# and real.gf (the characters of Computer Modern at 600 dpi repeated,
# bench/make_real_gf.c), and a tiny one, and prints in one table:
#
#   - instructions executed (valgrind's callgrind: the same count on every
#     run, however busy the machine) by quillmark and by gftopk on every real
#     font and on the large files, and their ratio;
#   - the median wall time of each on the same files, the output going to
#     the null device (quillmark's NUL, gftopk's /dev/null), so that the time
#     is the converter's and not the disk's, the programs compared taking
#     turns so that a change in the machine's load slows them alike;
#   - quillmark's throughput on each large file beside `cat FILE > /dev/null`
#     (what reading the file costs) and beside bench/getc_reader.c (what a
#     reader that makes one stream call per byte costs), and its time when
#     the PXL file is written to the disk (a file that the run commits to
#     the disk before it renames it into place);
#   - the peak resident memory on the tiny and on the large files;
#
# and then whether each of the targets is met, and where the instructions
# go on the font with the highest ratio.  It is not part of the test suite.
# Settings, from the environment: BENCH_RUNS (timed runs of each command on
# a real font, default 21), BENCH_BIG_RUNS (on a large file, default 7),
# BENCH_BIG_BYTES (each large file's least size, default 60000000).  Takes
# about six minutes, most of them in callgrind.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
runs=${BENCH_RUNS:-21}
big_runs=${BENCH_BIG_RUNS:-7}
big_bytes=${BENCH_BIG_BYTES:-60000000}
# The targets: quillmark's instructions on every real font at most this
# share of gftopk's; its throughput on each large file at least this share
# of getc_reader's.
ir_target=0.10
getc_target=0.67

# What the benchmark runs, from Debian's packages.
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v cc >/dev/null || missing+=(gcc)
command -v valgrind >/dev/null || missing+=(valgrind)
command -v gftopk >/dev/null && command -v mf >/dev/null || missing+=(texlive-binaries)
[ -x /usr/bin/time ] || missing+=(time)
if ! command -v kpsewhich >/dev/null || ! kpsewhich cmr10.mf >/dev/null 2>&1; then
  missing+=(texlive-base)
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "bench/run.sh: needs the Debian packages: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "== building (release) in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_TESTS=OFF >/dev/null
cmake --build "$build" --target quillmark -j8 >/dev/null
tools=$build/bench-tools
mkdir -p "$tools"
for tool in make_big_gf make_real_gf getc_reader timeit; do
  cc -O2 -Wall -Wextra -Wpedantic -o "$tools/$tool" "$root/bench/$tool.c"
done
quillmark=$build/quillmark

# Everything runs in a scratch directory with short names: the PXL file is
# created under the 8.3 form of its name.
work=$(mktemp -d /tmp/qmbXXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir fonts

echo "== making the fonts" >&2
cp "$root"/tests/fonts/*gf fonts/
# MODE MAG FONT [PREFIX]: Computer Modern at the resolutions printers use,
# up to 1440 dpi, and the proof and smoke sheets (mode proof and smoke, at
# mag 0.1: every glyph with its title and labels as specials).  A font made
# twice at one resolution gets a prefix to its name.
mf_fonts=(
  "localfont 1 cmr10"
  "ljfour 2 cmr10"
  "ljfour 2 cmti10"
  "ljfour 2.4 cmr10"
  "ljfour 2.4 cmbx10"
  "ljfour 1.2 cmr17"
  "ljfour 0.24 cminch"
  "ljfzzz 1 cmssbx10"
  "proof 0.1 cmr10 proof-"
  "smoke 0.1 cmr10 smoke-"
)
for font_entry in "${mf_fonts[@]}"; do
  read -r mode mag font prefix <<<"$font_entry"
  rm -rf mf && mkdir mf
  (cd mf && mf "\\mode:=$mode; mag:=$mag; batchmode; input $font" </dev/null >/dev/null 2>&1) || true
  made=$(cd mf && ls "$font".*gf 2>/dev/null | head -1)
  [ -n "$made" ] || { echo "bench/run.sh: METAFONT did not make $font in mode $mode at mag $mag" >&2; exit 1; }
  mv "mf/$made" "fonts/${prefix:-}$made"
done
# real.gf repeats the characters of seven faces of Computer Modern at
# 600 dpi (mode localfont), a round of the codes 0..127 from each in turn:
# about 190 bytes a character from boc to eoc, paint commands as METAFONT
# writes them and hardly anything else.
real_faces=(cmr10 cmti10 cmbx10 cmsl10 cmss10 cmtt10 cmmi10)
rm -rf mf && mkdir mf
for font in "${real_faces[@]}"; do
  (cd mf && mf "\\mode:=localfont; mag:=1; batchmode; input $font" </dev/null >/dev/null 2>&1) || true
  [ -f "mf/$font.600gf" ] || { echo "bench/run.sh: METAFONT did not make $font at 600 dpi" >&2; exit 1; }
done
(cd mf && "$tools/make_real_gf" ../real.gf "$big_bytes" "${real_faces[@]/%/.600gf}")
rm -rf mf
"$tools/make_big_gf" big.gf "$big_bytes" 2>/dev/null
"$tools/make_big_gf" tiny.gf 0 1 2>/dev/null
large=(big.gf real.gf)

# The real fonts are those that quillmark converts completely; the others
# break one of its raster limits on purpose (see tests/fonts/make_fonts.sh).
real=()
refused=()
for f in fonts/*gf; do
  if "$quillmark" "$f" o.pxl </dev/null >/dev/null 2>&1; then
    real+=("$f")
  else
    refused+=("$(basename "$f")")
  fi
done
# The fonts whose characters lie beyond the raster, converted with
# --large-characters (tests/fonts/large/), and the font with the widest
# characters inside the raster (cmbx10 at 1440 dpi, up to 293 columns),
# which they are held to per GF byte.
large_chars=()
for f in "$root"/tests/fonts/large/*gf; do
  cp "$f" "fonts/large-$(basename "$f")"
  large_chars+=("fonts/large-$(basename "$f")")
  "$quillmark" --large-characters "$f" o.pxl </dev/null >/dev/null 2>&1 ||
    { echo "bench/run.sh: quillmark --large-characters did not convert $f" >&2; exit 1; }
done
widest=cmbx10.1440gf
for f in "${large[@]}"; do
  "$quillmark" "$f" o.pxl </dev/null >/dev/null 2>&1 || { echo "bench/run.sh: quillmark did not convert $f" >&2; exit 1; }
  gftopk "$f" o.pk >/dev/null 2>&1 || { echo "bench/run.sh: gftopk did not convert $f" >&2; exit 1; }
done

# instructions COMMAND ARGUMENT...: the instructions callgrind counts.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$@" </dev/null >/dev/null 2>cg.err
  awk '/^(summary|totals):/ { print $2; exit }' cg.out
}
# median RUNS COMMAND ARGUMENT... [-- COMMAND ARGUMENT...]...: the median
# wall time in seconds of each command, on one line; the commands take
# turns, so that a change in the machine's load slows them alike.
median() {
  "$tools/timeit" "$@" | awk '{ printf "%s%s", sep, $1; sep = " " } END { print "" }'
}
# peak_kib COMMAND ARGUMENT...: the peak resident set in KiB.
peak_kib() {
  /usr/bin/time -f %M -o rss.out "$@" </dev/null >/dev/null 2>&1
  tail -1 rss.out
}

echo "== measuring (callgrind, $runs timed runs a font, $big_runs on a large file)" >&2
table=$work/table
: >"$table"
for f in "${real[@]}" "${large[@]}"; do
  n=$runs
  [[ " ${large[*]} " == *" $f "* ]] && n=$big_runs
  qi=$(instructions "$quillmark" "$f" o.pxl)
  gi=$(instructions gftopk "$f" o.pk)
  read -r qt gt < <(median "$n" "$quillmark" "$f" nul -- gftopk "$f" /dev/null)
  echo "$(basename "$f") $(stat -c %s "$f") $qi $gi $qt $gt" >>"$table"
done
large_table=$work/large_table
: >"$large_table"
for f in "${large_chars[@]}"; do
  qi=$(instructions "$quillmark" --large-characters "$f" o.pxl)
  gi=$(instructions gftopk "$f" o.pk)
  read -r qt gt < <(median "$runs" "$quillmark" --large-characters "$f" nul -- gftopk "$f" /dev/null)
  echo "$(basename "$f") $(stat -c %s "$f") $qi $gi $qt $gt" >>"$large_table"
done
# FILE cat_t quillmark_t getc_t disk_t getc_i quillmark_rss gftopk_rss, a
# line for each large file: quillmark, cat and getc_reader timed in turns,
# for the throughput ratios.
readers=$work/readers
: >"$readers"
for f in "${large[@]}"; do
  echo "$f $(median 11 cat "$f" -- "$quillmark" "$f" nul -- "$tools/getc_reader" "$f")" \
    "$(median "$big_runs" "$quillmark" "$f" o.pxl) $(instructions "$tools/getc_reader" "$f")" \
    "$(peak_kib "$quillmark" "$f" o.pxl) $(peak_kib gftopk "$f" o.pk)" >>"$readers"
done
tiny_rss=$(peak_kib "$quillmark" tiny.gf o.pxl)
gf_tiny_rss=$(peak_kib gftopk tiny.gf o.pk)

echo "quillmark $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?') against $(gftopk --version 2>/dev/null | head -1)"
echo "on $(nproc) cores of $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo
awk -v limit="$ir_target" -v large="${large[*]}" '
  BEGIN {
    split(large, names)
    for (i in names) is_large[names[i]] = 1
    printf "%-22s %10s %15s %15s %7s %6s %12s %12s %7s\n", "GF file", "bytes", "quillmark Ir", "gftopk Ir", "Ir q/g", "<=" limit, "quillmark ms", "gftopk ms", "ms q/g"
  }
  {
    r = $3 / $4
    verdict = $1 in is_large ? "" : (r <= limit ? "met" : "MISSED")
    printf "%-22s %10.0f %15.0f %15.0f %7.3f %6s %12.2f %12.2f %7.3f\n", $1, $2, $3, $4, r, verdict, $5 * 1000, $6 * 1000, $5 / $6
  }' "$table"
if [ ${#refused[@]} -gt 0 ]; then
  echo "(not in the table: ${refused[*]}, which break a raster limit and end with a fatal error)"
fi
echo
echo "With --large-characters, the fonts beyond the raster (tests/fonts/large), beside $widest,"
echo "the font with the widest characters inside the raster (Ir per GF byte and per PXL byte):"
for f in "fonts/$widest" "${large_chars[@]}"; do
  opt=--large-characters
  [ "$f" = "fonts/$widest" ] && opt=
  "$quillmark" $opt "$f" o.pxl </dev/null >/dev/null 2>&1
  echo "$(basename "$f") $(stat -c %s o.pxl)"
done >"$work/pxl_sizes"
awk -v widest="$widest" '
  FILENAME == ARGV[1] { pxl[$1] = $2; next }
  FILENAME == ARGV[2] { if ($1 == widest) wide_line = $0; next }
  FNR == 1 {
    printf "  %-22s %10s %15s %15s %7s %9s %9s %12s %12s\n", "GF file", "bytes", "quillmark Ir", "gftopk Ir", "Ir q/g", "Ir/byte", "Ir/PXL B", "quillmark ms", "gftopk ms"
    split(wide_line, w); show(w[1], w[2], w[3], w[4], w[5], w[6])
  }
  { show($1, $2, $3, $4, $5, $6) }
  function show(f, b, q, g, qt, gt) {
    printf "  %-22s %10.0f %15.0f %15.0f %7.3f %9.1f %9.2f %12.2f %12.2f\n", f, b, q, g, q / g, q / b, q / pxl[f], qt * 1000, gt * 1000
  }' "$work/pxl_sizes" "$table" "$large_table"
echo

# The large files beside the readers; the throughput ratios are kept in
# getc_ratios for the targets.
getc_ratios=()
while read -r f cat_t qt getc_t disk_t getc_i _ _; do
  read -r _ size qi _ _ _ < <(grep "^$f " "$table")
  awk -v f="$f" -v size="$size" -v q="$qt" -v c="$cat_t" -v g="$getc_t" -v qi="$qi" -v gi="$getc_i" -v d="$disk_t" '
    function rate(t) { return size / t / 1e6 }
    function row(what, t) { printf "  %-32s %12.2f %9.1f", what, t * 1000, rate(t) }
    BEGIN {
      head = sprintf("Large file %s, %d bytes:", f, size)
      printf "%-37s median ms      MB/s   Ir/byte\n", head
      row("quillmark " f " nul", q); printf " %9.2f\n", qi / size
      row("quillmark " f " o.pxl", d); printf "   (the PXL file written to the disk)\n"
      row("cat " f " > /dev/null", c); printf "\n"
      row("getc_reader " f, g); printf " %9.2f\n", gi / size
      printf "  quillmark / cat throughput          %.3f\n", c / q
      printf "  quillmark / getc_reader throughput  %.3f\n", g / q
    }'
  getc_ratios+=("$f $(awk -v q="$qt" -v g="$getc_t" -v c="$cat_t" 'BEGIN { printf "%.3f %.3f", g / q, c / q }')")
  echo
done <"$readers"

printf '%-28s %8s' 'Peak resident memory (KiB)' tiny.gf
printf ' %8s' "${large[@]}"
echo "   (tiny.gf: $(stat -c %s tiny.gf) bytes)"
most_rss=0
line=$(printf '  %-26s %8d' quillmark "$tiny_rss")
while read -r _ _ _ _ _ _ q_rss _; do
  line+=$(printf ' %8d' "$q_rss")
  [ "$q_rss" -gt "$most_rss" ] && most_rss=$q_rss
done <"$readers"
echo "$line   (the largest difference $((most_rss - tiny_rss)))"
line=$(printf '  %-26s %8d' gftopk "$gf_tiny_rss")
while read -r _ _ _ _ _ _ _ g_rss; do line+=$(printf ' %8d' "$g_rss"); done <"$readers"
echo "$line"
echo

# The targets.
verdict() { if [ "$1" = 1 ]; then echo met; else echo MISSED; fi; }
worst=$(awk -v large="${large[*]}" '
  BEGIN { split(large, names); for (i in names) is_large[names[i]] = 1 }
  !($1 in is_large) { r = $3 / $4; if (r > w) { w = r; f = $1 } }
  END { printf "%.3f %s", w, f }' "$table")
worst_ratio=${worst%% *} worst_font=${worst#* }
echo "Targets:"
ok=$(awk -v w="$worst_ratio" -v t="$ir_target" 'BEGIN { print (w <= t) }')
echo "  every real font at most $ir_target of gftopk's instructions: $(verdict "$ok") (worst $worst_font, $worst_ratio)"
for entry in "${getc_ratios[@]}"; do
  read -r f getc_ratio cat_ratio <<<"$entry"
  ok=$(awk -v r="$getc_ratio" -v t="$getc_target" 'BEGIN { print (r >= t) }')
  printf '  %-8s at least %s of getc_reader'"'"'s throughput:   %s (%s; %s of cat'"'"'s)\n' \
    "$f" "$getc_target" "$(verdict "$ok")" "$getc_ratio" "$cat_ratio"
done
large_worst=$(awk -v widest="$widest" '
  FNR == NR { if ($1 == widest) wide = $3 / $2; next }
  { r = $3 / $2; if (r > w) { w = r; f = $1 } }
  END { printf "%.1f %s %.1f", w, f, wide }' "$table" "$large_table")
read -r large_rate large_font wide_rate <<<"$large_worst"
ok=$(awk -v a="$large_rate" -v b="$wide_rate" 'BEGIN { print (a <= b) }')
echo "  large characters at most $widest's Ir per GF byte:   $(verdict "$ok") (worst $large_font, $large_rate; $widest $wide_rate)"
ok=$((most_rss - tiny_rss <= 1024 ? 1 : 0))
echo "  peak memory on the large files within 1 MiB of tiny's:   $(verdict "$ok") ($((most_rss - tiny_rss)) KiB)"
echo

# Where the instructions go on the worst font: callgrind's count for each
# function, the inlined helpers counted in the function that calls them.
echo "Instructions by function, quillmark on $worst_font:"
valgrind --tool=callgrind --callgrind-out-file=cg.out "$quillmark" "fonts/$worst_font" o.pxl </dev/null >/dev/null 2>cg.err
callgrind_annotate cg.out 2>/dev/null |
  awk '/file:function/ { table = 1; next } table && /^ *[0-9,]+ +\(/ { sub(/ \[.*/, ""); print "  " $0; if (++shown == 12) exit }'
