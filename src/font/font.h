// The font as the converter carries it from the GF file to the PXL file:
// its parameters and its table of characters.  The postamble reader fills
// the parameters and the TFM widths, the encoder every other field of a
// character's entry, and the PXL writer puts them all in the directory and
// the trailer.
//
// Sizes and offsets are 64-bit: a GF file may carry any 32-bit box that
// passes the raster's limit checks, and everything derived from one must
// stay exact until the writer narrows it to the file's fields.
#pragma once

#include <array>
#include <cstdint>

// The largest character code a PXL file can hold: its directory has 128
// entries.
inline constexpr int max_char_code = 127;

struct font_params {
    int32_t design_size = 0;  // 20 fraction bits
    int32_t check_sum = 0;
    int32_t hppp = 0;  // pixels per point, 16.16
    int32_t vppp = 0;
    int32_t mag = 0;  // 1000 for 200 pixels per inch
};

struct char_entry {
    int64_t pixel_width = 0;
    int64_t pixel_height = 0;
    int64_t x_offset = 0;
    int64_t y_offset = 0;
    int64_t raster_ptr = 0;  // 0: no raster written for this code
    int32_t tfm_width = 0;
};

using char_entries = std::array<char_entry, max_char_code + 1>;
