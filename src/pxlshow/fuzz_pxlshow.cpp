// libFuzzer entry: the structural check and the listing on arbitrary bytes,
// and, for a file found sound, the drawing of every character and the
// layout and painting of its sheet, all in memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pxlshow/cli.h"
#include "pxlshow/glyphs.h"
#include "pxlshow/png_sheet.h"
#include "pxlshow/pxl_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) return 0;
    pxlshow::check_and_list(data, size, "fuzz.pxl", sink, sink);

    const pxlshow::pxl_font f = pxlshow::read_pxl(data, size);
    if (!f.sound()) return 0;
    for (int code = 0; code < 128; ++code)
        if (f.chars[code].present()) pxlshow::draw_glyph(sink, f, code);
    const pxlshow::sheet_plan plan = pxlshow::plan_sheet(f);
    // Painting is bounded by the sheet limits; keep each run quick.
    if (plan.width * plan.height <= (int64_t{1} << 22)) {
        pxlshow::rgb_image image;
        std::string error;
        pxlshow::render_sheet(f, plan, image, error);
    }
    return 0;
}
