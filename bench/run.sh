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
# BENCH_BIG_BYTES (each large file's least size, default 60000000),
# BENCH_BEFORE (a commit: its converter is built too and measured beside
# this one's in the same run, every instruction count and, in turns, the
# large files).  Takes about six minutes, most of them in callgrind, and
# about four more with BENCH_BEFORE.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
runs=${BENCH_RUNS:-21}
big_runs=${BENCH_BIG_RUNS:-7}
big_bytes=${BENCH_BIG_BYTES:-60000000}
# The targets: quillmark's instructions on every real font at most this
# share of gftopk's, and without either program's start-up (its count on
# tiny.gf) at most net_target on the fonts at 1440 dpi; its throughput onto
# the null device at least this share of getc_reader's, on each large
# file; its processor time writing real.gf's PXL file at most this many
# times its time onto the null device.
ir_target=0.06
net_target=0.085
declare -A getc_target=([big.gf]=1.3 [real.gf]=0.9)
file_cpu_target=1.6
before=${BENCH_BEFORE:-}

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
if [ -n "$before" ]; then
  before_commit=$(git -C "$root" rev-parse --short "$before")
  echo "== building $before_commit (release) in $build-before" >&2
  rm -rf "$build-before-src" && mkdir -p "$build-before-src"
  git -C "$root" archive "$before_commit" | tar -x -C "$build-before-src"
  cmake -S "$build-before-src" -B "$build-before" -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_TESTS=OFF \
    -DQUILLMARK_PXLSHOW=OFF >/dev/null
  cmake --build "$build-before" --target quillmark -j8 >/dev/null
  cp "$build-before/quillmark" "$tools/quillmark-before"
fi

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
# median_cpu: the same, each command's median wall time followed by its
# median processor time (user and system).
median_cpu() {
  "$tools/timeit" "$@" | awk '{ printf "%s%s %s", sep, $1, $4; sep = " " } END { print "" }'
}
# peak_kib COMMAND ARGUMENT...: the peak resident set in KiB.
peak_kib() {
  /usr/bin/time -f %M -o rss.out "$@" </dev/null >/dev/null 2>&1
  tail -1 rss.out
}

echo "== measuring (callgrind, $runs timed runs a font, $big_runs on a large file)" >&2
# Each program's start-up: its count on tiny.gf, one character of 176 bytes.
q_tiny_i=$(instructions "$quillmark" tiny.gf o.pxl)
g_tiny_i=$(instructions gftopk tiny.gf o.pk)
table=$work/table
: >"$table"
# FILE bytes Ir_before Ir_after, for BENCH_BEFORE.
compared=$work/compared
: >"$compared"
for f in "${real[@]}" "${large[@]}"; do
  n=$runs
  [[ " ${large[*]} " == *" $f "* ]] && n=$big_runs
  qi=$(instructions "$quillmark" "$f" o.pxl)
  gi=$(instructions gftopk "$f" o.pk)
  read -r qt gt < <(median "$n" "$quillmark" "$f" nul -- gftopk "$f" /dev/null)
  echo "$(basename "$f") $(stat -c %s "$f") $qi $gi $qt $gt" >>"$table"
  if [ -n "$before" ]; then
    echo "$(basename "$f") $(stat -c %s "$f") $(instructions "$tools/quillmark-before" "$f" o.pxl) $qi" >>"$compared"
  fi
done
large_table=$work/large_table
: >"$large_table"
for f in "${large_chars[@]}"; do
  qi=$(instructions "$quillmark" --large-characters "$f" o.pxl)
  gi=$(instructions gftopk "$f" o.pk)
  read -r qt gt < <(median "$runs" "$quillmark" --large-characters "$f" nul -- gftopk "$f" /dev/null)
  echo "$(basename "$f") $(stat -c %s "$f") $qi $gi $qt $gt" >>"$large_table"
