// pxlshow's tests' maker of PXL files: a tiny one, whose characters are
// given as rows of '#' and '.' and laid out as pxl/layout.h describes, with
// hooks to spoil the result one field at a time; and a font read back from
// such bytes by pxlshow's reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pxlshow/pxl_file.h"

namespace pxlshow::testing {

struct built_pxl {
    std::vector<unsigned char> bytes;
    int32_t dir_ptr = 0;
    std::array<uint32_t, 128> raster_ptr{};

    // Byte offset of character `code`'s directory entry.
    int64_t entry(int code) const { return 4 * int64_t{dir_ptr} + 16 * int64_t{code}; }
    int64_t trailer() const { return 4 * (int64_t{dir_ptr} + 512); }
    void put32(int64_t offset, uint32_t value);
    void put16(int64_t offset, uint16_t value);
    uint32_t get32(int64_t offset) const;
};

class pxl_builder {
public:
    pxl_builder& trailer(int32_t check_sum, int32_t mag, int32_t design_size);
    // A character drawn by its rows; its width is the length of the rows.
    pxl_builder& add(int code, int16_t x_offset, int16_t y_offset, int32_t tfm_width, std::vector<std::string> rows);
    // An all-white character of the given size.
    pxl_builder& add_blank(int code, uint16_t width, uint16_t height, int16_t x_offset, int16_t y_offset,
                           int32_t tfm_width);
    // Rasters are stored in the order the characters were added.
    built_pxl build() const;

private:
    struct glyph {
        int code;
        uint16_t width, height;
        int16_t x_offset, y_offset;
        int32_t tfm_width;
        std::vector<std::string> rows;  // empty: all white
    };
    int32_t check_sum_ = 0, mag_ = 1000, design_size_ = 10 << 20;
    std::vector<glyph> glyphs_;
};

// Bytes checked as a file: a copy of them, the input that reads them and
// the font found there.
struct read_back {
    explicit read_back(std::vector<unsigned char> b)
        : bytes(std::move(b)), in(bytes.data(), bytes.size()), font(read_pxl(in)) {}
    read_back(const read_back&) = delete;
    read_back& operator=(const read_back&) = delete;

    // Whether pixel (row, col) of character `code` is black.
    bool pixel(int code, uint32_t row, uint32_t col);

    std::vector<unsigned char> bytes;
    pxl_input in;
    pxl_font font;
};

// The font found in `size` bytes at `data`.
pxl_font check_bytes(const unsigned char* data, size_t size);
}  // namespace pxlshow::testing
