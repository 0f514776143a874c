#include "pxl/encoder.h"

#include <algorithm>
#include <cstring>

#include "driver/run_state.h"
#include "pxl/layout.h"

namespace {

bool row_has_black(const raster& r, int64_t n, int64_t a, int64_t b) {
    return first_black(r, n, a, b) <= b;
}

// Packs up to eight cells (each 0 or 1) into a byte, the first cell in bit 7
// and missing cells as 0.  Loaded little-endian, cell i sits at bit 8i; the
// multiplier moves it to bit 63 - i, and no other product reaches the top
// byte.
int pack_cells(const uint8_t* cells, int64_t count) {
    uint64_t x = 0;
    std::memcpy(&x, cells, static_cast<std::size_t>(count));
    return static_cast<int>((x * 0x8040201008040201ULL) >> 56);
}

// Writes row n, columns min_m .. max_m, as `row_bytes` bytes: the pixels
// eight to a byte, then 0 bytes up to the row's last word.
void write_row(run_state& run, int64_t n, int64_t row_bytes) {
    const glyph_state& g = run.glyph;
    const uint8_t* cells = cell_at(g.glyph_raster, g.min_m, n);
    int64_t left = g.max_m - g.min_m + 1;
    for (int64_t j = 0; j < row_bytes; ++j) {
        int64_t count = std::min<int64_t>(8, left);
        put_pxl_byte(run.pxl, count > 0 ? pack_cells(cells, count) : 0);
        if (count > 0) cells += count, left -= count;
    }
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
        int64_t left = g.max_m, right = g.min_m;
        for (int64_t n = g.min_n; n <= g.max_n; ++n) {
            left = std::min(left, first_black(r, n, g.min_m, g.max_m));
            right = std::max(right, last_black(r, n, g.min_m, g.max_m));
        }
        g.min_m = left;
        g.max_m = right;
    }

    int64_t width = g.max_m - g.min_m + 1;
    int64_t height = g.max_n - g.min_n + 1;
    int64_t row_bytes = 4 * pxl::row_words(width);

    char_entry& e = run.char_table[static_cast<std::size_t>(g.char_code)];
    e.pixel_width = width;
    e.pixel_height = height;
    e.x_offset = -g.min_m;
    e.y_offset = g.max_n;
    if (e.raster_ptr != 0) gf_warning(run.rep, msg::duplicate_glyph);
    check_pxl_output(run);
    e.raster_ptr = run.pxl.pxl_bytes_out / 4;

    for (int64_t n = g.max_n; n >= g.min_n; --n) {
        write_row(run, n, row_bytes);
        if (run.pxl.pxl_bytes_out % 4 != 0) gf_warning(run.rep, msg::mod4_error);
    }
}
