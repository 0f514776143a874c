// The glyph raster: the pixels of the character being converted, for rows
// -70 to 148 and columns -50 to 250, the largest character the converter
// takes.  Rows are numbered upward.
//
// A row is kept as bits, one a pixel, 1 for black, the leftmost column in
// the most significant bit of the row's first 64-bit word: the order of the
// PXL file's own rows, so that encoding a row is shifting words, and
// painting a run or finding a row's first black pixel takes a few word
// operations whatever the run's length.
//
// The painter only ever sets pixels black: within one character every pixel
// is painted at most once (rows only move down and columns only move right)
// and a character starts on a clean raster, so a white run changes nothing.
// The raster remembers which rows were painted, so that clearing it costs
// what the painting cost.
//
// Every operation takes coordinates of any size and touches only pixels
// inside the raster.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

inline constexpr int raster_min_m = -50;
inline constexpr int raster_max_m = 250;
inline constexpr int raster_min_n = -70;
inline constexpr int raster_max_n = 148;
inline constexpr int raster_columns = raster_max_m - raster_min_m + 1;  // 301
inline constexpr int raster_rows = raster_max_n - raster_min_n + 1;     // 219

// 301 columns in five words, and a sixth that is always 0, so that reading
// the 64 bits at any column may take the word after it.
inline constexpr int raster_row_words = 6;

inline constexpr int raster_row_sets = (raster_rows + 63) / 64;

struct raster {
    std::array<uint64_t, raster_rows * raster_row_words> bits{};
    // Bit (i % 64) of painted_rows[i / 64] is set once row i (counted from
    // row -70) has been painted: the rows that clearing must visit.
    std::array<uint64_t, raster_row_sets> painted_rows{};
};

// Makes every pixel white.  A character's box is cleared before it is
// painted; since nothing outside its box is ever read, clearing what earlier
// characters painted is the same as clearing the box.
void clear_raster(raster& r);

namespace raster_detail {

inline constexpr uint64_t all_ones = ~uint64_t{0};

inline uint64_t* row_of(raster& r, int row) { return r.bits.data() + row * raster_row_words; }
inline const uint64_t* row_of(const raster& r, int row) {
    return r.bits.data() + row * raster_row_words;
}

// Masks of the columns from c to the end of its word, and from the start of
// its word up to c.
inline uint64_t from_column(int c) { return all_ones >> (c & 63); }
inline uint64_t up_to_column(int c) { return all_ones << (63 - (c & 63)); }

// Columns a .. b of row n clipped to the raster, as a row index and column
// indices from 0; empty (lo > hi) when nothing of it lies inside.
struct span {
    int row, lo, hi;
};
inline span clip(int64_t n, int64_t a, int64_t b) {
    int64_t lo = std::max<int64_t>(a - raster_min_m, 0);
    int64_t hi = std::min<int64_t>(b - raster_min_m, raster_columns - 1);
    if (n < raster_min_n || n > raster_max_n || lo > hi) return {0, 1, 0};
    return {static_cast<int>(n - raster_min_n), static_cast<int>(lo), static_cast<int>(hi)};
}

}  // namespace raster_detail

// Paints the pixels (m, n) .. (m + d - 1, n) black, dropping those that lie
// outside the raster.
inline void paint_black(raster& r, int64_t n, int64_t m, int64_t d) {
    using namespace raster_detail;
    if (d <= 0) return;
    span s = clip(n, m, m + d - 1);
    if (s.lo > s.hi) return;
    uint64_t* words = row_of(r, s.row);
    int last = s.hi >> 6;
    uint64_t mask = from_column(s.lo);
    for (int w = s.lo >> 6; w < last; ++w) {
        words[w] |= mask;
        mask = all_ones;
    }
    words[last] |= mask & up_to_column(s.hi);
    r.painted_rows[static_cast<unsigned>(s.row) >> 6] |= uint64_t{1} << (s.row & 63);
}

