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
    // The column in the most significant bit of a row's first word, -50 or
    // more: the 301 columns from -50 on always fit in the row's five words.
    // An origin right of column 250 keeps no column.
    int64_t origin = raster_min_m;
};

// Makes every pixel white and the origin column -50.  A character's box is
// cleared before it is painted; since nothing outside its box is ever read,
// clearing what earlier characters painted is the same as clearing the box.
void clear_raster(raster& r);

// Moves the origin to column m (-50 or more), for a raster that is all
// white: the columns from m on are kept, those left of it are not.
inline void set_origin(raster& r, int64_t m) { r.origin = m; }

namespace raster_detail {

inline constexpr uint64_t all_ones = ~uint64_t{0};

// top_ones[d]: the d most significant bits set, for d from 0 to 63 (a table
// rather than a shift: bench/README.md).
inline constexpr std::array<uint64_t, 64> top_ones = [] {
    std::array<uint64_t, 64> t{};
    for (int d = 1; d < 64; ++d) t[static_cast<std::size_t>(d)] = ~(all_ones >> d);
    return t;
}();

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
// The row is not marked: whoever paints through the pointer marks the rows
// it painted with mark_painted, so that clearing visits them.
inline uint64_t* row_to_paint(raster& r, int64_t n) {
    if (n < raster_min_n || n > raster_max_n) return nullptr;
    return raster_detail::row_of(r, static_cast<int>(n - raster_min_n));
}

// Marks rows lo .. hi (those of them inside the raster) as painted.
inline void mark_painted(raster& r, int64_t lo, int64_t hi) {
    lo = std::max<int64_t>(lo, raster_min_n) - raster_min_n;
    hi = std::min<int64_t>(hi, raster_max_n) - raster_min_n;
    // A mask a set of 64 rows at a time.
    for (int64_t set = 0; set < raster_row_sets; ++set) {
        int64_t a = std::max<int64_t>(lo, 64 * set), b = std::min<int64_t>(hi, 64 * set + 63);
        if (a > b) continue;
        uint64_t mask = (~uint64_t{0} >> (63 - (b - a))) << (a & 63);
        r.painted_rows[static_cast<std::size_t>(set)] |= mask;
    }
}

// The words of row n, marked as painted, or nullptr for a row outside the
// raster.
inline uint64_t* painted_row(raster& r, int64_t n) {
    mark_painted(r, n, n);
    return row_to_paint(r, n);
}

// Paints d pixels black from column index c (counted from the origin) on in
// a row's words, for a run that lies inside the raster and whose pixels are
// all white, as every run of the painter's is (a row's runs go left to
// right, one after the other); a run of 0 paints nothing.
inline void paint_in_row(uint64_t* words, int64_t c, int64_t d) {
    auto lo = static_cast<unsigned>(c);
    uint64_t* w = words + (lo >> 6);
    unsigned shift = lo & 63;
    if (d < 64) {
        // d ones at the top of a word, shifted into place: the most into the
        // run's first word, the rest (none when the run stays in that word)
        // into the next.  Two shifts for the rest, so that a shift of 0
        // leaves nothing.  The rest is added: the pixels are white, so that
        // sets them as an OR would (why not an OR: bench/README.md).
        uint64_t ones = raster_detail::top_ones[static_cast<std::size_t>(d)];
        w[0] |= ones >> shift;
        w[1] += (ones << 1) << (63 - shift);
        return;
    }
    auto hi = static_cast<unsigned>(lo + d - 1);
    uint64_t* w_last = words + (hi >> 6);
    *w |= ~uint64_t{0} >> shift;
    while (++w < w_last) *w = ~uint64_t{0};
    *w_last |= ~uint64_t{0} << (63 - (hi & 63));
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
