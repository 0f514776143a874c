// The painter's rows: a row of the glyph raster painted by its colour
// changes, left to right, over whatever it held before.  Each change flips
// every pixel from its column to the row's end, so that a black run is two
// flips (at its first column and at the column after it) and costs what a
// white run does.  A row is painted once it has had an even number of
// flips and has been ended.
//
// A row of the fixed raster is painted apart from it (row_flips), in as few
// of its words as hold its box's columns: its first word alone, or two,
// four or all six (the sixth stays 0) taken two at a time; and stored whole
// when it ends.  Only those words are painted.  Holding every word of the
// row lets a flip change them all at once, with no colour to carry from one
// word to the next.  A flip takes its mask from a table by the flip's
// column index, rather than shifting by it (bench/README.md).
//
// Columns are indices from the raster's origin; every step takes a column
// inside the words painted, at or right of every earlier flip of the row.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace row_flips_detail {

inline constexpr uint64_t all_ones = ~uint64_t{0};

// flips[c]: the bits of the first word from column index c to its end, for
// c from 0 to 319: none from column index 64 on.
inline constexpr std::array<uint64_t, 320> flips = [] {
    std::array<uint64_t, 320> t{};
    for (std::size_t c = 0; c < 64; ++c) t[c] = all_ones >> c;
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

}  // namespace row_flips_detail

typedef uint64_t row_pair __attribute__((vector_size(16), may_alias));

struct row_flips {
    // Left unset until a row begins: each form's begin sets what that form
    // uses, so that a character starts without clearing words it never
    // paints (bench/README.md).
    row_flips() {}
    uint64_t* words;               // the row's words
    uint64_t held;                 // its first word as painted so far, painted alone
    row_pair pair0, pair1, pair2;  // or its words two by two
};

inline void begin_first_word_row(row_flips& r, uint64_t* words) {
    r.words = words;
    r.held = 0;
}
// c from 0 to 319: a flip right of the first word changes nothing.
inline void flip_in_first_word(row_flips& r, uint64_t c) { r.held ^= row_flips_detail::flips[c]; }
inline void end_first_word_row(row_flips& r) { r.words[0] = r.held; }

// A row of Words words, 2, 4 or 6, in pairs.
template <int Words>
inline void begin_paired_row(row_flips& r, uint64_t* words) {
    r.words = words;
    r.pair0 = row_pair{0, 0};
    if constexpr (Words > 2) r.pair1 = row_pair{0, 0};
    if constexpr (Words > 4) r.pair2 = row_pair{0, 0};
}
// c from 0 to 64 * Words - 1 (and below 320 for the whole row).
template <int Words>
inline void flip_in_paired_row(row_flips& r, uint64_t c) {
    // Six words are the raster's whole row, whose five from column 0 are
    // flipped and whose sixth stays 0.
    constexpr std::size_t flipped = Words > 4 ? 5 : Words;
    const auto* t = reinterpret_cast<const row_pair*>(row_flips_detail::row_flips_from<flipped>[c].w);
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

// A row of a large raster painted in its own words: each flip changes its
// word from column c to the word's end, and ending the row carries the
// colour across its `words` words.
inline void flip_in_large_row(uint64_t* row, uint64_t c) { row[c >> 6] ^= row_flips_detail::all_ones >> (c & 63); }
inline void end_large_row(uint64_t* row, int64_t words) {
    for (int64_t k = 1; k < words; ++k) row[k] ^= 0 - (row[k - 1] & 1);
}
