// Comparing two PXL fonts: a fresh conversion against an archived file, or
// two resolutions of one font.
//
// Two fonts are the same when their trailers agree (check sum,
// magnification, design size) and every character is in both or in
// neither, with the same width, height, offsets, TFM width and pixels.
// Where the rasters lie in the file (the raster pointers, their order,
// shared rasters) is not compared: it changes nothing a reader of the font
// sees.  Pixels are compared with the two characters placed on one
// reference pixel, so that a character drawn one row lower, or with an
// extra white column, counts by the pixels that really moved.  The rasters
// are read a row at a time from the two inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pxlshow/pxl_file.h"

namespace pxlshow {

// A checked font and the input its rasters are read from.
struct font_source {
    pxl_input& in;
    const pxl_font& font;
    const char* name;
};

enum class comparison { same, different, unreadable };

// Prints each difference between the sound fonts `a` and `b` on a line of
// its own, the value in `a` first, then a closing line; with `draw`, every
// character whose pixels, size or offsets differ is also drawn from both
// fonts side by side.  `unreadable`, with the message in `error`, when a
// raster cannot be read.
comparison compare_fonts(const font_source& a, const font_source& b, bool draw, std::FILE* out, std::string& error);

// The number of pixels that are black in one character and not in the
// other, both present with sound rasters, placed on one reference pixel.
// False when a raster cannot be read.
bool count_differing_pixels(pxl_input& in_a, const pxl_char& a, pxl_input& in_b, const pxl_char& b, int64_t& count);

}  // namespace pxlshow
