// The character being converted, as the painter hands it to the encoder:
// its code, its box from boc or boc1, and its pixels.  The painter fills
// the raster inside (and beyond) the box; the encoder reads only inside it.
#pragma once

#include <cstdint>

#include "font/raster.h"

struct glyph {
    int32_t char_code = 0;
    int64_t min_m = 0, max_m = 0, min_n = 0, max_n = 0;  // inclusive; 64-bit, as font.h explains
    raster glyph_raster;
    // A box beyond the fixed raster's limits is painted into `large`
    // instead, when the run takes large characters.
    bool is_large = false;
    large_raster large;
};
