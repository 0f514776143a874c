// The glyph raster: the pixels of the character being converted, for rows
// -70 to 148 and columns -50 to 250, the largest character the converter
// takes.  Rows are numbered upward.
//
// A row is kept as bits, one a pixel, 1 for black, the raster's origin
// column in the most significant bit of the row's first 64-bit word: the
// order of the PXL file's own rows, so that encoding a row is storing (or
// shifting) words, and painting a run or finding a row's first black pixel
// takes a few word operations whatever the run's length.  The origin is
// column -50 unless the painter sets it to its character's left column,
// where the PXL rows begin; no column left of the origin is kept.
//
// The raster is never cleared: the painter paints each row of its
// character's box once, left to right, by its colour changes, over what
// earlier characters left, and whitens the rows of the box it passes; the
// encoder reads nothing outside the box.
//
// The painter paints the words of the rows it is given (row_to_paint,
// large_row); every other operation takes coordinates of any size and
// touches only pixels inside the raster.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

inline constexpr int raster_min_m = -50;
inline constexpr int raster_max_m = 250;
inline constexpr int raster_min_n = -70;
inline constexpr int raster_max_n = 148;
inline constexpr int raster_columns = raster_max_m - raster_min_m + 1;  // 301
inline constexpr int raster_rows = raster_max_n - raster_min_n + 1;     // 219

// 301 columns in five words, and a sixth that is always 0, so that reading
// the 64 bits at any column may take the word after it.
inline constexpr int raster_row_words = 6;

struct raster {
    std::array<uint64_t, raster_rows * raster_row_words> bits{};
    // The column in the most significant bit of a row's first word, -50 or
    // more: the 301 columns from -50 on always fit in the row's five words.
    // An origin right of column 250 keeps no column.
    int64_t origin = raster_min_m;
};

// Moves the origin to column m (-50 or more): the columns from m on are
// kept, those left of it are not.  The pixels keep their bits, so that
// they now stand for other columns.
inline void set_origin(raster& r, int64_t m) { r.origin = m; }

namespace raster_detail {

inline constexpr uint64_t all_ones = ~uint64_t{0};

inline uint64_t* row_of(raster& r, int row) { return r.bits.data() + row * raster_row_words; }
inline const uint64_t* row_of(const raster& r, int row) { return r.bits.data() + row * raster_row_words; }

// Masks of the columns from c to the end of its word, and from the start of
// its word up to c.
inline uint64_t from_column(int c) { return all_ones >> (c & 63); }
inline uint64_t up_to_column(int c) { return all_ones << (63 - (c & 63)); }

// Columns a .. b of row n clipped to the columns kept from `origin` on, as
// a row index and column indices from the origin; empty (lo > hi) when
// nothing of it lies inside.
struct span {
    int row, lo, hi;
};
inline span clip(int64_t origin, int64_t n, int64_t a, int64_t b) {
    int64_t lo = std::max<int64_t>(a, origin) - origin;
    int64_t hi = std::min<int64_t>(b, raster_max_m) - origin;
    if (n < raster_min_n || n > raster_max_n || lo > hi) return {0, 1, 0};
    return {static_cast<int>(n - raster_min_n), static_cast<int>(lo), static_cast<int>(hi)};
}

}  // namespace raster_detail

// The words of row n for painting, or nullptr for a row outside the raster.
inline uint64_t* row_to_paint(raster& r, int64_t n) {
    if (n < raster_min_n || n > raster_max_n) return nullptr;
    return raster_detail::row_of(r, static_cast<int>(n - raster_min_n));
}

// The leftmost black column within columns a .. b of a row kept from
// column `origin` on, or b + 1 when there is none.
inline int64_t first_black_in(const uint64_t* words, int64_t origin, int64_t a, int64_t b) {
    using namespace raster_detail;
    span s = clip(origin, raster_min_n, a, b);
    int first = s.lo >> 6, last = s.hi >> 6;
    for (int w = first; w <= last; ++w) {
        uint64_t x = words[w];
        if (w == first) x &= from_column(s.lo);
        if (w == last) x &= up_to_column(s.hi);
        if (x) return w * 64 + std::countl_zero(x) + origin;
    }
    return b + 1;
}

// The same for row n of the raster.
inline int64_t first_black(const raster& r, int64_t n, int64_t a, int64_t b) {
    if (n < raster_min_n || n > raster_max_n) return b + 1;
    return first_black_in(raster_detail::row_of(r, static_cast<int>(n - raster_min_n)), r.origin, a, b);
}

// The words of row n, which must lie inside the raster.
inline const uint64_t* raster_row(const raster& r, int64_t n) {
    return raster_detail::row_of(r, static_cast<int>(n - raster_min_n));
}

// The raster of a character whose box lies beyond the fixed raster (taken
// only when the run asks for large characters): exactly the box's rows and
// columns, the box's left column in the most significant bit of each row's
// first word, the rows from the box's bottom row up, then one scratch row
// for the rows below the box, which nothing reads.  Rows above the box
// never occur: painting starts in its top row and only goes down.
//
// Its right edge, the first column no run may reach, is column 250 as in
// the fixed raster for a box that ends there or further left, and the
// column after the box for a box that ends right of column 250: a run
// whose last pixel would fall on the edge or beyond is refused.
//
// Its size is held to large_raster_max_pixels, counted in whole words of
// every row kept, the scratch row included, so that no box a file declares
// can take more memory than that: 2 MiB, where the largest character of
// cminch at 600 dpi takes 66 KiB.
inline constexpr int64_t large_raster_max_pixels = int64_t{1} << 24;

struct large_raster {
    std::vector<uint64_t> bits;  // rows * row_words, then the scratch row (or more)
    int64_t origin = 0;          // the box's left column
    int64_t bottom = 0;          // the lowest row kept
    int64_t rows = 0;            // rows bottom .. bottom + rows - 1 are kept
    int64_t row_words = 0;       // words of each row, the scratch row's too
    int64_t edge = raster_max_m;
};

// Makes r hold the box min_m .. max_m by min_n .. max_n, or returns false
// when it would take more than large_raster_max_pixels.  The rows keep what
// they held: the painter whitens every row of the box it begins or passes.
// A box without pixels (a minimum above its maximum) keeps no row: every
// row it paints is the scratch row.
inline bool hold_box(large_raster& r, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n) {
    const int64_t width = max_m - min_m + 1, height = max_n - min_n + 1;
    const bool empty = width <= 0 || height <= 0;
    const int64_t words = empty ? 1 : (width + 63) / 64;
    const int64_t rows = empty ? 0 : height;
    // Counted without overflow: rows and words are each below 2^33.
    if (words > large_raster_max_pixels / 64 / (rows + 1)) return false;
    r.origin = min_m;
    r.bottom = empty ? max_n + 1 : min_n;
    r.rows = rows;
    r.row_words = words;
    r.edge = max_m <= raster_max_m ? raster_max_m : max_m + 1;
    const auto size = static_cast<std::size_t>((rows + 1) * words);
    if (r.bits.size() < size) r.bits.resize(size);
    return true;
}

// The words of row n of a large raster, or its scratch row for a row not
// kept.
inline uint64_t* large_row(large_raster& r, int64_t n) {
    int64_t k = n >= r.bottom && n < r.bottom + r.rows ? n - r.bottom : r.rows;
    return r.bits.data() + k * r.row_words;
}
inline const uint64_t* large_row(const large_raster& r, int64_t n) {
    return r.bits.data() + (n - r.bottom) * r.row_words;
}
