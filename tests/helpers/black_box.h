// A character's black pixels as a PXL file keeps them: the smallest box
// around them, its rows drawn top row first ('#' black, '.' white), and
// those rows packed into the file's 32-bit words, each row in whole words
// with its leftmost pixel in the high bit.  The tests' models of the
// converter draw and pack characters through it; the fuzz harness's model
// keeps its box and packs black runs instead, pixel by pixel being too
// slow for boxes of millions of pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct black_box {
    bool empty = true;  // no black pixel: the box and rows below mean nothing
    int64_t min_m = 0, max_m = -1, min_n = 0, max_n = -1;
    std::vector<std::string> rows;  // max_n first, each from min_m
};

// The black pixels of the columns min_m..max_m and rows min_n..max_n
// (inclusive), as black(m, n) tells them.
template <typename Black>
black_box narrow_to_black(int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n, Black black) {
    black_box b;
    for (int64_t n = min_n; n <= max_n; ++n) {
        for (int64_t m = min_m; m <= max_m; ++m) {
            if (!black(m, n)) continue;
            if (b.empty) {
                b = {false, m, m, n, n, {}};
            } else {
                b.min_m = std::min(b.min_m, m);
                b.max_m = std::max(b.max_m, m);
                b.min_n = std::min(b.min_n, n);
                b.max_n = std::max(b.max_n, n);
            }
        }
    }
    for (int64_t n = b.max_n; !b.empty && n >= b.min_n; --n) {
        std::string row;
        for (int64_t m = b.min_m; m <= b.max_m; ++m) row += black(m, n) ? '#' : '.';
        b.rows.push_back(row);
    }
    return b;
}

// The rows packed as the PXL file's raster holds them, in order.
inline std::vector<uint32_t> raster_words(const std::vector<std::string>& rows) {
    std::vector<uint32_t> words;
    for (const std::string& row : rows) {
        for (std::size_t first = 0; first < row.size(); first += 32) {
            uint32_t word = 0;
            for (std::size_t bit = 0; bit < 32 && first + bit < row.size(); ++bit) {
                if (row[first + bit] == '#') word |= 0x80000000u >> bit;
            }
            words.push_back(word);
        }
    }
    return words;
}
