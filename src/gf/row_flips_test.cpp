#include "gf/row_flips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "font/raster.h"
#include "raster_probe.h"

namespace {

// A row with every field set.  Each form's begin sets only the fields of
// its form, and these tests choose the form at run time, where g++'s
// analysis in a release build cannot see that the end reads only those.
row_flips cleared_row() {
    row_flips row;
    row.words = nullptr;
    row.held = 0;
    row.pair0 = row.pair1 = row.pair2 = row_pair{0, 0};
    return row;
}

// A row painted in `words` of its words: its first alone, or 2, 4 or all
// 6 in pairs.
void begin_in(int words, row_flips& row, uint64_t* row_words) {
    switch (words) {
        case 1:
            return begin_first_word_row(row, row_words);
        case 2:
            return begin_paired_row<2>(row, row_words);
        case 4:
            return begin_paired_row<4>(row, row_words);
        default:
            return begin_paired_row<6>(row, row_words);
    }
}
void flip_in(int words, row_flips& row, int64_t c) {
    auto column = static_cast<uint64_t>(c);
    switch (words) {
        case 1:
            return flip_in_first_word(row, column);
        case 2:
            return flip_in_paired_row<2>(row, column);
        case 4:
            return flip_in_paired_row<4>(row, column);
        default:
            return flip_in_paired_row<6>(row, column);
    }
}
void end_in(int words, row_flips& row) {
    switch (words) {
        case 1:
            return end_first_word_row(row);
        case 2:
            return end_paired_row<2>(row);
        case 4:
            return end_paired_row<4>(row);
        default:
            return end_paired_row<6>(row);
    }
}

// Row n of the raster in columns a .. b, drawn as '#' and '.'.
std::string draw(const raster& r, int64_t n, int64_t a, int64_t b) {
    std::string s;
    for (int64_t m = a; m <= b; ++m) s += is_black(r, m, n) ? '#' : '.';
    return s;
}

// Rows painted by their colour changes as the painter paints them: runs
// from left to right, each starting at or after the end of the one before,
// of every length up to 300 and at every offset in a word, with the origin
// where the painter puts it; a black run is a flip at each end.  Every row
// starts black, as an earlier character may leave it: what it held before
// must not show.  Each row is painted in 1, 2, 4 or 6 of its words, its
// flips in the columns those hold, and only those words are painted.  The
// rows are compared once all are painted, so that a row painted into
// another's words shows too.
TEST(row_flips, RowsPaintedByFlipsAreTheirRuns) {
    std::mt19937 rng(31337);
    const int sizes[] = {1, 2, 4, 6};
    for (int64_t origin : {int64_t{raster_min_m}, int64_t{-13}, int64_t{100}}) {
        SCOPED_TRACE("origin " + std::to_string(origin));
        auto r = std::make_unique<raster>();
        set_origin(*r, origin);
        std::uniform_int_distribution<int64_t> gap(0, 70), length(0, 63), long_length(64, 300);
        // The last column a row of so many words holds.
        auto last_column = [&](int words) {
            return words == 6 ? int64_t{raster_max_m} : std::min<int64_t>(origin + 64 * words - 1, raster_max_m);
        };
        auto size_of = [&](int64_t n) { return sizes[(n - raster_min_n) % 4]; };
        // Each row's columns from the origin to its last one, as drawn.
        std::vector<std::string> want(raster_rows);
        for (int64_t n = raster_min_n - 3; n <= raster_max_n + 3; ++n) {
            uint64_t* words = row_to_paint(*r, n);
            if (n < raster_min_n || n > raster_max_n) {
                ASSERT_EQ(words, nullptr) << "row " << n;
                continue;
            }
            ASSERT_NE(words, nullptr) << "row " << n;
            for (int k = 0; k < raster_row_words - 1; ++k) words[k] = ~uint64_t{0};
            const int size = size_of(n);
            std::string& row_wanted = want[static_cast<std::size_t>(n - raster_min_n)];
            row_wanted.assign(static_cast<std::size_t>(last_column(size) - origin + 1), '.');
            row_flips row = cleared_row();
            begin_in(size, row, words);
            for (int64_t m = origin + gap(rng);;) {
                int64_t d = size > 1 && n % 5 == 0 ? long_length(rng) : length(rng);
                int64_t end = m + d;  // the column after the run
                if (end > last_column(size)) break;
                flip_in(size, row, m - origin);
                flip_in(size, row, end - origin);
                row_wanted.replace(static_cast<std::size_t>(m - origin), static_cast<std::size_t>(d),
                                   static_cast<std::size_t>(d), '#');
                m = end + gap(rng);
            }
            end_in(size, row);
            ASSERT_EQ(words[raster_row_words - 1], 0u) << "row " << n << ": the word after the row's columns stays 0";
        }
        for (int64_t n = raster_min_n; n <= raster_max_n; ++n) {
            ASSERT_EQ(draw(*r, n, origin, last_column(size_of(n))), want[static_cast<std::size_t>(n - raster_min_n)])
                << "row " << n;
        }
    }
}

// A row whose last flip is left open is black from it to the row's end: a
// black run past a box's right column needs no flip where it ends.
TEST(row_flips, ARowLeftBlackStaysBlackToItsEnd) {
    for (int size : {4, 6}) {
        auto r = std::make_unique<raster>();
        uint64_t* words = row_to_paint(*r, 0);
        for (int k = 0; k < raster_row_words - 1; ++k) words[k] = ~uint64_t{0};
        row_flips row = cleared_row();
        begin_in(size, row, words);
        flip_in(size, row, 10);
        flip_in(size, row, 20);   // black 10..19
        flip_in(size, row, 140);  // black from 140 on
        end_in(size, row);
        for (int64_t c = 0; c < 64 * size && c < raster_columns; ++c) {
            bool black = (c >= 10 && c < 20) || c >= 140;
            ASSERT_EQ(is_black(*r, raster_min_m + c, 0), black) << size << " words, column index " << c;
        }
        EXPECT_EQ(words[raster_row_words - 1], 0u) << "the word after the row's columns stays 0";
    }
}

// A row held in its first word takes a flip right of that word, as the
// painter makes one wherever a new row starts: it changes nothing.
TEST(row_flips, AFlipRightOfTheFirstWordChangesNothing) {
    uint64_t words[raster_row_words] = {};
    row_flips row = cleared_row();
    begin_first_word_row(row, words);
    flip_in_first_word(row, 10);
    for (uint64_t c = 64; c < 320; ++c) flip_in_first_word(row, c);
    end_first_word_row(row);
    EXPECT_EQ(words[0], ~uint64_t{0} >> 10);
}

}  // namespace
