#!/usr/bin/env bash
# Installs, from Debian's packages, what the chosen build needs and the machine
# lacks; does nothing when everything is there.
#
#   tools/deps.sh [--converter] [--clang] [--fuzz] [--tex] [--format] [--tracer]
#
#   (none)        the converter, pxlshow and the test suite: g++, CMake, make,
#                 GoogleTest, libpng
#   --converter   the converter alone (-DQUILLMARK_TESTS=OFF
#                 -DQUILLMARK_PXLSHOW=OFF): g++, CMake, make
#   --clang       also clang++ 14, to build with -DCMAKE_CXX_COMPILER=clang++-14
#   --fuzz        also the fuzz toolchain (fuzz/run_fuzz.sh, -DQUILLMARK_FUZZ=ON):
#                 clang++ 14 with libFuzzer and the sanitizer runtimes
#   --tex         also what the driver tests print with (tests/driver/ and
#                 tests/pxlfonts/; they are skipped without them): tex, mf,
#                 dvilj4, chkdvifont, gftopk, pktogf and mktexpk, plain TeX and
#                 the Computer Modern metrics and sources
#   --format      also clang-format 14 and groff, which CI checks the tree's
#                 format and the manual pages with
#   --tracer      also strace, with which a safe-files test puts signals at
#                 the edges of the copy into a kept file (skipped without it)
#
# What is there is found by the commands and headers themselves, so tools
# that did not come from Debian's packages count too.  Where something is
# missing, apt-get installs it, as root directly and otherwise through sudo;
# on a machine without apt-get, or as a user without sudo, the script names
# what is missing and fails.
set -euo pipefail

usage() {
    echo "usage: $0 [--converter] [--clang] [--fuzz] [--tex] [--format] [--tracer]" >&2
    exit 2
}

want_tests=1 want_clang=0 want_fuzz=0 want_tex=0 want_format=0 want_tracer=0
for arg in "$@"; do
    case $arg in
    --converter) want_tests=0 ;;
    --clang) want_clang=1 ;;
    --fuzz) want_fuzz=1 want_clang=1 ;;
    --tex) want_tex=1 ;;
    --format) want_format=1 ;;
    --tracer) want_tracer=1 ;;
    *) usage ;;
    esac
done

have() { command -v "$1" >/dev/null 2>&1; }

# has_header NAME: the C++ compiler finds <NAME> (without a compiler, the
# usual include directories hold it).
has_header() {
    local cxx
    for cxx in g++ c++ clang++-14 clang++; do
        if have "$cxx"; then
            printf '#include <%s>\n' "$1" | "$cxx" -E -x c++ - >/dev/null 2>&1
            return
        fi
    done
    [ -e "/usr/include/$1" ] || [ -e "/usr/local/include/$1" ]
}

clang_cxx() {
    if have clang++-14; then echo clang++-14; elif have clang++; then echo clang++; fi
}

# can_fuzz: clang++ links a libFuzzer target under both sanitizers.
can_fuzz() {
    local cxx dir status
    cxx=$(clang_cxx)
    [ -n "$cxx" ] || return 1
    dir=$(mktemp -d)
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' \
        >"$dir/t.cpp"
    status=0
    "$cxx" -fsanitize=fuzzer,address,undefined "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1 || status=1
    rm -rf "$dir"
    return "$status"
}

# clang_format: the clang-format of version 14, whose output the tree is
# formatted to (other versions format some constructs differently).
clang_format() {
    local cf
    for cf in clang-format-14 clang-format; do
        if have "$cf" && "$cf" --version 2>/dev/null | grep -q 'version 14\.'; then
            echo "$cf"
            return
        fi
    done
}

# Fills missing (what, for people) and packages (the Debian packages that
# bring it).
check() {
    missing=() packages=()
    have g++ || { missing+=("g++"); packages+=(g++); }
    have cmake || { missing+=("cmake"); packages+=(cmake); }
    have make || { missing+=("make"); packages+=(make); }
    if [ "$want_tests" -eq 1 ]; then
        has_header gtest/gtest.h || { missing+=("GoogleTest (gtest/gtest.h)"); packages+=(libgtest-dev); }
        has_header png.h || { missing+=("libpng (png.h)"); packages+=(libpng-dev); }
    fi
    if [ "$want_clang" -eq 1 ] && [ -z "$(clang_cxx)" ]; then
        missing+=("clang++"); packages+=(clang-14)
    fi
    if [ "$want_fuzz" -eq 1 ] && ! can_fuzz; then
        missing+=("libFuzzer and the sanitizer runtimes for clang++")
        packages+=(clang-14 libclang-rt-14-dev)
    fi
    if [ "$want_tex" -eq 1 ]; then
        local tool file
        for tool in tex mf dvilj4 chkdvifont gftopk pktogf kpsewhich; do
            have "$tool" || { missing+=("$tool"); packages+=(texlive-binaries); }
        done
        # mktexpk is a script of texlive-base's.
        have mktexpk || { missing+=(mktexpk); packages+=(texlive-base); }
        if have kpsewhich; then
            for file in plain.tex hyphen.tex cmr10.tfm cmr10.mf; do
                kpsewhich "$file" >/dev/null 2>&1 || { missing+=("$file"); packages+=(texlive-base); }
            done
        else
            packages+=(texlive-base)
        fi
    fi
    if [ "$want_format" -eq 1 ] && [ -z "$(clang_format)" ]; then
        missing+=("clang-format 14"); packages+=(clang-format-14)
    fi
    if [ "$want_format" -eq 1 ] && ! have groff; then
        missing+=("groff"); packages+=(groff-base)
    fi
    if [ "$want_tracer" -eq 1 ] && ! [ -x /usr/bin/strace ]; then
        missing+=("strace"); packages+=(strace)
    fi
}

check
[ ${#missing[@]} -eq 0 ] && exit 0

mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
say_missing() {
    echo "deps.sh: missing: $(printf '%s, ' "${missing[@]}" | sed 's/, $//')" >&2
}
if ! have apt-get; then
    say_missing
    echo "deps.sh: there is no apt-get here: install them with this system's own tools" >&2
    exit 1
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! have sudo; then
        say_missing
        echo "deps.sh: there is no sudo: as root, run apt-get install ${packages[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi
echo "deps.sh: installing ${packages[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${packages[@]}" </dev/null

check
if [ ${#missing[@]} -ne 0 ]; then
    say_missing
    echo "deps.sh: still missing after the install" >&2
    exit 1
fi
