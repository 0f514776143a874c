/*
 * Lays out a small PXL file in memory and reads pixels back from such bytes. The builder only
 * gathers glyphs and trailer values; build() then packs the rasters into 32-bit words, appends the
 * directory and trailer, and turns everything into big-endian bytes. The result keeps the word
 * addresses it used, so a test can find a field and overwrite it through the same put and get
 * helpers.
 */
#include "pxl_builder.h"

#include "pxl/layout.h"

namespace pxlshow::testing {

// Most significant byte first, whatever the host's order. The four bytes must already exist, since
// nothing here grows the vector.
void built_pxl::put32(int64_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(offset + i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

void built_pxl::put16(int64_t offset, uint16_t value) {
    bytes[static_cast<size_t>(offset)] = static_cast<unsigned char>(value >> 8);
    bytes[static_cast<size_t>(offset + 1)] = static_cast<unsigned char>(value);
}

uint32_t built_pxl::get32(int64_t offset) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | bytes[static_cast<size_t>(offset + i)];
    return v;
}

pxl_builder& pxl_builder::trailer(int32_t check_sum, int32_t mag, int32_t design_size) {
    check_sum_ = check_sum;
    mag_ = mag;
    design_size_ = design_size;
    return *this;
}

// The first row alone sets the width: pixels past the end of a shorter row come out white, and
// those beyond the width of a longer one are dropped.
pxl_builder& pxl_builder::add(int code, int16_t x_offset, int16_t y_offset, int32_t tfm_width,
                              std::vector<std::string> rows) {
    const auto width = static_cast<uint16_t>(rows.empty() ? 0 : rows[0].size());
    const auto height = static_cast<uint16_t>(rows.size());
    glyphs_.push_back(glyph{code, width, height, x_offset, y_offset, tfm_width, std::move(rows)});
    return *this;
}

pxl_builder& pxl_builder::add_blank(int code, uint16_t width, uint16_t height, int16_t x_offset, int16_t y_offset,
                                    int32_t tfm_width) {
    glyphs_.push_back(glyph{code, width, height, x_offset, y_offset, tfm_width, {}});
    return *this;
}

built_pxl pxl_builder::build() const {
    std::vector<uint32_t> words{static_cast<uint32_t>(pxl::id)};
    built_pxl out;
    for (const glyph& g : glyphs_) {
        // Word 0 holds the identification, so the first raster starts at word 1. The code indexes
        // a 128-element array and must lie in 0 .. 127.
        out.raster_ptr[static_cast<size_t>(g.code)] = static_cast<uint32_t>(words.size());
        const int64_t per_row = pxl::row_words(g.width);
        for (int row = 0; row < g.height; ++row) {
            for (int64_t k = 0; k < per_row; ++k) {
                uint32_t w = 0;
                for (int bit = 0; bit < 32; ++bit) {
                    const size_t col = static_cast<size_t>(k * 32 + bit);
                    // The leftmost pixel goes to the top bit: column 33 has k = 1, bit = 1 and
                    // sets 1 << 30 in the row's second word.
                    if (!g.rows.empty() && col < g.rows[static_cast<size_t>(row)].size() &&
                        g.rows[static_cast<size_t>(row)][col] == '#')
                        w |= uint32_t{1} << (31 - bit);
                }
                words.push_back(w);
            }
        }
    }
    // The directory starts right after the last raster word; zero filling leaves absent characters
    // with all-zero entries.
    out.dir_ptr = static_cast<int32_t>(words.size());
    words.resize(words.size() + pxl::dir_words + pxl::trailer_words, 0);
    out.bytes.resize(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) out.put32(static_cast<int64_t>(4 * i), words[i]);

    // entry() and trailer() compute from dir_ptr, so these writes must follow its assignment and
    // the sizing of bytes.
    for (const glyph& g : glyphs_) {
        const int64_t e = out.entry(g.code);
        out.put16(e + pxl::entry_width, g.width);
        out.put16(e + pxl::entry_height, g.height);
        out.put16(e + pxl::entry_x_offset, static_cast<uint16_t>(g.x_offset));
        out.put16(e + pxl::entry_y_offset, static_cast<uint16_t>(g.y_offset));
        out.put32(e + pxl::entry_raster_ptr, out.raster_ptr[static_cast<size_t>(g.code)]);
        out.put32(e + pxl::entry_tfm_width, static_cast<uint32_t>(g.tfm_width));
    }
    const int64_t t = out.trailer();
    out.put32(t + 4 * pxl::trailer_check_sum, static_cast<uint32_t>(check_sum_));
    out.put32(t + 4 * pxl::trailer_mag, static_cast<uint32_t>(mag_));
    out.put32(t + 4 * pxl::trailer_design_size, static_cast<uint32_t>(design_size_));
    out.put32(t + 4 * pxl::trailer_dir_ptr, static_cast<uint32_t>(out.dir_ptr));
    out.put32(t + 4 * pxl::trailer_id, static_cast<uint32_t>(pxl::id));
    return out;
}

// A row that cannot be read gives false, just as a white pixel does.
bool read_back::pixel(int code, uint32_t row, uint32_t col) {
    std::vector<uint32_t> words;
    if (!read_row(in, font.chars[static_cast<size_t>(code)], row, words)) return false;
    return black_at(words, col);
}

pxl_font check_bytes(const unsigned char* data, size_t size) {
    pxl_input in(data, size);
    return read_pxl(in);
}

}  // namespace pxlshow::testing
