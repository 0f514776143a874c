// Looking into the glyph raster from a test: one pixel, and a row's
// rightmost black column, read straight from the raster's words.  The
// converter itself never asks either question.
#pragma once

#include <cstdint>

#include "gf/raster.h"

inline bool is_black(const raster& r, int64_t m, int64_t n) {
    using namespace raster_detail;
    span s = clip(r.origin, n, m, m);
    return s.lo <= s.hi && (row_of(r, s.row)[s.lo >> 6] & from_column(s.lo) & up_to_column(s.lo)) != 0;
}

// The rightmost black column of row n within columns a .. b, or a - 1 when
// there is none.
inline int64_t last_black(const raster& r, int64_t n, int64_t a, int64_t b) {
    if (n < raster_min_n || n > raster_max_n) return a - 1;
    return last_black_in(raster_detail::row_of(r, static_cast<int>(n - raster_min_n)), r.origin, a, b);
}