// The words of row n, marked as painted (so that clearing visits it), or
// nullptr for a row outside the raster.
inline uint64_t* painted_row(raster& r, int64_t n) {
    if (n < raster_min_n || n > raster_max_n) return nullptr;
    auto row = static_cast<unsigned>(n - raster_min_n);
    r.painted_rows[row >> 6] |= uint64_t{1} << (row & 63);
    return raster_detail::row_of(r, static_cast<int>(row));
}

// Paints d pixels black from column m on in a row's words, for a run of 1
// to 63 pixels that lies inside the raster: it spans at most two words.
inline void paint_short_run(uint64_t* words, int64_t m, unsigned d) {
    auto lo = static_cast<unsigned>(m - raster_min_m);
    unsigned hi = lo + d - 1;
    uint64_t first = ~uint64_t{0} >> (lo & 63);
    uint64_t last = ~uint64_t{0} << (63 - (hi & 63));
    if (lo >> 6 == hi >> 6) {
        words[lo >> 6] |= first & last;
    } else {
        words[lo >> 6] |= first;
        words[hi >> 6] |= last;
    }
}

// A row of pixels as the raster keeps it.
using pixel_row = std::array<uint64_t, raster_row_words>;

// The union of rows lo .. hi in columns a .. b (all inside the raster):
// black wherever any of them is; the words wholly outside a .. b are left 0.
inline pixel_row rows_union(const raster& r, int64_t lo, int64_t hi, int64_t a, int64_t b) {
    pixel_row u{};
    auto first = static_cast<unsigned>(a - raster_min_m) >> 6;
    auto last = static_cast<unsigned>(b - raster_min_m) >> 6;
    for (int64_t n = lo; n <= hi; ++n) {
        const uint64_t* row = raster_detail::row_of(r, static_cast<int>(n - raster_min_n));
        for (unsigned w = first; w <= last; ++w) u[w] |= row[w];
    }
    return u;
}

// The leftmost (rightmost) black column of a row within columns a .. b, or
// b + 1 (a - 1) when there is none.
inline int64_t first_black_in(const uint64_t* words, int64_t a, int64_t b) {
    using namespace raster_detail;
    span s = clip(raster_min_n, a, b);
    int first = s.lo >> 6, last = s.hi >> 6;
    for (int w = first; w <= last; ++w) {
        uint64_t x = words[w];
        if (w == first) x &= from_column(s.lo);
        if (w == last) x &= up_to_column(s.hi);
        if (x) return w * 64 + std::countl_zero(x) + raster_min_m;
    }
    return b + 1;
}

inline int64_t last_black_in(const uint64_t* words, int64_t a, int64_t b) {
    using namespace raster_detail;
    span s = clip(raster_min_n, a, b);
    int first = s.lo >> 6, last = s.hi >> 6;
    for (int w = last; w >= first; --w) {
        uint64_t x = words[w];
        if (w == first) x &= from_column(s.lo);
        if (w == last) x &= up_to_column(s.hi);
        if (x) return w * 64 + 63 - std::countr_zero(x) + raster_min_m;
    }
    return a - 1;
}

// The same for row n of the raster.
inline int64_t first_black(const raster& r, int64_t n, int64_t a, int64_t b) {
    if (n < raster_min_n || n > raster_max_n) return b + 1;
    return first_black_in(raster_detail::row_of(r, static_cast<int>(n - raster_min_n)), a, b);
}

// The 32 pixels of row n from column m on, the pixel at m in the most
// significant bit.  Row n and column m must lie inside the raster.
inline uint32_t row_bits(const raster& r, int64_t n, int64_t m) {
    const uint64_t* row = raster_detail::row_of(r, static_cast<int>(n - raster_min_n));
    auto c = static_cast<unsigned>(m - raster_min_m);
    unsigned shift = c & 63;
    uint64_t x = row[c >> 6] << shift;
    if (shift != 0) x |= row[(c >> 6) + 1] >> (64 - shift);
    return static_cast<uint32_t>(x >> 32);
}