done
[ -n "$before" ] && b_tiny_i=$(instructions "$tools/quillmark-before" tiny.gf o.pxl)
# FILE cat_t quillmark_t getc_t disk_t getc_i quillmark_rss gftopk_rss
# nul_cpu disk_cpu, a line for each large file: quillmark onto the null
# device and onto a file, cat and getc_reader timed in turns, for the
# throughput ratios and the cost of the file; with BENCH_BEFORE, the
# converter before onto both in the same turns, on a line of its own in
# readers_before (FILE nul_t nul_cpu disk_t disk_cpu rss).  Each converter
# replaces a file of its own (o.pxl, b.pxl): the run that replaces a file
# frees its pages of the cache, and a file written in 4 KiB pieces costs
# several times what one written in large ones does to free (real.gf's
# o.pxl/nul from 1.43 to 1.70 after a 4 KiB writer's file).
readers=$work/readers
readers_before=$work/readers_before
: >"$readers"
: >"$readers_before"
for f in "${large[@]}"; do
  turns=(cat "$f" -- "$quillmark" "$f" nul -- "$tools/getc_reader" "$f" -- "$quillmark" "$f" o.pxl)
  [ -n "$before" ] && turns+=(-- "$tools/quillmark-before" "$f" nul -- "$tools/quillmark-before" "$f" b.pxl)
  read -r cat_t _ q_t q_cpu getc_t _ disk_t disk_cpu b_t b_cpu b_disk_t b_disk_cpu < <(median_cpu 11 "${turns[@]}")
  echo "$f $cat_t $q_t $getc_t $disk_t $(instructions "$tools/getc_reader" "$f")" \
    "$(peak_kib "$quillmark" "$f" o.pxl) $(peak_kib gftopk "$f" o.pk) $q_cpu $disk_cpu" >>"$readers"
  if [ -n "$before" ]; then
    echo "$f $b_t $b_cpu $b_disk_t $b_disk_cpu $(peak_kib "$tools/quillmark-before" "$f" o.pxl)" >>"$readers_before"
  fi
done
tiny_rss=$(peak_kib "$quillmark" tiny.gf o.pxl)
gf_tiny_rss=$(peak_kib gftopk tiny.gf o.pk)

echo "quillmark $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?') against $(gftopk --version 2>/dev/null | head -1)"
echo "on $(nproc) cores of $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo
# The table: each font's instructions beside gftopk's, the whole process
# and (net) without either program's start-up.
awk -v limit="$ir_target" -v large="${large[*]}" -v qs="$q_tiny_i" -v gs="$g_tiny_i" '
  BEGIN {
    split(large, names)
    for (i in names) is_large[names[i]] = 1
    printf "%-22s %10s %15s %15s %7s %6s %7s %12s %12s %7s\n", "GF file", "bytes", "quillmark Ir", "gftopk Ir", "Ir q/g", "<=" limit, "net q/g", "quillmark ms", "gftopk ms", "ms q/g"
  }
  {
    r = $3 / $4
    verdict = $1 in is_large ? "" : (r <= limit ? "met" : "MISSED")
    printf "%-22s %10.0f %15.0f %15.0f %7.3f %6s %7.3f %12.2f %12.2f %7.3f\n", $1, $2, $3, $4, r, verdict, ($3 - qs) / ($4 - gs), $5 * 1000, $6 * 1000, $5 / $6
  }' "$table"
echo "(start-up, the count on tiny.gf: quillmark $q_tiny_i, gftopk $g_tiny_i)"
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
# getc_ratios for the targets, and real.gf's cost of the file in file_cost.
getc_ratios=()
file_cost=
while read -r f cat_t qt getc_t disk_t getc_i _ _ q_cpu disk_cpu; do
  read -r _ size qi _ _ _ < <(grep "^$f " "$table")
  awk -v f="$f" -v size="$size" -v q="$qt" -v c="$cat_t" -v g="$getc_t" -v qi="$qi" -v gi="$getc_i" -v d="$disk_t" \
    -v qc="$q_cpu" -v dc="$disk_cpu" '
    function rate(t) { return size / t / 1e6 }
    function row(what, t) { printf "  %-32s %12.2f %9.1f", what, t * 1000, rate(t) }
    BEGIN {
      head = sprintf("Large file %s, %d bytes:", f, size)
      printf "%-37s median ms      MB/s   Ir/byte    cpu ms\n", head
      row("quillmark " f " nul", q); printf " %9.2f %9.2f\n", qi / size, qc * 1000
      row("quillmark " f " o.pxl", d); printf " %9s %9.2f   (the PXL file written to the disk)\n", "", dc * 1000
      row("cat " f " > /dev/null", c); printf "\n"
      row("getc_reader " f, g); printf " %9.2f\n", gi / size
      printf "  quillmark / cat throughput          %.3f\n", c / q
      printf "  quillmark / getc_reader throughput  %.3f\n", g / q
      printf "  o.pxl / nul processor time          %.3f\n", dc / qc
    }'
  getc_ratios+=("$f $(awk -v q="$qt" -v g="$getc_t" -v c="$cat_t" 'BEGIN { printf "%.3f %.3f", g / q, c / q }')")
  [ "$f" = real.gf ] && file_cost=$(awk -v q="$q_cpu" -v d="$disk_cpu" 'BEGIN { printf "%.3f", d / q }')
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
while read -r _ _ _ _ _ _ _ g_rss _; do line+=$(printf ' %8d' "$g_rss"); done <"$readers"
echo "$line"
echo

