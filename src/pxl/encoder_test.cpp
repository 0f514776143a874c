/*
 * Checks the rasters and directory entries that encoding leaves behind for characters drawn as
 * ASCII art. In a typical test, box sets a character's limits, paint blackens pixels, t.encode
 * runs the encoder, and the entry and the file's bytes are compared with the art. The order
 * counts: box leaves a clean raster, so it has to come before paint. One gf_run holds the raster,
 * the character table and the writer, so the characters of one test lie one after another in the
 * same file, and a raster pointer depends on what was encoded earlier.
 */
#include "pxl/encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "black_box.h"
#include "gf_run.h"
#include "pxl_put.h"
#include "pxl_reader.h"
#include "raster_probe.h"

namespace {

class encoder : public ::testing::Test {
protected:
    // The identification word goes out before any character. It fills word 0, so the first raster
    // starts at word 1 and its pointer cannot be mistaken for the 0 that marks a missing
    // character.
    void SetUp() override {
        t.open({});
        start_pxl(run().pxl);
    }

    unit_parts& run() { return t.state(); }
    glyph_state& glyph() { return run().glyph; }

    // A character's box, with a clean raster.
    void box(int code, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n) {
        t.set_box(code, min_m, max_m, min_n, max_n);
    }

    // Paints the '#' of `art` black; its first row is row `top`, its first
    // column `left`.
    void paint(int64_t left, int64_t top, const std::vector<std::string>& art) {
        // Art rows run downwards while raster rows are numbered upwards, so string r lands in row
        // top - r. With top 2, the fourth string falls in row -1.
        for (std::size_t r = 0; r < art.size(); ++r) {
            for (std::size_t c = 0; c < art[r].size(); ++c) {
                if (art[r][c] == '#') {
                    paint_black(glyph().glyph_raster, top - static_cast<int64_t>(r), left + static_cast<int64_t>(c), 1);
                }
            }
        }
    }

    const char_entry& entry(int code) { return run().char_table[static_cast<std::size_t>(code)]; }

    // The raster that the entry of `code` points at, as the PXL file holds it.
    std::string encoded(int code) {
        // The size and pointer come from the table in memory, not from the file's directory, so
        // this works before finish_pxl has written one.
        const char_entry& e = entry(code);
        return pxl_reader(t.pxl()).picture(e.raster_ptr, e.pixel_width, e.pixel_height);
    }

    std::vector<uint8_t> raster_bytes(int code) {
        // A raster pointer counts 32-bit words, hence the factor 4. The range runs to the end of
        // the file, so it is one character's raster only while that character is the last thing
        // written.
        std::vector<uint8_t> all = t.pxl();
        auto from = all.begin() + 4 * entry(code).raster_ptr;
        return {from, all.end()};
    }

