#include "font/raster.h"

#include <bit>

void clear_raster(raster& r) {
    for (int set = 0; set < raster_row_sets; ++set) {
        uint64_t rows = r.painted_rows[static_cast<std::size_t>(set)];
        if (rows == 0) continue;
        // A character paints a run of rows from its top row down, so the rows
        // marked are clear from the lowest to the highest in one sweep; rows
        // between them that were never painted are white already.
        int lowest = set * 64 + std::countr_zero(rows);
        int highest = set * 64 + 63 - std::countl_zero(rows);
        uint64_t* words = r.bits.data() + lowest * raster_row_words;
        for (int row = lowest; row <= highest; ++row, words += raster_row_words) {
            // The last word of a row is always 0.
            words[0] = words[1] = words[2] = words[3] = words[4] = 0;
        }
        r.painted_rows[static_cast<std::size_t>(set)] = 0;
    }
    r.origin = raster_min_m;
}
