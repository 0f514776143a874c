#!/usr/bin/env bash
# The converter's benchmark against gftopk, the GF to PK converter a user
# would otherwise run, on the same GF files:
#
#   bench/run.sh
#
# Builds quillmark in release mode in build-bench/, makes fonts from 144 to
# 1440 dpi with METAFONT (the list is mf_fonts below), generates a large
# synthetic GF font (bench/make_big_gf.c) and a tiny one, and prints in one
# table:
#
#   - instructions executed (valgrind's callgrind: the same count on every
#     run, however busy the machine) by quillmark and by gftopk on every real
#     font and on the large file, and their ratio;
#   - the median wall time of each on the same files, the output going to
#     the null device (quillmark's NUL, gftopk's /dev/null), so that the time
#     is the converter's and not the disk's;
#   - quillmark's throughput on the large file beside `cat FILE > /dev/null`
#     (what reading the file costs) and beside bench/getc_reader.c (what a
#     reader that makes one stream call per byte costs), and its time when
#     the PXL file is written to the disk (a file that the run commits to
#     the disk before it renames it into place);
#   - quillmark's peak resident memory on the tiny and on the large file;
#
# and then whether each of the targets is met, and where the instructions
# go on the font with the highest ratio.  It is not part of the test suite.  Settings, from the environment: BENCH_RUNS (timed runs of each
# command on a real font, default 21), BENCH_BIG_RUNS (on the large file,
# default 7), BENCH_BIG_BYTES (the large file's least size, default
# 60000000).  Takes about four minutes, most of them in callgrind.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
runs=${BENCH_RUNS:-21}
big_runs=${BENCH_BIG_RUNS:-7}
big_bytes=${BENCH_BIG_BYTES:-60000000}
# The targets: quillmark's instructions on every real font at most this
# share of gftopk's; its throughput on the large file at least this share of
# getc_reader's.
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
for tool in make_big_gf getc_reader timeit; do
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
rm -rf mf
"$tools/make_big_gf" big.gf "$big_bytes" 2>/dev/null
"$tools/make_big_gf" tiny.gf 0 1 2>/dev/null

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
"$quillmark" big.gf o.pxl </dev/null >/dev/null 2>&1 || { echo "bench/run.sh: quillmark did not convert big.gf" >&2; exit 1; }
gftopk big.gf o.pk >/dev/null 2>&1 || { echo "bench/run.sh: gftopk did not convert big.gf" >&2; exit 1; }

# instructions COMMAND ARGUMENT...: the instructions callgrind counts.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$@" </dev/null >/dev/null 2>cg.err
  awk '/^(summary|totals):/ { print $2; exit }' cg.out
}
# median RUNS COMMAND ARGUMENT...: the median wall time in seconds.
median() {
  "$tools/timeit" "$@" | awk '{ print $1 }'
}
# peak_kib COMMAND ARGUMENT...: the peak resident set in KiB.
peak_kib() {
  /usr/bin/time -f %M -o rss.out "$@" </dev/null >/dev/null 2>&1
  tail -1 rss.out
}

echo "== measuring (callgrind, $runs timed runs a font, $big_runs on the large file)" >&2
table=$work/table
: >"$table"
for f in "${real[@]}" big.gf; do
  n=$runs
  [ "$f" = big.gf ] && n=$big_runs
  qi=$(instructions "$quillmark" "$f" o.pxl)
  gi=$(instructions gftopk "$f" o.pk)
  qt=$(median "$n" "$quillmark" "$f" nul)
  gt=$(median "$n" gftopk "$f" /dev/null)
  echo "$(basename "$f") $(stat -c %s "$f") $qi $gi $qt $gt" >>"$table"
done
size=$(stat -c %s big.gf)
cat_t=$(median 11 cat big.gf)
disk_t=$(median "$big_runs" "$quillmark" big.gf o.pxl)
getc_t=$(median 11 "$tools/getc_reader" big.gf)
getc_i=$(instructions "$tools/getc_reader" big.gf)
tiny_rss=$(peak_kib "$quillmark" tiny.gf o.pxl)
big_rss=$(peak_kib "$quillmark" big.gf o.pxl)
gf_tiny_rss=$(peak_kib gftopk tiny.gf o.pk)
gf_big_rss=$(peak_kib gftopk big.gf o.pk)