    gf_run t;
};

TEST_F(encoder, AllWhiteCharacterHasNoRasterAndPointsWhereTheNextBegins) {
    box(10, 3, 10, 2, 7);
    t.encode();
    EXPECT_EQ(entry(10).pixel_width, 0);
    EXPECT_EQ(entry(10).pixel_height, 0);
    // With no black pixel the narrowing runs right through the box: the left edge ends at max_m +
    // 1 = 11, which gives the offset -11, and the size comes out as 0 by 0.
    EXPECT_EQ(entry(10).x_offset, -11);
    EXPECT_EQ(entry(10).y_offset, 7);
    EXPECT_EQ(entry(10).raster_ptr, 1);
    EXPECT_EQ(t.pxl().size(), 4u);
    EXPECT_EQ(t.out(), "");

    box(11, 0, 0, 0, 0);
    paint(0, 0, {"#"});
    t.encode();
    EXPECT_EQ(entry(11).raster_ptr, 1) << "the all-white character took no room";
    // Character 11 took one row of one word, word 1, so this character points at word 2 although
    // it adds nothing there.
    box(12, -50, 250, -70, 148);
    t.encode();
    EXPECT_EQ(entry(12).raster_ptr, 2);
    EXPECT_EQ(entry(12).pixel_width, 0);
    EXPECT_EQ(entry(12).x_offset, -251);
    EXPECT_EQ(entry(12).y_offset, 148);
}

TEST_F(encoder, BoxWithMinimumTwoRowsAboveItsMaximumIsWhiteWithNegativeHeight) {
    // The height is max_n - min_n + 1 = 7 - 9 + 1 = -1. The negative value is kept in the entry,
    // not clamped to 0.
    box(20, 0, 5, 9, 7);
    paint(0, 9, {"######", "######", "######"});  // rows 9, 8, 7: never looked at
    t.encode();
    EXPECT_EQ(entry(20).pixel_width, 0);
    EXPECT_EQ(entry(20).pixel_height, -1);
    EXPECT_EQ(entry(20).x_offset, -6);
    EXPECT_EQ(entry(20).y_offset, 7);
    EXPECT_EQ(t.pxl().size(), 4u);

    // The directory shows how the negative numbers are stored. It starts at word 1, so entry 20
    // lies at byte 4 + 320 = 324; height -1 becomes 255, 255 and x offset -6 becomes 65530, that
    // is 255, 250.
    finish_pxl(run().pxl, run().rep, run().char_table, run().font);
    pxl_reader font(t.pxl());
    int64_t at = 4 * font.dir_ptr() + 16 * 20;
    EXPECT_EQ(std::vector<uint8_t>(font.bytes().begin() + at, font.bytes().begin() + at + 8),
              (std::vector<uint8_t>{0, 0, 255, 255, 255, 250, 0, 7}));
}

TEST_F(encoder, BoxFarBelowItsOwnMinimumKeepsExactSizes) {
    // A box the limit checks pass: max_n at the bottom of 32 bits, min_n at
    // the top of the raster.
    box(21, 0, 0, 148, int64_t{-2147483647} - 1);
    t.encode();
    // The height is -2147483795, below the 32-bit range, so the entry and this expression both
    // need 64-bit arithmetic. The writer's half-word test stores the same number.
    EXPECT_EQ(entry(21).pixel_height, int64_t{-2147483647} - 1 - 148 + 1);
    EXPECT_EQ(entry(21).y_offset, int64_t{-2147483647} - 1);
    EXPECT_EQ(entry(21).pixel_width, 0);
}

TEST_F(encoder, SinglePixel) {
    box(65, 0, 10, 0, 10);
    paint(5, 7, {"#"});
    t.encode();
    EXPECT_EQ(entry(65).pixel_width, 1);
    EXPECT_EQ(entry(65).pixel_height, 1);
    EXPECT_EQ(entry(65).x_offset, -5);
    EXPECT_EQ(entry(65).y_offset, 7);
    EXPECT_EQ(entry(65).raster_ptr, 1) << "the first character's raster starts at word 1";
    // One pixel still takes a whole word: the leftmost pixel is the top bit of the first byte,
    // 128, and the other 31 bits are 0.
    EXPECT_EQ(raster_bytes(65), (std::vector<uint8_t>{128, 0, 0, 0}));
}

TEST_F(encoder, NarrowsFromAllFourSides) {
    box(66, 0, 10, 0, 10);
    // Each side of the box has white to remove, and only row 6 reaches column 4. The white rows 5
    // and 3 lie between black ones and must survive, since narrowing stops at the first black
    // pixel from each side.
    paint(3, 6,
          {
              ".#",  // row 6
              "..", "#.", "..",
              "#.",  // row 2
          });
    t.encode();
    // Columns 3 .. 4, rows 2 .. 6.
    EXPECT_EQ(entry(66).pixel_width, 2);
    EXPECT_EQ(entry(66).pixel_height, 5);
    EXPECT_EQ(entry(66).x_offset, -3);
    EXPECT_EQ(entry(66).y_offset, 6);
    EXPECT_EQ(encoded(66), rows({
                               ".#",
                               "..",
                               "#.",
                               "..",
                               "#.",
                           }));
}

TEST_F(encoder, PixelsOutsideTheBoxAreNeitherLookedAtNorEncoded) {
    box(67, 0, 3, 0, 1);
    // The art starts at column -1, one left of the box, and its last column is 4, one right of it.
    // Inside the box only columns 1 and 2 hold black, so the left offset is -1 and the width 2.
    paint(-1, 2,
          {
              "######",  // row 2: above the box
              "#.##.#",  // row 1
              "#.#..#",  // row 0
              "######",  // row -1: below the box
          });
    t.encode();
    EXPECT_EQ(entry(67).pixel_width, 2);
    EXPECT_EQ(entry(67).x_offset, -1);
    EXPECT_EQ(entry(67).y_offset, 1);
    EXPECT_EQ(encoded(67), rows({
                               "##",
                               "#.",
                           }));
    // Row 1 is the bits 11, or 0xc0. If the black pixel in column 4 leaked in, it would set the
    // fourth bit and make the byte 0xd0.
    EXPECT_EQ(raster_bytes(67), (std::vector<uint8_t>{0xc0, 0, 0, 0, 0x80, 0, 0, 0}))
        << "the pixel right of max_m stays out of the row";
}

TEST_F(encoder, RowsAreWholeWordsForEveryWidth) {
    struct width_case {
        int width;
        int row_bytes;
    };
    // The widths sit on both sides of the byte and word boundaries. A row takes (width + 31) / 32
    // words, so 32 pixels need 4 bytes, 33 need 8 and 300 need 40.
    const width_case cases[] = {{1, 4}, {8, 4}, {9, 4}, {31, 4}, {32, 4}, {33, 8}, {64, 8}, {65, 12}, {300, 40}};
    int code = 0;
    for (const width_case& c : cases) {
        // Row 1 black from end to end, row 0 black at both ends.
        std::string full(static_cast<std::size_t>(c.width), '#');
        std::string ends(static_cast<std::size_t>(c.width), '.');
        ends.front() = ends.back() = '#';
        // Each case has its own code, because a repeated one would draw the duplicate warning and
        // break the check for empty output at the end.
        box(code, -50, 250, -70, 148);
        paint(-50, 1, {full, ends});
        int64_t before = run().pxl.pxl_bytes_out;
        t.encode();
        EXPECT_EQ(run().pxl.pxl_bytes_out - before, 2 * c.row_bytes) << "width " << c.width;
        EXPECT_EQ(entry(code).pixel_width, c.width);
        EXPECT_EQ(entry(code).pixel_height, 2);
        EXPECT_EQ(entry(code).x_offset, 50);
        EXPECT_EQ(entry(code).y_offset, 1);
        EXPECT_EQ(encoded(code), rows({full, ends})) << "width " << c.width;
        ++code;
    }
    EXPECT_EQ(t.out(), "");
}

// A box of at most 64 columns, its rows from the raster's origin as the
// painter leaves them, whose rows take another size once it narrows: a
// column beyond the last black one (as METAFONT's boxes have), more white
// columns on either side, or none.  Pixels right of the box must not show.
TEST_F(encoder, NarrowingBoxMayChangeItsRowSize) {
    struct narrowing_case {
        int width, first, last;  // the box's columns, and the black ones among them
        int row_bytes;
    };
    // In {33, 0, 31, 4} the box needs two words a row, but its 32 black columns fit in one. In
    // {34, 2, 33, 4} the 32 columns also have to move left by two, across the word boundary.
    const narrowing_case cases[] = {
        {20, 0, 18, 4}, {33, 0, 31, 4},  {33, 0, 32, 8},  {34, 0, 31, 4}, {34, 2, 33, 4}, {32, 1, 31, 4},
        {40, 5, 39, 8}, {64, 30, 63, 8}, {64, 31, 62, 4}, {64, 0, 63, 8}, {2, 1, 1, 4},
    };
    int code = 0;
    for (const narrowing_case& c : cases) {
        auto columns = static_cast<std::size_t>(c.last - c.first + 1);
        // The row `ends` is black at both extremes, so narrowing must stop exactly at first and
        // last; `alternate` would show a shift by one pixel.
        std::string ends(columns, '.'), full(columns, '#'), alternate(columns, '.');
        ends.front() = ends.back() = '#';
        for (std::size_t k = 0; k < columns; k += 2) alternate[k] = '#';
        box(code, 10, 10 + c.width - 1, 0, 3);
        set_origin(glyph().glyph_raster, 10);
        // The art fills rows 2 to 0, which leaves row 3 white inside the box, so the top is
        // narrowed too and the y offset is 2.
        paint(10 + c.first, 2, {ends, full, alternate});
        // Blackens the rest of the 64 columns counted from the origin, in row 3 as well. That row
        // must still count as white, since its black lies outside the box.
        for (int n = 0; n <= 3; ++n) paint_black(glyph().glyph_raster, n, 10 + c.width, 64 - c.width);
        int64_t before = run().pxl.pxl_bytes_out;
        t.encode();
        EXPECT_EQ(run().pxl.pxl_bytes_out - before, 3 * c.row_bytes) << "width " << c.width << ", from " << c.first;
        EXPECT_EQ(entry(code).pixel_width, c.last - c.first + 1);
        EXPECT_EQ(entry(code).x_offset, -(10 + c.first));
        EXPECT_EQ(entry(code).y_offset, 2);
        EXPECT_EQ(encoded(code), rows({ends, full, alternate})) << "width " << c.width << ", from " << c.first;
        ++code;
    }
    EXPECT_EQ(t.out(), "");
}

TEST_F(encoder, WidthNineSpillsOnePixelIntoTheSecondByte) {
    box(9, 0, 20, 0, 0);
    paint(2, 0, {"#########"});
    t.encode();
    EXPECT_EQ(raster_bytes(9), (std::vector<uint8_t>{255, 128, 0, 0}));
}

TEST_F(encoder, FullRasterGlyph) {
    // Every column a painter can reach (-50 .. 249) and every row.
    std::vector<std::string> art;
    // Row r is black in columns r and 299 - r, two diagonals that would show a swapped or shifted
    // row. The first and last rows are solid, so nothing can be narrowed away.
    for (int r = 0; r < 219; ++r) {
        std::string row(300, '.');
        row[static_cast<std::size_t>(r % 300)] = '#';
        row[static_cast<std::size_t>(299 - r)] = '#';
        if (r == 0 || r == 218) row.assign(300, '#');
        art.push_back(row);
    }
    box(127, -50, 250, -70, 148);
    paint(-50, 148, art);
    t.encode();
    EXPECT_EQ(entry(127).pixel_width, 300);
    EXPECT_EQ(entry(127).pixel_height, 219);
    EXPECT_EQ(t.pxl().size(), 4u + 219u * 40u);
    EXPECT_EQ(encoded(127), rows(art));
}

// Each glyph twice: with the raster's origin at the box's left column, as
// the painter leaves it, and at column -50, with black pixels around the
// box that must not show.
TEST_F(encoder, RandomGlyphsNarrowToTheirBlackPixels) {
    // The fixed seed makes a failing trial repeat with the same standard library.
    std::mt19937 rng(977);
    for (int trial = 0; trial < 160; ++trial) {
        std::uniform_int_distribution<int> left(-50, 200), bottom(-70, 100), size(1, 48), columns(1, 64);
        int min_m = left(rng), min_n = bottom(rng);
        // The limits keep the art on the raster: the last column is at most 249, and the top row
        // at most 100 + 48 - 1 = 147.
        int width = std::min(columns(rng), 250 - min_m), height = size(rng);
        std::vector<std::string> art(static_cast<std::size_t>(height),
                                     std::string(static_cast<std::size_t>(width), '.'));
        // Every fourth glyph is sparse, so that white edges, and now and then an all-white box,
        // come up.
        std::bernoulli_distribution black(trial % 4 == 0 ? 0.02 : 0.3);
        for (std::string& row : art) {
            for (char& pixel : row) pixel = black(rng) ? '#' : '.';
        }
        int max_n = min_n + height - 1;
        box(trial % 128, min_m, min_m + width - 1, min_n, max_n);
        raster& pixels = glyph().glyph_raster;
        if (trial % 2 == 0) set_origin(pixels, min_m);
        paint(min_m, max_n, art);
        for (int n = min_n - 2; n <= max_n + 2; ++n) paint_black(pixels, n, min_m + width, 70);
        paint_black(pixels, min_n - 1, min_m - 10, width + 20);
        paint_black(pixels, max_n + 1, min_m - 10, width + 20);
        t.encode();
        const char_entry& e = entry(trial % 128);
        // The expected box is worked out from the art alone, so a mistake in painting or encoding
        // cannot hide in it. Art row 0 is raster row max_n, hence the index max_n - n.
        black_box b = narrow_to_black(min_m, min_m + width - 1, min_n, max_n, [&](int64_t m, int64_t n) {
            return art[static_cast<std::size_t>(max_n - n)][static_cast<std::size_t>(m - min_m)] == '#';
        });
        if (b.empty) {
            EXPECT_EQ(e.pixel_width, 0);
            EXPECT_EQ(e.pixel_height, 0);
            continue;
        }
        EXPECT_EQ(e.x_offset, -b.min_m) << "trial " << trial;
        EXPECT_EQ(e.y_offset, b.max_n) << "trial " << trial;
        EXPECT_EQ(encoded(trial % 128), rows(b.rows)) << "trial " << trial;
    }
}

TEST_F(encoder, DuplicateCodeWarnsAndTheLaterCharacterWins) {
    box(65, 0, 3, 0, 1);
    paint(0, 1, {"####", "#..#"});
    t.encode();
    box(65, 0, 1, 0, 0);
    paint(0, 0, {".#"});
    run().rep.cmd_pos = 77;
    t.encode();
    EXPECT_EQ(t.out(), "77: ! Duplicate glyph\n");
    // The first character used words 1 and 2, one for each row, so the second starts at word 3.
    EXPECT_EQ(entry(65).raster_ptr, 3);
    EXPECT_EQ(encoded(65), rows({"#"}));
    EXPECT_EQ(entry(65).x_offset, -1);
    EXPECT_EQ(pxl_reader(t.pxl()).picture(1, 4, 2), rows({"####", "#..#"})) << "the earlier raster stays";
}

TEST_F(encoder, MisalignedOutputWarnsAfterEveryRow) {
    // Two stray bytes after the identification word make the count 6. The pointer is 6 / 4 = 1,
    // rounded down, and the count is 10 and then 14 after the two rows, neither a multiple of 4,
    // so the warning comes twice.
    put_pxl_byte(run().pxl, 0);
    put_pxl_byte(run().pxl, 0);
    box(1, 0, 0, 0, 1);
    paint(0, 1, {"#", "#"});
    run().rep.cmd_pos = 5;
    t.encode();
    EXPECT_EQ(entry(1).raster_ptr, 1);
    EXPECT_EQ(t.out(), "5: ! Mod 4 error in |encode_glyph|\n5: ! Mod 4 error in |encode_glyph|\n");
}

}  // namespace
