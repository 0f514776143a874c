// Reads back a PXL file for tests: the trailer, the directory entries and
// the rasters, drawn as rows of '#' (black) and '.' (white), so that a
// failing comparison shows a picture.  Written from the file layout alone
// (4-byte big-endian words; the directory of 128 entries of 16 bytes at word
// dir_ptr; a trailer of check sum, mag, design size, dir_ptr and 1001).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Rows of a picture joined into one string, each row followed by a newline.
inline std::string rows(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& line : lines) s += line + "\n";
    return s;
}

struct pxl_entry {
    int32_t width, height, x_offset, y_offset;  // as stored: 16-bit fields
    int32_t raster_ptr, tfm_width;
};

class pxl_reader {
public:
    explicit pxl_reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    int64_t size() const { return static_cast<int64_t>(bytes_.size()); }

    uint8_t byte(int64_t offset) const { return in_file(offset) ? bytes_[static_cast<std::size_t>(offset)] : 0; }
    uint32_t u16(int64_t offset) const { return uint32_t{byte(offset)} << 8 | byte(offset + 1); }
    int32_t s16(int64_t offset) const { return static_cast<int16_t>(u16(offset)); }
    uint32_t u32(int64_t offset) const { return u16(offset) << 16 | u16(offset + 2); }
    int32_t s32(int64_t offset) const { return static_cast<int32_t>(u32(offset)); }
    int32_t word(int64_t address) const { return s32(4 * address); }

    // The trailer, counted from the end of the file.
    int32_t trailer(int index) const { return s32(size() - 20 + 4 * index); }
    int32_t check_sum() const { return trailer(0); }
    int32_t mag() const { return trailer(1); }
    int32_t design_size() const { return trailer(2); }
    int32_t dir_ptr() const { return trailer(3); }

    pxl_entry entry(int code) const {
        int64_t at = 4 * int64_t{dir_ptr()} + 16 * code;
        return {static_cast<int32_t>(u16(at)), static_cast<int32_t>(u16(at + 2)), s16(at + 4), s16(at + 6),
                s32(at + 8), s32(at + 12)};
    }

    // The raster of `height` rows of `width` pixels at word `raster_ptr`,
    // top row first.  A row whose bits right of the last pixel are not all
    // 0 is marked " <- padding"; bytes past the end of the file read as
    // '?'.
    std::string picture(int64_t raster_ptr, int64_t width, int64_t height) const {
        std::string s;
        int64_t row_bytes = 4 * ((width + 31) / 32);
        for (int64_t r = 0; r < height; ++r) {
            int64_t start = 4 * raster_ptr + r * row_bytes;
            bool padding = false;
            for (int64_t bit = 0; bit < 8 * row_bytes; ++bit) {
                int64_t at = start + bit / 8;
                bool black = (byte(at) >> (7 - bit % 8) & 1) != 0;
                if (bit < width) {
                    s += !in_file(at) ? '?' : black ? '#' : '.';
                } else if (black) {
                    padding = true;
                }
            }
            s += padding ? " <- padding\n" : "\n";
        }
        return s;
    }

    std::string picture(int code) const {
        pxl_entry e = entry(code);
        return picture(e.raster_ptr, e.width, e.height);
    }

private:
    bool in_file(int64_t offset) const { return offset >= 0 && offset < size(); }
    std::vector<uint8_t> bytes_;
};
