/*
 * Decodes a PXL file into a pxl_font and records what breaks its layout. read_pxl works from the
 * outside in: check_frame ties the file length to the trailer, decode_directory uses the directory
 * pointer it accepted, and check_raster then tests the characters present. The three share a
 * checker, whose unreadable flag lets a failed read end the whole check. Afterwards read_row
 * fetches single raster rows, relying on the bounds that check_raster established.
 */
#include "pxlshow/pxl_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "pxl/layout.h"
#include "support/font_signature.h"

namespace pxlshow {
namespace {

// The smallest file: the identification word, no raster words, the
// directory and the trailer, with dir_ptr = 1.
constexpr int64_t min_file_bytes = pxl::file_bytes(1);

// Words are stored high byte first. Each byte is widened before the shift so that a top byte of
// 128 or more does not land in the sign bit of an int: FF FF FF FB gives 0xFFFFFFFB, which
// as_signed turns into -5.
uint32_t word_at(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Two's complement reinterpretations; well defined in C++20.
int32_t as_signed(uint32_t w) { return static_cast<int32_t>(w); }
int16_t as_signed16(uint32_t half) { return static_cast<int16_t>(static_cast<uint16_t>(half)); }

__attribute__((format(printf, 3, 4))) void problem(pxl_font& f, int64_t offset, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // A message longer than 255 characters is cut short but still terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    f.problems.push_back(pxl_problem{offset, text});
}

// The check's reads.  A read that fails is reported where it failed, and
// nothing after it is looked at: the rest of the file would fail alike.
struct checker {
    pxl_input& in;
    pxl_font& f;
    bool unreadable = false;

    bool words(int64_t address, size_t count, uint32_t* to) {
        if (unreadable) return false;
        unsigned char bytes[pxl::dir_entry_bytes * pxl::dir_entries];
        if (count * 4 > sizeof bytes || !in.read(4 * address, count * 4, bytes)) {
            problem(f, 4 * address, "the file cannot be read here: %s", in.error().c_str());
            unreadable = true;
            return false;
        }
        for (size_t i = 0; i < count; ++i) to[i] = word_at(bytes + 4 * i);
        return true;
    }
};

void check_frame(checker& k) {
    pxl_font& f = k.f;
    const int64_t size = f.file_bytes;
    // A font or a document of another format is named for what it is.
    unsigned char head[24];
    const int64_t got = std::min<int64_t>(size, sizeof head);
    // Read directly rather than through words, since the length need not be a multiple of 4. A
    // failure here is not recorded; it just skips the recognition and lets the checks below run.
    if (got >= 2 && k.in.read(0, static_cast<size_t>(got), head)) {
        const file_kind kind = kind_of_file(head, static_cast<std::size_t>(got), size);
        if (kind != file_kind::pxl) f.other_format = kind_name(kind);
        // Returning here leaves frame_ok false and the problem list empty, so sound() is false and
        // other_format alone tells why.
        if (f.other_format != nullptr) return;
    }
    if (size % 4 != 0) {
        problem(f, size - size % 4, "the file is %lld bytes long, not a whole number of 4-byte words",
                static_cast<long long>(size));
        return;
    }
    if (size < min_file_bytes) {
        problem(f, size, "the file ends after %lld bytes; even a font without characters takes %lld",
                static_cast<long long>(size), static_cast<long long>(min_file_bytes));
        return;
    }
    // Counted in words from here on: an empty font of 2072 bytes has 518, with its trailer at word
    // 513. The minimum length tested above keeps the trailer's address from going negative.
    const int64_t n = size / 4;
    const int64_t trailer = n - pxl::trailer_words;
    uint32_t first = 0;
    uint32_t t[pxl::trailer_words] = {};
    if (!k.words(0, 1, &first) || !k.words(trailer, pxl::trailer_words, t)) return;

    if (first != static_cast<uint32_t>(pxl::id)) {
        problem(f, 0, "the identification word is %ld, not %ld", static_cast<long>(as_signed(first)),
                static_cast<long>(pxl::id));
    }
    const int32_t dir_ptr = as_signed(t[pxl::trailer_dir_ptr]);
    const int64_t dir_ptr_at = 4 * (trailer + pxl::trailer_dir_ptr);
    if (dir_ptr < 1) {
        problem(f, dir_ptr_at, "the directory pointer is %ld; the directory cannot start before word 1",
                static_cast<long>(dir_ptr));
    } else if (pxl::file_bytes(dir_ptr) != size) {
        problem(f, dir_ptr_at, "the directory pointer %ld makes a file of %lld bytes, but this one has %lld",
                static_cast<long>(dir_ptr), static_cast<long long>(pxl::file_bytes(dir_ptr)),
                static_cast<long long>(size));
    }
    const uint32_t last = t[pxl::trailer_id];
    if (last != static_cast<uint32_t>(pxl::id)) {
        problem(f, 4 * (n - 1), "the closing identification word is %ld, not %ld", static_cast<long>(as_signed(last)),
                static_cast<long>(pxl::id));
    }
    // The tests of the identification words and the pointer all run, so that each mismatch is
    // reported, but the fields are filled in only when none was found. frame_ok therefore
    // guarantees a dir_ptr of at least 1 that agrees with the file length, which the directory and
    // raster checks depend on.
    if (!f.problems.empty()) return;

    f.frame_ok = true;
    f.dir_ptr = dir_ptr;
    f.check_sum = as_signed(t[pxl::trailer_check_sum]);
    f.mag = as_signed(t[pxl::trailer_mag]);
    f.design_size = as_signed(t[pxl::trailer_design_size]);
}

bool decode_directory(checker& k) {
    constexpr int entry_words = pxl::dir_entry_bytes / 4;
    uint32_t dir[pxl::dir_words];
    if (!k.words(k.f.dir_ptr, pxl::dir_words, dir)) return false;
    static_assert(pxl::entry_width == 0 && pxl::entry_height == 2 && pxl::entry_x_offset == 4 &&
                  pxl::entry_y_offset == 6 && pxl::entry_raster_ptr == 8 && pxl::entry_tfm_width == 12);
    for (int code = 0; code < pxl::dir_entries; ++code) {
        const uint32_t* w = dir + code * entry_words;
        pxl_char& c = k.f.chars[code];
        // Two 16-bit fields share a word, the first in the high half: 0x00030002 is width 3,
        // height 2. The static_assert above stops the build if the layout's byte offsets no longer
        // match these positions.
        c.width = static_cast<uint16_t>(w[0] >> 16);
        c.height = static_cast<uint16_t>(w[0] & 0xffff);
        c.x_offset = as_signed16(w[1] >> 16);
        c.y_offset = as_signed16(w[1] & 0xffff);
        c.raster_ptr = w[2];
        c.tfm_width = as_signed(w[3]);
    }
    return true;
}

// Checks the raster of one present character; true when it is sound.
bool check_raster(checker& k, int code) {
    pxl_font& f = k.f;
    const pxl_char& c = f.chars[code];
    const int64_t entry = 4 * int64_t{f.dir_ptr} + int64_t{code} * pxl::dir_entry_bytes;
    // The sums are done in 64 bits: a pointer near 2^32 plus the raster's length would wrap in 32
    // bits and could pass the range test.
    const int64_t ptr = c.raster_ptr;
    const int64_t per_row = pxl::row_words(c.width);
    const int64_t raster_words = per_row * c.height;
    const int64_t last_word = int64_t{f.dir_ptr} - 1;

    // An empty raster may point one word further, at dir_ptr itself. With dir_ptr 3 the raster
    // area is words 1 and 2: an empty character at 3 is accepted, and a raster of 2 words from
    // word 1 just fits.
    if (ptr > last_word + (raster_words == 0 ? 1 : 0)) {
        problem(f, entry + pxl::entry_raster_ptr,
                "character %d: raster pointer %lld is outside the raster area, words 1 .. %lld", code,
                static_cast<long long>(ptr), static_cast<long long>(last_word));
        return false;
    }
    if (ptr + raster_words > f.dir_ptr) {
        problem(f, entry + pxl::entry_raster_ptr,
                "character %d: its raster of %lld words from word %lld runs past the raster "
                "area, which ends at word %lld",
                code, static_cast<long long>(raster_words), static_cast<long long>(ptr),
                static_cast<long long>(last_word));
        return false;
    }

    // Width 3 leaves 29 unused bits, mask 0x1FFFFFFF. A multiple of 32 leaves none and must return
    // here, as a shift by 0 would mark every pixel as padding; width 0 returns too, having no last
    // word to read.
    const int used_bits = c.width % 32;
    if (used_bits == 0) return true;
    const uint32_t padding = ~uint32_t{0} >> used_bits;
    int64_t bad_rows = 0;
    int64_t first_bad = -1;
    for (int64_t row = 0; row < c.height; ++row) {
        uint32_t w;
        if (!k.words(ptr + row * per_row + per_row - 1, 1, &w)) return false;
        // The counter goes up only for a row with stray bits, and its old value of 0 picks out the
        // first one, so a character gets a single problem however many rows are bad.
        if ((w & padding) != 0 && bad_rows++ == 0) first_bad = row;
    }
    if (bad_rows == 0) return true;
    const int64_t w = ptr + first_bad * per_row + per_row - 1;
    if (bad_rows == 1) {
        problem(f, 4 * w, "character %d, row %lld: the bits right of the last pixel are not 0", code,
                static_cast<long long>(first_bad));
    } else {
        problem(f, 4 * w, "character %d, row %lld and %lld more: the bits right of the last pixel are not 0", code,
                static_cast<long long>(first_bad), static_cast<long long>(bad_rows - 1));
    }
    return false;
}

}  // namespace

pxl_font read_pxl(pxl_input& in) {
    pxl_font f;
    f.file_bytes = in.size();
    checker k{in, f};
    check_frame(k);
    if (!f.frame_ok || !decode_directory(k)) return f;
    // A failed read ends the loop, so raster_ok stays false for the characters not reached as well
    // as for absent ones.
    for (int code = 0; code < pxl::dir_entries && !k.unreadable; ++code) {
        if (f.chars[code].present()) f.raster_ok[code] = check_raster(k, code);
    }
    return f;
}

bool read_row(pxl_input& in, const pxl_char& c, uint32_t row, std::vector<uint32_t>& words) {
    const int64_t per_row = pxl::row_words(c.width);
    const int64_t at = 4 * (int64_t{c.raster_ptr} + int64_t{row} * per_row);
    // Sized for the widest row that a 16-bit width can describe. The vector takes its new length
    // before the read, so after a failure its size says nothing about its contents.
    unsigned char bytes[4 * pxl::row_words(UINT16_MAX)];
    words.resize(static_cast<size_t>(per_row));
    if (!in.read(at, static_cast<size_t>(4 * per_row), bytes)) return false;
    for (size_t i = 0; i < words.size(); ++i) words[i] = word_at(bytes + 4 * i);
    return true;
}

std::string check_sum_text(int32_t check_sum) {
    char text[32];
    // The cast to uint32_t comes first: where long has 64 bits, widening -5 directly would print
    // sixteen digits instead of FFFFFFFB.
    std::snprintf(text, sizeof text, "%ld (0x%08lX)", static_cast<long>(check_sum),
                  static_cast<unsigned long>(static_cast<uint32_t>(check_sum)));
    return text;
}

}  // namespace pxlshow
