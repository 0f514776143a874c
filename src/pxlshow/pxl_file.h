// Reading a PXL file and checking its structure.
//
// The layout itself is described once, in pxl/layout.h.  This unit decodes
// the trailer and directory of a file into a plain struct and reports every
// place where the bytes break that layout, each with the byte offset where
// a reader would trip over it.  It reads through a pxl_input the words the
// structure needs and no others: the first word, the trailer from the end,
// the directory it points at, and each raster a row at a time.
//
// A GF or PK file given by mistake is recognised by its first two bytes and
// checked no further.  Otherwise the checks come in two stages.  The frame
// first: the length is a whole
// number of words and at least one empty font long, the identification word
// opens and closes the file, and the directory pointer is at least 1 and
// agrees with the length.  When any of these fails nothing else in the file
// can be located, so the check stops there.  Then each directory entry whose
// raster pointer is not 0 (0 marks an absent character): its raster, height
// rows of row_words(width) words from the raster pointer on, lies inside the
// raster area (words 1 .. dir_ptr-1), and every row has 0 in the bits right
// of its last pixel.  A character with width 0 or height 0 has no raster
// words, so its pointer may be any word from 1 up to dir_ptr: an empty
// raster ending where the area ends is still inside it.  Rasters may share
// words (a writer may store identical glyphs once), so overlaps are allowed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pxlshow/pxl_input.h"

namespace pxlshow {

// One directory entry, decoded.
struct pxl_char {
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    uint32_t raster_ptr = 0;  // 0: no such character in the font
    int32_t tfm_width = 0;

    bool present() const { return raster_ptr != 0; }
};

// A place where the file breaks the layout.
struct pxl_problem {
    int64_t offset = 0;  // byte offset in the file
    std::string text;
};

struct pxl_font {
    int64_t file_bytes = 0;
    bool frame_ok = false;  // the trailer and directory could be located
    // "GF", "PK", "TFM", "VF" or "DVI" when the file begins as that format
    // does; nothing else is then checked, and the file is not sound.
    const char* other_format = nullptr;
    int32_t check_sum = 0;
    int32_t mag = 0;
    int32_t design_size = 0;  // 20 fraction bits, in points
    int32_t dir_ptr = 0;      // word address of the directory
    std::array<pxl_char, 128> chars{};
    std::array<bool, 128> raster_ok{};  // present and its raster checked sound
    std::vector<pxl_problem> problems;  // the frame's in file order, then by code

    bool sound() const { return frame_ok && problems.empty(); }
};

// Decodes and checks the file.  Never reads outside it.  A read that fails
// is a problem at the byte where it failed, and ends the check.
pxl_font read_pxl(pxl_input& in);

// Reads row `row` of character `c`'s raster into `words`, one word for each
// 32 pixels.  Only for a character whose raster_ok is set, and row < height.
// False when the file cannot give the words (in.error() says why).
bool read_row(pxl_input& in, const pxl_char& c, uint32_t row, std::vector<uint32_t>& words);

// Whether pixel `col` of a row read by read_row is black; col < width.
inline bool black_at(const std::vector<uint32_t>& words, uint32_t col) {
    return (words[col / 32] >> (31 - col % 32) & 1) != 0;
}

// A check sum as pxlshow shows it: in signed decimal, as the converter
// reports it, and as the word in hexadecimal, as the TFM and PK tools show
// it: "-50321606 (0xFD000A3A)".
std::string check_sum_text(int32_t check_sum);

// A 20-fraction-bit fixed-point number as a double.
inline double fix_to_double(int32_t v) { return v / 1048576.0; }

}  // namespace pxlshow
