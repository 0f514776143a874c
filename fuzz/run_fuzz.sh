#!/usr/bin/env bash
# Builds the converter's libFuzzer target, fuzz_convert, with clang++ 14 under
# AddressSanitizer and UndefinedBehaviorSanitizer (CMake's QUILLMARK_FUZZ, in
# a build directory of its own), and fuzzes it for a bounded time.
#
#   fuzz/run_fuzz.sh SECONDS [LIBFUZZER-OPTION...]
#
# Fails (non-zero) on any crash, sanitizer report, leak, time-out or memory
# blow-up; the input that caused it is left in build-fuzz/artifacts/ and
# belongs, under a name that says the fault, in fuzz/regressions/.
#
# The corpus that grows lives in build-fuzz/corpus (not committed); the
# committed seeds fuzz/corpus and fuzz/regressions are read, never written.
#
# Environment:
#   FUZZ_BUILD    build directory (default build-fuzz at the top of the tree)
#   FUZZ_WORKERS  parallel fuzzing processes (default 1); above 1 the fuzzer
#                 runs in its fork mode and still stops at the first failure
#   CXX_FUZZ      the compiler (default clang++-14, else clang++)
#   FUZZ_CMAKE_OPTIONS  more options for CMake's configure step, split at
#                 blanks (CI passes -DQUILLMARK_WERROR=ON)
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [LIBFUZZER-OPTION...]" >&2
    exit 2
fi
seconds=$1
shift

top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$top/build-fuzz}
workers=${FUZZ_WORKERS:-1}
cxx=${CXX_FUZZ:-}
if [ -z "$cxx" ]; then
    if command -v clang++-14 >/dev/null; then cxx=clang++-14; else cxx=clang++; fi
fi

mkdir -p "$build/corpus" "$build/artifacts"

# The converter's fuzz target alone: neither GoogleTest nor libpng needed.
read -r -a cmake_options <<<"${FUZZ_CMAKE_OPTIONS:-}"
echo "== building the fuzz target with $cxx"
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug \
    -DQUILLMARK_FUZZ=ON -DQUILLMARK_TESTS=OFF -DQUILLMARK_PXLSHOW=OFF "${cmake_options[@]}" >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; echo "run_fuzz.sh: the configure step failed" >&2; exit 1; }
cmake --build "$build" --target fuzz_convert -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >"$build/build.log" 2>&1 ||
    { cat "$build/build.log" >&2; echo "run_fuzz.sh: the build failed" >&2; exit 1; }

# Failures of earlier sessions would make this one look failed.
rm -f "$build"/artifacts/*

options=(
    -max_total_time="$seconds"
    # Seconds for one input.  Not a bound on the converter's cost but a
    # catch for a run that never ends: with large characters an 8 KiB input
    # may rightly make a font of hundreds of megabytes, which the
    # instrumented build takes seconds to write, twice over with the model.
    -timeout=20
    -rss_limit_mb=2048
    -malloc_limit_mb=512
    -max_len=8192
    -dict="$top/fuzz/gf.dict"
    -artifact_prefix="$build/artifacts/"
    -print_final_stats=1
    # Naming a newly covered function starts the symbolizer, whose pipes stay
    # open in this process: the harness would see them as descriptors that a
    # run left open.
    -print_funcs=0
)
if [ "$workers" -gt 1 ]; then
    options+=(-fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

echo "== fuzzing for $seconds s ($workers worker(s)); log in $build/fuzz.log"
set +e
(cd "$build" && ./fuzz_convert "${options[@]}" "$@" corpus "$top/fuzz/corpus" "$top/fuzz/regressions") \
    >"$build/fuzz.log" 2>&1
status=$?
set -e
tail -n 25 "$build/fuzz.log"

failed=0
if [ "$status" -ne 0 ]; then
    echo "run_fuzz.sh: the fuzzer exited with status $status" >&2
    failed=1
fi
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|invariant broken' "$build/fuzz.log"; then
    echo "run_fuzz.sh: the log holds a failure report:" >&2
    grep -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|invariant broken' "$build/fuzz.log" | head -n 5 >&2
    failed=1
fi
if compgen -G "$build/artifacts/*" >/dev/null; then
    echo "run_fuzz.sh: failing inputs:" >&2
    ls -l "$build/artifacts" >&2
    failed=1
fi
exit "$failed"
