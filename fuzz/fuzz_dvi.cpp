// libFuzzer entry: pxlfonts' DVI reader on arbitrary bytes, and the
// resolutions of every font it reads, at the printer resolutions of the
// usual modes and at the largest one taken.
//
// A file read is sound or refused, never both: a refused file has its
// problem said and no fonts; a sound one has a positive magnification and
// fonts of positive sizes below 2^27, each number once, each with a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "pxlfonts/dvi_fonts.h"
#include "pxlfonts/resolution.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pxlfonts;
    const dvi_file f = read_dvi_fonts(data, size);
    if (f.fault != dvi_fault::none) {
        check(!f.problem.empty() && f.fonts.empty());
        return 0;
    }
    check(f.problem.empty() && f.mag > 0 && f.num > 0 && f.den > 0);
    std::set<uint32_t> numbers;
    for (const dvi_font& font : f.fonts) {
        check(font.scaled > 0 && font.scaled < 1 << 27 && font.design > 0 && font.design < 1 << 27);
        check(!font.name.empty() && font.name.size() <= 255 && font.area.size() <= 255);
        check(numbers.insert(font.number).second);
        for (int32_t dpi : {1, 85, 300, 600, 1200, 8000, max_resolution}) {
            const int32_t r = font_resolution(dpi, font.scaled, font.design, f.mag);
            check(r >= 0 && r <= max_resolution);
            if (r > 0) check(!mf_mag(r, dpi).empty());
        }
    }
    return 0;
}
