#include "pxl/encoder.h"

#include <bit>
#include <cstring>

#include "run_state.h"
#include "pxl/layout.h"

namespace {

bool row_has_black(const raster& r, int64_t n, int64_t a, int64_t b) {
    return first_black(r, n, a, b) <= b;
}

// The largest raster a character can have: every row and column of the
// glyph raster.
constexpr int64_t max_row_bytes = 4 * pxl::row_words(raster_columns);
constexpr int64_t max_raster_bytes = max_row_bytes * raster_rows;

// Stores the top `bytes` bytes (4 or 8) of x at out, most significant first.
inline unsigned char* store_big_endian(unsigned char* out, uint64_t x, int bytes) {
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    std::memcpy(out, &x, static_cast<std::size_t>(bytes));
    return out + bytes;
}

// Packs columns min_m .. max_m of a row into `words` 32-bit words at out,
// the leftmost pixel in the most significant bit, the bits right of max_m 0
// (pixels may have been painted outside the box).  64 columns at a time,
// each from the two raster words it straddles; the row always has the word
// after the last one read.
unsigned char* pack_row(const uint64_t* row, int64_t min_m, int64_t max_m, int64_t words, unsigned char* out) {
    auto c = static_cast<unsigned>(min_m - raster_min_m);
    const uint64_t* from = row + (c >> 6);
    unsigned shift = c & 63;
    int64_t left = max_m - min_m + 1;
    for (; words > 1; words -= 2, left -= 64, ++from) {
        uint64_t x = from[0] << shift | (from[1] >> 1) >> (63 - shift);
        if (left < 64) x &= ~uint64_t{0} << (64 - left);
        out = store_big_endian(out, x, 8);
    }
    if (words == 1) {
        uint64_t x = from[0] << shift | (from[1] >> 1) >> (63 - shift);
        out = store_big_endian(out, x & ~uint64_t{0} << (64 - left), 4);
    }
    return out;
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
    int64_t words_per_row = pxl::row_words(width);

    char_entry& e = run.char_table[static_cast<std::size_t>(g.char_code)];
    e.pixel_width = width;
    e.pixel_height = height;
    e.x_offset = -g.min_m;
    e.y_offset = g.max_n;
    if (e.raster_ptr != 0) gf_warning(run.rep, msg::duplicate_glyph);
    check_pxl_output(run);
    e.raster_ptr = run.pxl.pxl_bytes_out / 4;

    // The rows go to the file with one put; every row is whole words, so
    // the count stays a multiple of 4 row after row if it was one before.
    unsigned char bytes[max_raster_bytes];
    unsigned char* end = bytes;
    for (int64_t n = g.max_n; n >= g.min_n; --n) end = pack_row(raster_row(r, n), g.min_m, g.max_m, words_per_row, end);
    bool misaligned = run.pxl.pxl_bytes_out % 4 != 0;
    put_pxl_bytes(run.pxl, bytes, end - bytes);
    if (misaligned) {
        for (int64_t n = g.max_n; n >= g.min_n; --n) gf_warning(run.rep, msg::mod4_error);
    }
}
