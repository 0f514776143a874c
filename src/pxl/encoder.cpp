#include "pxl/encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "pxl/layout.h"
#include "support/messages.h"

// The encoder is built twice where the toolchain can choose between builds
// when the program starts (src/CMakeLists.txt): for any x86-64 processor,
// and for those of the x86-64-v3 level, which take the second.  Both give
// the same bytes; bench/README.md has what the second saves.  Everything
// the encoder calls in this file is built into each.
#if QUILLMARK_CPU_VARIANTS
#define QUILLMARK_ENCODER_BUILDS [[gnu::target_clones("arch=x86-64-v3", "default"), gnu::flatten]]
#else
#define QUILLMARK_ENCODER_BUILDS
#endif

// Two ways to one result: a box whose columns all lie in the first word of
// its rows, the box of most characters, is narrowed and packed from those
// words alone (pack_first_words); any other goes through the general
// narrowing and packing of pieces of 64 columns (narrow_and_pack).  Both
// give the same box and the same bytes for any box they both take
// (bench/README.md has what the first saves).

namespace {

// The box as it narrows to the black pixels.
struct box {
    int64_t min_m, max_m, min_n, max_n;
};

bool row_has_black(const raster& r, int64_t n, int64_t a, int64_t b) { return first_black(r, n, a, b) <= b; }

// The largest raster a character can have: every row and column of the
// glyph raster.
constexpr int64_t max_row_bytes = 4 * pxl::row_words(raster_columns);
constexpr int64_t max_raster_bytes = max_row_bytes * raster_rows;

// Stores x at out, most significant byte first, or only its top half, and
// returns the end.  In the fixed raster's rows every store is 8 bytes: a
// row whose last word is half of a piece stores the whole piece and goes on
// 4 bytes later, so the next row (or nothing, past the raster's end)
// overwrites the other half.
inline unsigned char* store_8_bytes(unsigned char* out, uint64_t x) {
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    std::memcpy(out, &x, 8);
    return out + 8;
}
inline unsigned char* store_4_bytes(unsigned char* out, uint64_t x) {
    auto top = static_cast<uint32_t>(x >> 32);
    if constexpr (std::endian::native == std::endian::little) top = __builtin_bswap32(top);
    std::memcpy(out, &top, 4);
    return out + 4;
}

// The pieces of 64 columns a row of the box is packed in, at most 5.
using row_pieces = std::array<uint64_t, raster_row_words - 1>;

// The rows of pack_rows, for rows of P pieces, each taken from one raster
// word when the pieces start at a word's first column (Shifted false) or
// from the two it straddles; a row is `row_bytes` long.  The pieces that
// some row has black are collected in locals and ORed into `seen` at the
// end.
template <int P, bool Shifted>
unsigned char* pack_pieces(const uint64_t* from, int64_t rows, unsigned shift, uint64_t last_mask, int64_t row_bytes,
                           unsigned char* out, row_pieces& seen) {
    uint64_t black[P] = {};
    // Four rows a turn: a row is little work, and the loop's own would
    // otherwise be a large part of it (bench/README.md).
#pragma GCC unroll 4
    for (; rows > 0; --rows, from -= raster_row_words, out += row_bytes) {
        for (int k = 0; k < P; ++k) {
            uint64_t x = from[k];
            if constexpr (Shifted) x = x << shift | (from[k + 1] >> 1) >> (63 - shift);
            if (k == P - 1) x &= last_mask;
            black[k] |= x;
            store_8_bytes(out + 8 * k, x);
        }
    }
    for (int k = 0; k < P; ++k) seen[static_cast<std::size_t>(k)] |= black[k];
    return out;
}

// Packs columns min_m .. max_m of rows max_n down to min_n into rows of
// whole 32-bit words at out, the leftmost pixel in the most significant
// bit and the bits right of max_m 0 (pixels may have been painted outside
// the box).  64 columns at a time, each from the raster words it straddles
// (every row has a word after the last one read).  Returns the end of the
// bytes written, and ORs every row's pieces into `seen`: the columns that
// are black in some row.
unsigned char* pack_rows(const raster& r, const box& g, unsigned char* out, row_pieces& seen) {
    int64_t words = pxl::row_words(g.max_m - g.min_m + 1);
    auto c = static_cast<unsigned>(g.min_m - r.origin);
    unsigned shift = c & 63;
    int pieces = static_cast<int>((words + 1) / 2);  // 1 to 5
    // The last piece keeps only the columns up to max_m.
    int64_t last_columns = g.max_m - g.min_m + 1 - 64 * (pieces - 1);
    uint64_t last_mask = ~uint64_t{0} << (64 - last_columns);
    int64_t row_bytes = 4 * words;
    // Row by row down the raster, the next row a row's words below.  The
    // raster's origin is the character's left column, unless that moved
    // right when the box narrowed: then the pieces straddle two words.
    const uint64_t* from = raster_row(r, g.max_n) + (c >> 6);
    int64_t rows = g.max_n - g.min_n + 1;
    switch (2 * pieces + (shift != 0)) {
        case 2:
            return pack_pieces<1, false>(from, rows, shift, last_mask, row_bytes, out, seen);
        case 3:
            return pack_pieces<1, true>(from, rows, shift, last_mask, row_bytes, out, seen);
        case 4:
            return pack_pieces<2, false>(from, rows, shift, last_mask, row_bytes, out, seen);
        case 5:
            return pack_pieces<2, true>(from, rows, shift, last_mask, row_bytes, out, seen);
        case 6:
            return pack_pieces<3, false>(from, rows, shift, last_mask, row_bytes, out, seen);
        case 7:
            return pack_pieces<3, true>(from, rows, shift, last_mask, row_bytes, out, seen);
        case 8:
            return pack_pieces<4, false>(from, rows, shift, last_mask, row_bytes, out, seen);
        case 9:
            return pack_pieces<4, true>(from, rows, shift, last_mask, row_bytes, out, seen);
        case 10:
            return pack_pieces<5, false>(from, rows, shift, last_mask, row_bytes, out, seen);
        default:
            return pack_pieces<5, true>(from, rows, shift, last_mask, row_bytes, out, seen);
    }
}

// The first and the last column black in some row, from the pieces that
// pack_rows saw in the columns from `left` on; at least one bit is set.
int64_t first_black_seen(const row_pieces& seen, int64_t left) {
    std::size_t k = 0;
    while (seen[k] == 0) ++k;
    return left + 64 * static_cast<int64_t>(k) + std::countl_zero(seen[k]);
}

int64_t last_black_seen(const row_pieces& seen, int64_t left) {
    std::size_t k = seen.size() - 1;
    while (seen[k] == 0) --k;
    return left + 64 * static_cast<int64_t>(k) + 63 - std::countr_zero(seen[k]);
}

// Narrows the box and packs its rows at out; returns the end of the bytes
// written.  The rows narrow from the bottom, then from the top.  The
// columns are found while the rows are packed in the box's columns: the
// rows need packing again only when the left column moves or the rows lose
// a word (METAFONT's boxes reach one column beyond the last black one, and
// those columns are white in every row, so dropping them changes no byte
// otherwise).
unsigned char* narrow_and_pack(const raster& r, box& g, unsigned char* out) {
    unsigned char* end = out;
    while (g.min_n <= g.max_n && !row_has_black(r, g.min_n, g.min_m, g.max_m)) ++g.min_n;
    if (g.min_n > g.max_n) {
        g.min_m = g.max_m + 1;  // all white: a width of 0
    } else {
        while (g.max_n > g.min_n && !row_has_black(r, g.max_n, g.min_m, g.max_m)) --g.max_n;
        row_pieces seen{};
        end = pack_rows(r, g, out, seen);
        int64_t first = first_black_seen(seen, g.min_m), last = last_black_seen(seen, g.min_m);
        bool same_words = pxl::row_words(last - first + 1) == pxl::row_words(g.max_m - g.min_m + 1);
        bool repack = first != g.min_m || !same_words;
        g.min_m = first;
        g.max_m = last;
        if (repack) end = pack_rows(r, g, out, seen);
    }
    return end;
}

// Whether the box's columns all lie in the first word of its rows: at most
// 64 from the raster's origin, its rows inside the raster.
bool in_first_words(const raster& r, const box& g) {
    return g.min_m == r.origin && g.min_m <= g.max_m && g.max_m - g.min_m < 64 && g.min_n >= raster_min_n &&
           g.max_n <= raster_max_n;
}

// The rows of pack_first_words, from the top one down: each row's first
// word within `mask`, moved left by `first` columns, in rows of RowBytes.
// ORs the rows into `seen`.
template <int RowBytes>
unsigned char* pack_first_word_rows(const uint64_t* top, int64_t rows, uint64_t mask, int first, unsigned char* out,
                                    uint64_t& seen) {
    const uint64_t* const bottom = top - rows * raster_row_words;
    uint64_t black = 0;
#pragma GCC unroll 4
    for (const uint64_t* from = top; from != bottom; from -= raster_row_words, out += RowBytes) {
        const uint64_t x = *from & mask;
        black |= x;
        store_8_bytes(out, x << first);
    }
    seen |= black;
    return out;
}

// Narrows and packs a box whose columns all lie in the first word of its
// rows, as narrow_and_pack would, from those words alone.  Returns the end
// of the bytes written.
unsigned char* pack_first_words(const raster& r, box& g, unsigned char* out) {
    const uint64_t mask = ~uint64_t{0} << (64 - (g.max_m - g.min_m + 1));
    auto row = [&](int64_t n) { return raster_row(r, n)[0] & mask; };
    while (g.min_n <= g.max_n && row(g.min_n) == 0) ++g.min_n;
    if (g.min_n > g.max_n) {
        g.min_m = g.max_m + 1;  // all white: a width of 0
        return out;
    }
    while (g.max_n > g.min_n && row(g.max_n) == 0) --g.max_n;
    const uint64_t* top = raster_row(r, g.max_n);
    const int64_t rows = g.max_n - g.min_n + 1;
    // The rows are packed as they are read, in the size they take when the
    // box narrows as METAFONT's boxes do: by at most the one column beyond
    // the last black one, and none on the left.  A box that narrows
    // otherwise is packed again, from its first black column, in the size
    // it then takes: the columns left of the first black one are white in
    // every row, and those right of the last one too.
    const bool narrow = g.max_m - g.min_m < 33;
    uint64_t seen = 0;
    unsigned char* end = narrow ? pack_first_word_rows<4>(top, rows, mask, 0, out, seen)
                                : pack_first_word_rows<8>(top, rows, mask, 0, out, seen);
    const int first = std::countl_zero(seen), last = 63 - std::countr_zero(seen);
    const int64_t origin = g.min_m;
    g.min_m = origin + first;
    g.max_m = origin + last;
    if (first != 0 || (last - first < 32) != narrow) {
        end = last - first < 32 ? pack_first_word_rows<4>(top, rows, mask, first, out, seen)
                                : pack_first_word_rows<8>(top, rows, mask, first, out, seen);
    }
    return end;
}

// A large raster's rows are whole words from the box's left column, so a
// row's black pixels are its words, the last one masked to the box's
// columns (a black run reaching the box's right column leaves the rest of
// its word black).  The box narrows as the fixed raster's boxes do: the
// rows from the bottom, then from the top; the columns are found while the
// rows are packed in the box's columns, into memory, and the rows are
// packed again only when the left column moves or the rows lose a word
// (METAFONT's boxes reach one column beyond the last black one).  The
// directory's fields are checked before the file gets a byte.

bool large_row_has_black(const uint64_t* row, int64_t words, uint64_t last_mask) {
    for (int64_t k = 0; k + 1 < words; ++k) {
        if (row[k] != 0) return true;
    }
    return (row[words - 1] & last_mask) != 0;
}

// Packs columns min_m .. max_m of rows max_n down to min_n at out, and ORs
// every piece packed into `seen`, whose size is the pieces of a row.
// Returns the end of the bytes stored.
unsigned char* pack_large_rows(const large_raster& r, const box& g, unsigned char* out, std::vector<uint64_t>& seen) {
    const int64_t width = g.max_m - g.min_m + 1;
    const int64_t pieces = (width + 63) / 64;
    const auto left = static_cast<uint64_t>(g.min_m - r.origin);
    const auto first_word = static_cast<int64_t>(left >> 6);
    const unsigned shift = left & 63;
    // A piece that straddles two words takes the second only where the row
    // has one.
    const int64_t words_left = r.row_words - first_word;
    const int64_t last_columns = width - 64 * (pieces - 1);
    const uint64_t last_mask = ~uint64_t{0} << (64 - last_columns);
    const bool last_is_half = last_columns <= 32;
    seen.assign(static_cast<std::size_t>(pieces), 0);
    uint64_t* const black = seen.data();
    if (shift == 0) {
        // The pieces are the row's words: the box's left column begins a
        // word, as it does where the left column is black.
        for (int64_t n = g.max_n; n >= g.min_n; --n) {
            const uint64_t* row = large_row(r, n) + first_word;
            for (int64_t k = 0; k < pieces - 1; ++k) {
                black[k] |= row[k];
                out = store_8_bytes(out, row[k]);
            }
            uint64_t x = row[pieces - 1] & last_mask;
            black[pieces - 1] |= x;
            out = last_is_half ? store_4_bytes(out, x) : store_8_bytes(out, x);
        }
        return out;
    }
    for (int64_t n = g.max_n; n >= g.min_n; --n) {
        const uint64_t* row = large_row(r, n) + first_word;
        for (int64_t k = 0; k < pieces; ++k) {
            uint64_t x = row[k];
            x = x << shift | (k + 1 < words_left ? row[k + 1] >> (64 - shift) : 0);
            if (k == pieces - 1) x &= last_mask;
            black[k] |= x;
            out = k == pieces - 1 && last_is_half ? store_4_bytes(out, x) : store_8_bytes(out, x);
        }
    }
    return out;
}

// Narrows the box of a large character and appends its rows to the PXL
// file.  A box that keeps no row is all white.  Width and height are 16
// bits in the directory, without sign, the offsets 16 bits with one: the
// fixed raster's characters always fit, a large one that does not is
// refused rather than stored wrapped.
[[gnu::noinline]] void encode_large(const glyph& ch, char_entry& e, pxl_writer& w, report& rep) {
    const large_raster& r = ch.large;
    box g{ch.min_m, ch.max_m, ch.min_n, ch.max_n};
    bool black = false;
    if (r.rows > 0) {
        const int64_t width = g.max_m - g.min_m + 1;
        const uint64_t last_mask = ~uint64_t{0} << ((64 - width % 64) % 64);
        auto has_black = [&](int64_t n) { return large_row_has_black(large_row(r, n), r.row_words, last_mask); };
        while (g.min_n <= g.max_n && !has_black(g.min_n)) ++g.min_n;
        black = g.min_n <= g.max_n;
        while (black && g.max_n > g.min_n && !has_black(g.max_n)) --g.max_n;
    }
    std::unique_ptr<unsigned char[]> bytes;
    unsigned char* end = nullptr;
    if (black) {
        // At most the raster's own size, and not cleared: every byte put is
        // stored first.
        const int64_t all_bytes = 4 * pxl::row_words(g.max_m - g.min_m + 1) * (g.max_n - g.min_n + 1);
        bytes = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(all_bytes));
        std::vector<uint64_t> seen;
        end = pack_large_rows(r, g, bytes.get(), seen);
        std::size_t f = 0, l = seen.size() - 1;
        while (seen[f] == 0) ++f;
        while (seen[l] == 0) --l;
        const int64_t first = g.min_m + 64 * static_cast<int64_t>(f) + std::countl_zero(seen[f]);
        const int64_t last = g.min_m + 64 * static_cast<int64_t>(l) + 63 - std::countr_zero(seen[l]);
        const bool repack =
            first != g.min_m || pxl::row_words(last - first + 1) != pxl::row_words(g.max_m - g.min_m + 1);
        g.min_m = first;
        g.max_m = last;
        if (repack) end = pack_large_rows(r, g, bytes.get(), seen);
    } else {
        if (g.min_n <= g.max_n) g.min_n = g.max_n + 1;
        g.min_m = g.max_m + 1;  // all white: a width of 0
    }
    e.pixel_width = g.max_m - g.min_m + 1;
    e.pixel_height = g.max_n - g.min_n + 1;
    e.x_offset = -g.min_m;
    e.y_offset = g.max_n;
    if (e.pixel_width > 65535 || e.pixel_height < 0 || e.pixel_height > 65535) {
        fatal(rep, msg::pxl_size_field, static_cast<long>(e.pixel_width), static_cast<long>(e.pixel_height));
    }
    if (e.x_offset < -32768 || e.x_offset > 32767 || e.y_offset < -32768 || e.y_offset > 32767) {
        fatal(rep, msg::pxl_offset_field, static_cast<long>(e.x_offset), static_cast<long>(e.y_offset));
    }
    if (e.raster_ptr != 0) gf_warning_text(rep, msg::duplicate_glyph);
    check_pxl_output(w, rep);
    e.raster_ptr = w.pxl_bytes_out / 4;
    bool misaligned = w.pxl_bytes_out % 4 != 0;
    if (black) put_pxl_bytes(w, bytes.get(), end - bytes.get());
    if (misaligned) {
        for (int64_t n = g.max_n; n >= g.min_n; --n) gf_warning(rep, msg::mod4_error);
    }
}

}  // namespace

