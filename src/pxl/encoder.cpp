#include "pxl/encoder.h"

#include <algorithm>

#include "run_state.h"
#include "pxl/layout.h"

namespace {

bool row_has_black(const raster& r, int64_t n, int64_t a, int64_t b) {
    return first_black(r, n, a, b) <= b;
}

// Writes row n, columns min_m .. max_m, as `words` 32-bit words, the
// leftmost pixel first and the bits right of max_m 0.
void write_row(run_state& run, int64_t n, int64_t words) {
    const glyph_state& g = run.glyph;
    unsigned char bytes[4 * pxl::row_words(raster_columns)];
    int64_t left = g.max_m - g.min_m + 1;
    for (int64_t j = 0, m = g.min_m; j < words; ++j, m += 32, left -= 32) {
        uint32_t bits = row_bits(g.glyph_raster, n, m);
        // Pixels right of max_m may have been painted outside the box.
        if (left < 32) bits &= ~uint32_t{0} << (32 - left);
        bytes[4 * j] = static_cast<unsigned char>(bits >> 24);
        bytes[4 * j + 1] = static_cast<unsigned char>(bits >> 16);
        bytes[4 * j + 2] = static_cast<unsigned char>(bits >> 8);
        bytes[4 * j + 3] = static_cast<unsigned char>(bits);
    }
    put_pxl_bytes(run.pxl, bytes, 4 * words);
}

}  // namespace

void encode_glyph(run_state& run) {
    glyph_state& g = run.glyph;
    const raster& r = g.glyph_raster;

    while (g.min_n <= g.max_n && !row_has_black(r, g.min_n, g.min_m, g.max_m)) ++g.min_n;
    if (g.min_n > g.max_n) {
        g.min_m = g.max_m + 1;  // all white: a width of 0
    } else {
        while (g.max_n > g.min_n && !row_has_black(r, g.max_n, g.min_m, g.max_m)) --g.max_n;
        // The leftmost and the rightmost black column over the remaining
        // rows; row min_n holds a black pixel, so both exist.
        pixel_row all = rows_union(r, g.min_n, g.max_n, g.min_m, g.max_m);
        g.min_m = first_black_in(all.data(), g.min_m, g.max_m);
        g.max_m = last_black_in(all.data(), g.min_m, g.max_m);
    }

    int64_t width = g.max_m - g.min_m + 1;
    int64_t height = g.max_n - g.min_n + 1;
    int64_t row_words = pxl::row_words(width);

    char_entry& e = run.char_table[static_cast<std::size_t>(g.char_code)];
    e.pixel_width = width;
    e.pixel_height = height;
    e.x_offset = -g.min_m;
    e.y_offset = g.max_n;
    if (e.raster_ptr != 0) gf_warning(run.rep, msg::duplicate_glyph);
    check_pxl_output(run);
    e.raster_ptr = run.pxl.pxl_bytes_out / 4;

    for (int64_t n = g.max_n; n >= g.min_n; --n) {
        write_row(run, n, row_words);
        if (run.pxl.pxl_bytes_out % 4 != 0) gf_warning(run.rep, msg::mod4_error);
    }
}
