// Looking into, painting and whitening the glyph raster from a test,
// straight through the raster's words: one pixel, a row's rightmost black
// column, 32 pixels of a row, the union of rows, black runs painted
// anywhere (clipped to the raster), and the whole raster made white.  The
// converter itself never does any of this.
#pragma once

#include <array>
#include <cstdint>

#include "font/raster.h"

// Makes every pixel white and the origin column -50, as a new raster is.
inline void whiten_raster(raster& r) {
    r.bits.fill(0);
    r.origin = raster_min_m;
}

inline bool is_black(const raster& r, int64_t m, int64_t n) {
    using namespace raster_detail;
    span s = clip(r.origin, n, m, m);
    return s.lo <= s.hi && (row_of(r, s.row)[s.lo >> 6] & from_column(s.lo) & up_to_column(s.lo)) != 0;
}

// Paints the pixels (m, n) .. (m + d - 1, n) black, dropping those that lie
// outside the raster.
inline void paint_black(raster& r, int64_t n, int64_t m, int64_t d) {
    using namespace raster_detail;
    if (d <= 0) return;
    span s = clip(r.origin, n, m, m + d - 1);
    if (s.lo > s.hi) return;
    uint64_t* words = row_of(r, s.row);
    int last = s.hi >> 6;
    uint64_t mask = from_column(s.lo);
    for (int w = s.lo >> 6; w < last; ++w) {
        words[w] |= mask;
        mask = all_ones;
    }
    words[last] |= mask & up_to_column(s.hi);
}

// A row of pixels as the raster keeps it.
using pixel_row = std::array<uint64_t, raster_row_words>;

// The union of rows lo .. hi in columns a .. b (all kept in the raster):
// black wherever any of them is; the words wholly outside a .. b are left 0.
inline pixel_row rows_union(const raster& r, int64_t lo, int64_t hi, int64_t a, int64_t b) {
    // Every word of every row, the same count for each; the words outside
    // a .. b are cleared afterwards.
    pixel_row u{};
    const uint64_t* row = raster_detail::row_of(r, static_cast<int>(lo - raster_min_n));
    for (int64_t n = lo; n <= hi; ++n, row += raster_row_words) {
        for (int w = 0; w < raster_row_words - 1; ++w) u[static_cast<std::size_t>(w)] |= row[w];
    }
    auto first = static_cast<unsigned>(a - r.origin) >> 6;
    auto last = static_cast<unsigned>(b - r.origin) >> 6;
    for (unsigned w = 0; w < raster_row_words; ++w) {
        if (w < first || w > last) u[w] = 0;
    }
    return u;
}

// The rightmost black column within columns a .. b of a row kept from
// column `origin` on, or a - 1 when there is none.
inline int64_t last_black_in(const uint64_t* words, int64_t origin, int64_t a, int64_t b) {
    using namespace raster_detail;
    span s = clip(origin, raster_min_n, a, b);
    int first = s.lo >> 6, last = s.hi >> 6;
    for (int w = last; w >= first; --w) {
        uint64_t x = words[w];
        if (w == first) x &= from_column(s.lo);
        if (w == last) x &= up_to_column(s.hi);
        if (x) return w * 64 + 63 - std::countr_zero(x) + origin;
    }
    return a - 1;
}

// The 64 pixels of a row from column index c (counted from the origin) on,
// the pixel at c in the most significant bit; c must lie inside the raster.
// Reads the word after c's own, which the row always has.
inline uint64_t row_pixels(const uint64_t* words, int64_t column) {
    auto c = static_cast<unsigned>(column);
    unsigned shift = c & 63;
    // Two shifts for the second word, so that a shift of 0 takes none of it.
    return words[c >> 6] << shift | (words[(c >> 6) + 1] >> 1) >> (63 - shift);
}

// The 32 pixels of row n from column m on, the pixel at m in the most
// significant bit.  Row n must lie inside the raster, column m among the
// columns kept.
inline uint32_t row_bits(const raster& r, int64_t n, int64_t m) {
    return static_cast<uint32_t>(row_pixels(raster_row(r, n), m - r.origin) >> 32);
}

// The rightmost black column of row n within columns a .. b, or a - 1 when
// there is none.
inline int64_t last_black(const raster& r, int64_t n, int64_t a, int64_t b) {
    if (n < raster_min_n || n > raster_max_n) return a - 1;
    return last_black_in(raster_detail::row_of(r, static_cast<int>(n - raster_min_n)), r.origin, a, b);
}