QUILLMARK_ENCODER_BUILDS void encode_glyph(const glyph& ch, char_entry& e, pxl_writer& w, report& rep) {
    if (ch.is_large) {
        encode_large(ch, e, w, rep);
        return;
    }
    const raster& r = ch.glyph_raster;
    box g{ch.min_m, ch.max_m, ch.min_n, ch.max_n};

    // The rows are packed here and go to the file with one put; the last
    // row's store may reach 4 bytes beyond them.
    unsigned char bytes[max_raster_bytes + 4];
    unsigned char* end = in_first_words(r, g) ? pack_first_words(r, g, bytes) : narrow_and_pack(r, g, bytes);

    e.pixel_width = g.max_m - g.min_m + 1;
    e.pixel_height = g.max_n - g.min_n + 1;
    e.x_offset = -g.min_m;
    e.y_offset = g.max_n;
    if (e.raster_ptr != 0) gf_warning_text(rep, msg::duplicate_glyph);
    check_pxl_output(w, rep);
    e.raster_ptr = w.pxl_bytes_out / 4;

    // Every row is whole words, so the count stays a multiple of 4 row after
    // row if it was one before.
    bool misaligned = w.pxl_bytes_out % 4 != 0;
    put_pxl_bytes(w, bytes, end - bytes);
    if (misaligned) {
        for (int64_t n = g.max_n; n >= g.min_n; --n) gf_warning(rep, msg::mod4_error);
    }
}
