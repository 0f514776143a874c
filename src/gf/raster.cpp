/*
 * Clears a raster by walking the set bits of painted_rows, lowest first, zeroing those rows' words
 * and then the marks, so unpainted rows cost nothing.
 */
#include "gf/raster.h"

#include <bit>

void clear_raster(raster& r) {
    for (int set = 0; set < raster_row_sets; ++set) {
        for (uint64_t rows = r.painted_rows[static_cast<std::size_t>(set)]; rows != 0; rows &= rows - 1) {
            int row = set * 64 + std::countr_zero(rows);
            uint64_t* words = r.bits.data() + row * raster_row_words;
            for (int w = 0; w < raster_row_words - 1; ++w) words[w] = 0;  // the last is always 0
        }
        r.painted_rows[static_cast<std::size_t>(set)] = 0;
    }
}