# The targets.
verdict() { if [ "$1" = 1 ]; then echo met; else echo MISSED; fi; }
worst=$(awk -v large="${large[*]}" '
  BEGIN { split(large, names); for (i in names) is_large[names[i]] = 1 }
  !($1 in is_large) { r = $3 / $4; if (r > w) { w = r; f = $1 } }
  END { printf "%.3f %s", w, f }' "$table")
worst_ratio=${worst%% *} worst_font=${worst#* }
worst_net=$(awk -v qs="$q_tiny_i" -v gs="$g_tiny_i" '
  $1 ~ /\.1440gf$/ { r = ($3 - qs) / ($4 - gs); if (r > w) { w = r; f = $1 } }
  END { printf "%.3f %s", w, f }' "$table")
echo "Targets:"
ok=$(awk -v w="$worst_ratio" -v t="$ir_target" 'BEGIN { print (w <= t) }')
echo "  every real font at most $ir_target of gftopk's instructions: $(verdict "$ok") (worst $worst_font, $worst_ratio)"
ok=$(awk -v w="${worst_net%% *}" -v t="$net_target" 'BEGIN { print (w <= t) }')
echo "  without start-up, at most $net_target on the 1440 dpi fonts: $(verdict "$ok") (worst ${worst_net#* }, ${worst_net%% *})"
for entry in "${getc_ratios[@]}"; do
  read -r f getc_ratio cat_ratio <<<"$entry"
  ok=$(awk -v r="$getc_ratio" -v t="${getc_target[$f]}" 'BEGIN { print (r >= t) }')
  printf '  %-8s at least %s of getc_reader'"'"'s throughput:    %s (%s; %s of cat'"'"'s)\n' \
    "$f" "${getc_target[$f]}" "$(verdict "$ok")" "$getc_ratio" "$cat_ratio"
done
ok=$(awk -v r="$file_cost" -v t="$file_cpu_target" 'BEGIN { print (r <= t) }')
echo "  real.gf  onto a file at most $file_cpu_target times its processor time on nul: $(verdict "$ok") ($file_cost)"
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

# Before and after: every count of the converter before beside this one's,
# and the large files timed in the same turns.
if [ -n "$before" ]; then
  echo "Before ($before_commit) and after, in this run:"
  awk -v bs="$b_tiny_i" -v qs="$q_tiny_i" -v gs="$g_tiny_i" -v table="$table" '
    BEGIN {
      while ((getline line < table) > 0) { split(line, t); gftopk[t[1]] = t[4] }
      printf "  %-22s %15s %7s %7s %15s %7s %7s %8s\n", "GF file", "Ir before", "q/g", "net", "Ir after", "q/g", "net", "change"
    }
    {
      g = gftopk[$1]
      printf "  %-22s %15.0f %7.3f %7.3f %15.0f %7.3f %7.3f %7.1f%%\n", $1, $3, $3 / g, ($3 - bs) / (g - gs), $4, $4 / g, ($4 - qs) / (g - gs), 100 * ($4 - $3) / $3
    }' "$compared"
  while read -r f b_t b_cpu b_disk_t b_disk_cpu b_rss; do
    read -r _ _ q_t getc_t disk_t _ q_rss _ q_cpu disk_cpu < <(grep "^$f " "$readers")
    awk -v f="$f" -v bt="$b_t" -v bc="$b_cpu" -v bdt="$b_disk_t" -v bdc="$b_disk_cpu" -v br="$b_rss" \
      -v qt="$q_t" -v qc="$q_cpu" -v dt="$disk_t" -v dc="$disk_cpu" -v qr="$q_rss" -v g="$getc_t" '
      BEGIN {
        printf "  %-8s nul %8.2f ms (%.3f of getc_reader), o.pxl %8.2f ms, cpu o.pxl/nul %.3f, %d KiB; after: nul %8.2f ms (%.3f), o.pxl %8.2f ms, cpu %.3f, %d KiB\n", f, bt * 1000, g / bt, bdt * 1000, bdc / bc, br, qt * 1000, g / qt, dt * 1000, dc / qc, qr
      }'
  done <"$readers_before"
  echo
fi

# Where the instructions go on the worst font: callgrind's count for each
# function, the inlined helpers counted in the function that calls them.
echo "Instructions by function, quillmark on $worst_font:"
valgrind --tool=callgrind --callgrind-out-file=cg.out "$quillmark" "fonts/$worst_font" o.pxl </dev/null >/dev/null 2>cg.err
callgrind_annotate cg.out 2>/dev/null |
  awk '/file:function/ { table = 1; next } table && /^ *[0-9,]+ +\(/ { sub(/ \[.*/, ""); print "  " $0; if (++shown == 12) exit }'
