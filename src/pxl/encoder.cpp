#include "pxl/encoder.h"

#include <array>
#include <bit>
#include <cstring>

#include "pxl/layout.h"
#include "support/messages.h"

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

// Stores x at out, most significant byte first, or only its top 4 bytes.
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
// from the two it straddles.  The pieces that some row has black are
// collected in locals and ORed into `seen` at the end.
template <int P, bool Shifted>
unsigned char* pack_pieces(const uint64_t* from, int64_t rows, unsigned shift, uint64_t last_mask, bool last_is_whole,
                           unsigned char* out, row_pieces& seen) {
    uint64_t black[P] = {};
    // Four rows a turn: a row is a few instructions, and the loop's own
    // would otherwise be a third of them (bench/README.md).
#pragma GCC unroll 4
    for (; rows > 0; --rows, from -= raster_row_words) {
        for (int k = 0; k < P; ++k) {
            uint64_t x = from[k];
            if constexpr (Shifted) x = x << shift | (from[k + 1] >> 1) >> (63 - shift);
            if (k == P - 1) x &= last_mask;
            black[k] |= x;
            out = k < P - 1 || last_is_whole ? store_8_bytes(out, x) : store_4_bytes(out, x);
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
    bool last_is_whole = words % 2 == 0;
    // Row by row down the raster, the next row a row's words below.  The
    // raster's origin is the character's left column, unless that moved
    // right when the box narrowed: then the pieces straddle two words.
    const uint64_t* from = raster_row(r, g.max_n) + (c >> 6);
    int64_t rows = g.max_n - g.min_n + 1;
    switch (2 * pieces + (shift != 0)) {
        case 2:
            return pack_pieces<1, false>(from, rows, shift, last_mask, last_is_whole, out, seen);
        case 3:
            return pack_pieces<1, true>(from, rows, shift, last_mask, last_is_whole, out, seen);
        case 4:
            return pack_pieces<2, false>(from, rows, shift, last_mask, last_is_whole, out, seen);
        case 5:
            return pack_pieces<2, true>(from, rows, shift, last_mask, last_is_whole, out, seen);
        case 6:
            return pack_pieces<3, false>(from, rows, shift, last_mask, last_is_whole, out, seen);
        case 7:
            return pack_pieces<3, true>(from, rows, shift, last_mask, last_is_whole, out, seen);
        case 8:
            return pack_pieces<4, false>(from, rows, shift, last_mask, last_is_whole, out, seen);
        case 9:
            return pack_pieces<4, true>(from, rows, shift, last_mask, last_is_whole, out, seen);
        case 10:
            return pack_pieces<5, false>(from, rows, shift, last_mask, last_is_whole, out, seen);
        default:
            return pack_pieces<5, true>(from, rows, shift, last_mask, last_is_whole, out, seen);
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
    uint64_t seen = 0;
#pragma GCC unroll 4
    for (int64_t k = 0; k < rows; ++k) seen |= top[-k * raster_row_words];
    seen &= mask;
    const int first = std::countl_zero(seen), last = 63 - std::countr_zero(seen);
    const int64_t origin = g.min_m;
    g.min_m = origin + first;
    g.max_m = origin + last;
    // The columns left of the first black one are white in every row, and
    // those right of the last one too.
    if (last - first < 32) {
#pragma GCC unroll 4
        for (int64_t k = 0; k < rows; ++k) out = store_4_bytes(out, (top[-k * raster_row_words] & mask) << first);
    } else {
#pragma GCC unroll 4
        for (int64_t k = 0; k < rows; ++k) out = store_8_bytes(out, (top[-k * raster_row_words] & mask) << first);
    }
    return out;
}

}  // namespace

void encode_glyph(const glyph& ch, char_entry& e, pxl_writer& w, report& rep) {
    const raster& r = ch.glyph_raster;
    box g{ch.min_m, ch.max_m, ch.min_n, ch.max_n};

    // The rows are packed here and go to the file with one put.
    unsigned char bytes[max_raster_bytes];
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
