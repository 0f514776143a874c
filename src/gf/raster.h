// The glyph raster: one byte a pixel (0 white, 1 black) for rows -70 to 148
// and columns -50 to 250, the largest character the converter takes.  Pixel
// (m, n) is at byte (n + 70) x 301 + (m + 50); rows are numbered upward.
//
// The painter only ever sets pixels black: within one character every pixel
// is painted at most once (rows only move down and columns only move right),
// and a character starts on a clean raster, so a white run changes nothing.
// The raster remembers, row by row, the columns that may hold black pixels,
// so that clearing it and searching it cost what the painting cost, never
// the area of the whole raster.
//
// Every operation takes coordinates of any size and touches only cells
// inside the raster.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int raster_min_m = -50;
inline constexpr int raster_max_m = 250;
inline constexpr int raster_min_n = -70;
inline constexpr int raster_max_n = 148;
inline constexpr int raster_columns = raster_max_m - raster_min_m + 1;  // 301
inline constexpr int raster_rows = raster_max_n - raster_min_n + 1;     // 219

struct raster {
    std::array<uint8_t, raster_rows * raster_columns> cells{};
    // Row r (n = r - 70) may hold black pixels only in cells [dirty_lo, dirty_hi).
    std::array<int16_t, raster_rows> dirty_lo;
    std::array<int16_t, raster_rows> dirty_hi;

    raster() { dirty_lo.fill(raster_columns), dirty_hi.fill(0); }
};

// Makes every pixel white.  A character's box is cleared before it is
// painted; since nothing outside its box is ever read, clearing what earlier
// characters painted is the same as clearing the box.
void clear_raster(raster& r);

// Paints the pixels (m, n) .. (m + d - 1, n) black, dropping those that lie
// outside the raster.
void paint_black(raster& r, int64_t n, int64_t m, int64_t d);

bool is_black(const raster& r, int64_t m, int64_t n);

// The cell of pixel (m, n), which must lie inside the raster.
inline const uint8_t* cell_at(const raster& r, int64_t m, int64_t n) {
    return r.cells.data() + (n - raster_min_n) * raster_columns + (m - raster_min_m);
}

// The leftmost (rightmost) black column of row n within columns a .. b, or
// b + 1 (a - 1) when there is none.
int64_t first_black(const raster& r, int64_t n, int64_t a, int64_t b);
int64_t last_black(const raster& r, int64_t n, int64_t a, int64_t b);
