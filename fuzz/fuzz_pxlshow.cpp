// libFuzzer entry: the structural check, the listing and the summary on
// arbitrary bytes; for a file found sound, the drawing of every character
// and the layout and painting of its sheet; and the comparison of two
// fonts, all in memory.
//
// The two fonts compared are the input cut in two: after the first prefix
// that ends as a PXL file does (its closing identification word, preceded by
// a directory pointer that gives that length), so that two fonts placed one
// after the other are compared whole; else at the middle.  A sound font is
// also compared with itself, which must find it the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pxl/layout.h"
#include "pxlshow/cli.h"
#include "pxlshow/compare.h"
#include "pxlshow/glyphs.h"
#include "pxlshow/png_sheet.h"
#include "pxlshow/pxl_file.h"

namespace {

int64_t word_at(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
}

size_t cut_point(const uint8_t* data, size_t size) {
    for (size_t end = pxl::file_bytes(1); end <= size; end += 4) {
        if (word_at(data + end - 4) == pxl::id &&
            pxl::file_bytes(word_at(data + end - 8)) == static_cast<int64_t>(end)) {
            return end;
        }
    }
    return size / 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) return 0;
    {
        pxlshow::pxl_input listed(data, size), summed(data, size);
        pxlshow::check_and_list(listed, "fuzz.pxl", pxlshow::list_form::full, sink, sink);
        pxlshow::check_and_list(summed, "fuzz.pxl", pxlshow::list_form::summary, sink, sink);
    }

    const size_t cut = cut_point(data, size);
    pxlshow::pxl_input first(data, cut), second(data + cut, size - cut);
    pxlshow::check_and_compare(first, "a.pxl", second, "b.pxl", true, sink, sink);

    pxlshow::pxl_input in(data, size);
    const pxlshow::pxl_font f = pxlshow::read_pxl(in);
    if (!f.sound()) return 0;
    pxlshow::pxl_input again(data, size);
    if (pxlshow::check_and_compare(in, "fuzz.pxl", again, "again.pxl", false, sink, sink) != pxlshow::exit_same) {
        std::abort();
    }
    for (int code = 0; code < 128; ++code) {
        if (f.chars[code].present()) pxlshow::draw_glyph(sink, in, f, code);
    }
    const pxlshow::sheet_plan plan = pxlshow::plan_sheet(f);
    // Painting is bounded by the sheet limits; keep each run quick.
    if (plan.width * plan.height <= (int64_t{1} << 22)) {
        pxlshow::rgb_image image;
        std::string error;
        pxlshow::render_sheet(in, f, plan, image, error);
    }
    return 0;
}
