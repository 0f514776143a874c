#include "gf/raster.h"

#include <algorithm>
#include <cstring>

namespace {

bool row_inside(int64_t n) { return n >= raster_min_n && n <= raster_max_n; }
int row_index(int64_t n) { return static_cast<int>(n - raster_min_n); }
uint8_t* row_cells(raster& r, int row) { return r.cells.data() + row * raster_columns; }
const uint8_t* row_cells(const raster& r, int row) {
    return r.cells.data() + row * raster_columns;
}

// The cells of row n within columns a .. b that may hold black pixels, as a
// half-open range of column indices; empty when lo >= hi.
struct span {
    int64_t lo, hi;
};
span dirty_within(const raster& r, int64_t n, int64_t a, int64_t b) {
    if (!row_inside(n) || a > b) return {0, 0};
    int row = row_index(n);
    return {std::max<int64_t>(a - raster_min_m, r.dirty_lo[row]),
            std::min<int64_t>(b - raster_min_m + 1, r.dirty_hi[row])};
}

}  // namespace

void clear_raster(raster& r) {
    for (int row = 0; row < raster_rows; ++row) {
        if (r.dirty_lo[row] < r.dirty_hi[row]) {
            std::memset(row_cells(r, row) + r.dirty_lo[row], 0,
                        static_cast<std::size_t>(r.dirty_hi[row] - r.dirty_lo[row]));
            r.dirty_lo[row] = raster_columns;
            r.dirty_hi[row] = 0;
        }
    }
}

void paint_black(raster& r, int64_t n, int64_t m, int64_t d) {
    if (!row_inside(n) || d <= 0) return;
    int64_t lo = std::max<int64_t>(m - raster_min_m, 0);
    int64_t hi = std::min<int64_t>(m + d - raster_min_m, raster_columns);
    if (lo >= hi) return;
    int row = row_index(n);
    std::memset(row_cells(r, row) + lo, 1, static_cast<std::size_t>(hi - lo));
    r.dirty_lo[row] = static_cast<int16_t>(std::min<int64_t>(r.dirty_lo[row], lo));
    r.dirty_hi[row] = static_cast<int16_t>(std::max<int64_t>(r.dirty_hi[row], hi));
}

bool is_black(const raster& r, int64_t m, int64_t n) {
    if (!row_inside(n) || m < raster_min_m || m > raster_max_m) return false;
    return row_cells(r, row_index(n))[m - raster_min_m] != 0;
}

int64_t first_black(const raster& r, int64_t n, int64_t a, int64_t b) {
    span s = dirty_within(r, n, a, b);
    if (s.lo < s.hi) {
        const uint8_t* cells = row_cells(r, row_index(n));
        const void* hit = std::memchr(cells + s.lo, 1, static_cast<std::size_t>(s.hi - s.lo));
        if (hit) return static_cast<const uint8_t*>(hit) - cells + raster_min_m;
    }
    return b + 1;
}

int64_t last_black(const raster& r, int64_t n, int64_t a, int64_t b) {
    span s = dirty_within(r, n, a, b);
    if (s.lo < s.hi) {
        const uint8_t* cells = row_cells(r, row_index(n));
        for (int64_t c = s.hi - 1; c >= s.lo; --c) {
            if (cells[c]) return c + raster_min_m;
        }
    }
    return a - 1;
}
