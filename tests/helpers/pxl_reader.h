// Reads back a PXL file for tests, by the one description of the format in
// pxl/layout.h: the trailer, the directory entries and the rasters, drawn as
// rows of '#' (black) and '.' (white), so that a failing comparison shows a
// picture; and the check of the frame every complete PXL file has.
//
// pxl_reader owns the bytes it reads; pxl_view reads bytes held elsewhere
// (the fuzz target's buffer).  Every read is bounds-checked: bytes outside
// the file read as 0, so that a short or broken file makes a test fail,
// never crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pxl/layout.h"

// Rows of a picture joined into one string, each row followed by a newline.
inline std::string rows(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& line : lines) s += line + "\n";
    return s;
}

struct pxl_entry {
    int32_t width = 0, height = 0, x_offset = 0, y_offset = 0;  // as stored: 16-bit fields
    int32_t raster_ptr = 0, tfm_width = 0;
    bool operator==(const pxl_entry&) const = default;
};

// How a failing comparison shows an entry.
inline void PrintTo(const pxl_entry& e, std::ostream* os) {
    *os << e.width << "x" << e.height << " offsets (" << e.x_offset << "," << e.y_offset << ") raster " << e.raster_ptr
        << " tfm " << e.tfm_width;
}

class pxl_view {
public:
    pxl_view(const uint8_t* data, std::size_t size) : data_(data), size_(static_cast<int64_t>(size)) {}

    int64_t size() const { return size_; }
    int64_t words() const { return size_ / 4; }

    uint8_t byte(int64_t offset) const { return in_file(offset) ? data_[offset] : 0; }
    uint32_t u16(int64_t offset) const { return uint32_t{byte(offset)} << 8 | byte(offset + 1); }
    int32_t s16(int64_t offset) const { return static_cast<int16_t>(u16(offset)); }
    uint32_t u32(int64_t offset) const { return u16(offset) << 16 | u16(offset + 2); }
    int32_t s32(int64_t offset) const { return static_cast<int32_t>(u32(offset)); }
    int32_t word(int64_t address) const { return s32(4 * address); }

    // The trailer, counted from the end of the file: trailer(pxl::trailer_mag)
    // and so on.
    int32_t trailer(int index) const { return s32(size() - 4 * (pxl::trailer_words - index)); }
    int32_t check_sum() const { return trailer(pxl::trailer_check_sum); }
    int32_t mag() const { return trailer(pxl::trailer_mag); }
    int32_t design_size() const { return trailer(pxl::trailer_design_size); }
    int32_t dir_ptr() const { return trailer(pxl::trailer_dir_ptr); }

    pxl_entry entry(int code) const {
        int64_t at = 4 * int64_t{dir_ptr()} + int64_t{pxl::dir_entry_bytes} * code;
        return {static_cast<int32_t>(u16(at + pxl::entry_width)),
                static_cast<int32_t>(u16(at + pxl::entry_height)),
                s16(at + pxl::entry_x_offset),
                s16(at + pxl::entry_y_offset),
                s32(at + pxl::entry_raster_ptr),
                s32(at + pxl::entry_tfm_width)};
    }

    // What keeps the file from being a complete PXL file, or "" when
    // nothing does: its length a whole number of words and 4 x (dir_ptr +
    // 517) bytes, the identification word first and last, and every
    // character's raster lying between the identification word and the
    // directory (a raster pointer of 0, no character, with no pixels).
    std::string frame_problem() const {
        if (size() % 4 != 0 || size() < pxl::file_bytes(1)) return "a PXL file of " + std::to_string(size()) + " bytes";
        if (word(0) != pxl::id) return "the first word is " + std::to_string(word(0)) + ", not 1001";
        if (trailer(pxl::trailer_id) != pxl::id) {
            return "the last word is " + std::to_string(trailer(pxl::trailer_id)) + ", not 1001";
        }
        int64_t dir = dir_ptr();
        if (dir < 1 || pxl::file_bytes(dir) != size()) {
            return "the length " + std::to_string(size()) + " is not 4 x (dir_ptr + 517), dir_ptr " +
                   std::to_string(dir);
        }
        // The directory lies inside the file now: read it without the
        // bounds checks, the fuzz target's every run passes here.
        auto big_endian = [](const uint8_t* p, int n) {
            uint32_t v = 0;
            for (int i = 0; i < n; ++i) v = v << 8 | p[i];
            return v;
        };
        for (int code = 0; code < pxl::dir_entries; ++code) {
            const uint8_t* e = data_ + 4 * dir + pxl::dir_entry_bytes * code;
            int64_t raster_words =
                pxl::row_words(big_endian(e + pxl::entry_width, 2)) * int64_t{big_endian(e + pxl::entry_height, 2)};
            int64_t raster_ptr = static_cast<int32_t>(big_endian(e + pxl::entry_raster_ptr, 4));
            int64_t first = raster_words == 0 ? 0 : 1;  // a raster never overlays the identification word
            if (raster_ptr < first || raster_ptr + raster_words > dir) {
                return "the raster of character " + std::to_string(code) + " (" + std::to_string(raster_words) +
                       " words at word " + std::to_string(raster_ptr) + ") lies outside the rasters, dir_ptr " +
                       std::to_string(dir);
            }
        }
        return "";
    }

    // The raster of `height` rows of `width` pixels at word `raster_ptr`,
    // top row first.  A row whose bits right of the last pixel are not all
    // 0 is marked " <- padding"; bytes past the end of the file read as
    // '?'.
    std::string picture(int64_t raster_ptr, int64_t width, int64_t height) const {
        std::string s;
        int64_t row_bytes = 4 * pxl::row_words(width);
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

protected:
    void point_at(const uint8_t* data, std::size_t size) {
        data_ = data;
        size_ = static_cast<int64_t>(size);
    }

private:
    bool in_file(int64_t offset) const { return offset >= 0 && offset < size_; }
    const uint8_t* data_;
    int64_t size_;
};

// A PXL file's bytes, owned.
class pxl_reader : public pxl_view {
public:
    explicit pxl_reader(std::vector<uint8_t> bytes) : pxl_view(nullptr, 0), bytes_(std::move(bytes)) { repoint(); }
    pxl_reader(const pxl_reader& other) : pxl_view(nullptr, 0), bytes_(other.bytes_) { repoint(); }
    pxl_reader& operator=(const pxl_reader& other) {
        bytes_ = other.bytes_;
        repoint();
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void repoint() { point_at(bytes_.data(), bytes_.size()); }
    std::vector<uint8_t> bytes_;
};