echo "quillmark $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?') against $(gftopk --version 2>/dev/null | head -1)"
echo "on $(nproc) cores of $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo
awk -v limit="$ir_target" '
  BEGIN {
    printf "%-22s %10s %15s %15s %7s %6s %12s %12s %7s\n", "GF file", "bytes", "quillmark Ir", "gftopk Ir", "Ir q/g", "<=" limit, "quillmark ms", "gftopk ms", "ms q/g"
  }
  {
    r = $3 / $4
    verdict = $1 == "big.gf" ? "" : (r <= limit ? "met" : "MISSED")
    printf "%-22s %10.0f %15.0f %15.0f %7.3f %6s %12.2f %12.2f %7.3f\n", $1, $2, $3, $4, r, verdict, $5 * 1000, $6 * 1000, $5 / $6
  }' "$table"
if [ ${#refused[@]} -gt 0 ]; then
  echo "(not in the table: ${refused[*]}, which break a raster limit and end with a fatal error)"
fi
echo

read -r _ _ big_qi _ big_qt _ < <(grep '^big.gf ' "$table")
awk -v size="$size" -v q="$big_qt" -v c="$cat_t" -v g="$getc_t" -v qi="$big_qi" -v gi="$getc_i" -v d="$disk_t" '
  function rate(t) { return size / t / 1e6 }
  BEGIN {
    printf "Large file, %d bytes:               median ms      MB/s   Ir/byte\n", size
    printf "  quillmark big.gf nul         %12.2f %9.1f %9.2f\n", q * 1000, rate(q), qi / size
    printf "  quillmark big.gf o.pxl       %12.2f %9.1f   (the PXL file written to the disk)\n", d * 1000, rate(d)
    printf "  cat big.gf > /dev/null       %12.2f %9.1f\n", c * 1000, rate(c)
    printf "  getc_reader big.gf           %12.2f %9.1f %9.2f\n", g * 1000, rate(g), gi / size
    printf "  quillmark / cat throughput          %.3f\n", c / q
    printf "  quillmark / getc_reader throughput  %.3f\n", g / q
  }'
echo
echo "Peak resident memory (KiB):  tiny.gf ($(stat -c %s tiny.gf) bytes)  big.gf"
printf '  %-26s %8d %8d   (difference %d)\n' quillmark "$tiny_rss" "$big_rss" $((big_rss - tiny_rss))
printf '  %-26s %8d %8d\n' gftopk "$gf_tiny_rss" "$gf_big_rss"
echo

# The targets.
verdict() { if [ "$1" = 1 ]; then echo met; else echo MISSED; fi; }
worst=$(awk '$1 != "big.gf" { r = $3 / $4; if (r > w) { w = r; f = $1 } } END { printf "%.3f %s", w, f }' "$table")
worst_ratio=${worst%% *} worst_font=${worst#* }
getc_ratio=$(awk -v q="$big_qt" -v g="$getc_t" 'BEGIN { printf "%.3f", g / q }')
echo "Targets:"
ok=$(awk -v w="$worst_ratio" -v t="$ir_target" 'BEGIN { print (w <= t) }')
echo "  every real font at most $ir_target of gftopk's instructions: $(verdict "$ok") (worst $worst_font, $worst_ratio)"
ok=$(awk -v r="$getc_ratio" -v t="$getc_target" 'BEGIN { print (r >= t) }')
echo "  large file at least $getc_target of getc_reader's throughput: $(verdict "$ok") ($getc_ratio; $(awk -v q="$big_qt" -v c="$cat_t" 'BEGIN { printf "%.3f", c / q }') of cat's)"
ok=$((big_rss - tiny_rss <= 1024 ? 1 : 0))
echo "  peak memory on the large file within 1 MiB of tiny's:    $(verdict "$ok") ($((big_rss - tiny_rss)) KiB)"
echo

# Where the instructions go on the worst font: callgrind's count for each
# function, the inlined helpers counted in the function that calls them.
echo "Instructions by function, quillmark on $worst_font:"
valgrind --tool=callgrind --callgrind-out-file=cg.out "$quillmark" "fonts/$worst_font" o.pxl </dev/null >/dev/null 2>cg.err
callgrind_annotate cg.out 2>/dev/null |
  awk '/file:function/ { table = 1; next } table && /^ *[0-9,]+ +\(/ { sub(/ \[.*/, ""); print "  " $0; if (++shown == 12) exit }'
