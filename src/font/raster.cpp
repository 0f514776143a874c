#include "font/raster.h"

#include <bit>

namespace {

// Clears the first K words of rows lowest .. highest.
template <int K>
void clear_rows(uint64_t* words, int lowest, int highest) {
    for (int row = lowest; row <= highest; ++row, words += raster_row_words) {
        for (int k = 0; k < K; ++k) words[k] = 0;
    }
}

}  // namespace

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
        // The words right of those painted are white, and the last word of a
        // row is always 0.
        switch (r.painted_words) {
            case 0:
                break;
            case 1:
                clear_rows<1>(words, lowest, highest);
                break;
            case 2:
                clear_rows<2>(words, lowest, highest);
                break;
            case 3:
                clear_rows<3>(words, lowest, highest);
                break;
            case 4:
                clear_rows<4>(words, lowest, highest);
                break;
            default:
                clear_rows<5>(words, lowest, highest);
                break;
        }
        r.painted_rows[static_cast<std::size_t>(set)] = 0;
    }
    r.painted_words = 0;
    r.origin = raster_min_m;
}
