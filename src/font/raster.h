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
// Every operation but the row painting, which takes a row's words and
// column indices inside it, takes coordinates of any size and touches only
// pixels inside the raster.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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

// flips[c]: the bits from column index c to the end of its word, for c
// from 0 to 319 (a load where a shift needs its count in one register).
inline constexpr std::array<uint64_t, 320> flips = [] {
    std::array<uint64_t, 320> t{};
    for (std::size_t c = 0; c < t.size(); ++c) t[c] = all_ones >> (c & 63);
    return t;
}();

// row_flips_from<Words>[c]: the bits of a row of `Words` words from column
// index c to the row's end, c from 0 to 64 * Words - 1, as the two-word
// pieces the row is held in; each entry is padded to a whole number of
// pairs (its last words 0).
template <std::size_t Words>
struct alignas(16) row_from_column {
    uint64_t w[(Words + 1) / 2 * 2];
};
template <std::size_t Words>
inline constexpr std::array<row_from_column<Words>, 64 * Words> row_flips_from = [] {
    std::array<row_from_column<Words>, 64 * Words> t{};
    for (std::size_t c = 0; c < t.size(); ++c) {
        for (std::size_t k = 0; k < Words; ++k) {
            t[c].w[k] = k < c / 64 ? 0 : k == c / 64 ? all_ones >> (c & 63) : all_ones;
        }
    }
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
inline uint64_t* row_to_paint(raster& r, int64_t n) {
    if (n < raster_min_n || n > raster_max_n) return nullptr;
    return raster_detail::row_of(r, static_cast<int>(n - raster_min_n));
}

// Rows painted by their colour changes, left to right, over whatever they
// held before.  Each change flips every pixel from its column to the row's
// end, so that a black run is two flips (at its first column and at the
// column after it) and costs what a white run does.  A row is painted once
// it has had an even number of flips and has been ended.
//
// A row is painted apart from the raster (row_flips), in as few of its
// words as hold its box's columns: its first word alone, or two, four or
// all six (the sixth stays 0) taken two at a time; and stored whole when it
// ends.  Only those words are painted.  Holding every word of the row lets
// a flip change them all at once, with no colour to carry from one word to
// the next.
typedef uint64_t row_pair __attribute__((vector_size(16), may_alias));

struct row_flips {
    uint64_t* words;               // the row's words
    uint64_t held;                 // its first word as painted so far, painted alone
    row_pair pair0, pair1, pair2;  // or its words two by two
};

inline void begin_first_word_row(row_flips& r, uint64_t* words) {
    r.words = words;
    r.held = 0;
}
// c from 0 to 63, at or right of every earlier flip of the row.
inline void flip_in_first_word(row_flips& r, uint64_t c) { r.held ^= raster_detail::flips[c]; }
inline void end_first_word_row(row_flips& r) { r.words[0] = r.held; }

// A row of Words words, 2, 4 or 6, in pairs.
template <int Words>
inline void begin_paired_row(row_flips& r, uint64_t* words) {
    r.words = words;
    r.pair0 = row_pair{0, 0};
    if constexpr (Words > 2) r.pair1 = row_pair{0, 0};
    if constexpr (Words > 4) r.pair2 = row_pair{0, 0};
}
// c from 0 to 64 * Words - 1 (and below 320 for the whole row), at or
// right of every earlier flip of the row.
template <int Words>
inline void flip_in_paired_row(row_flips& r, uint64_t c) {
    // Six words are the raster's whole row, whose five from column 0 are
    // flipped and whose sixth stays 0.
    constexpr std::size_t flipped = Words > 4 ? 5 : Words;
    const auto* t = reinterpret_cast<const row_pair*>(raster_detail::row_flips_from<flipped>[c].w);
    r.pair0 ^= t[0];
    if constexpr (Words > 2) r.pair1 ^= t[1];
    if constexpr (Words > 4) r.pair2 ^= t[2];
}
template <int Words>
inline void end_paired_row(row_flips& r) {
    std::memcpy(r.words, &r.pair0, 16);
    if constexpr (Words > 2) std::memcpy(r.words + 2, &r.pair1, 16);
    if constexpr (Words > 4) std::memcpy(r.words + 4, &r.pair2, 16);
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

// A row of a large raster painted by its colour changes, as the fixed
// raster's rows are: each flip changes its word from column c to the word's
// end, and ending the row carries the colour across its `words` words.
inline void flip_in_large_row(uint64_t* row, uint64_t c) { row[c >> 6] ^= raster_detail::all_ones >> (c & 63); }
inline void end_large_row(uint64_t* row, int64_t words) {
    for (int64_t k = 1; k < words; ++k) row[k] ^= 0 - (row[k - 1] & 1);
}
