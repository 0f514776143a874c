/*
 * Checks the font comparison on small fonts built in memory. A builder describes a font, a
 * read_back turns its bytes into the input and the checked font that compare_fonts takes, and a
 * console captures the printed lines for an exact match. A table of pairs feeds one parameterized
 * test; the tests after it cover shared rasters, the pixel count against a slow reference, and the
 * side-by-side drawings. Each read_back has to outlive the comparison, because font_source holds
 * references into it.
 */
#include "pxlshow/compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "pxl_builder.h"

namespace pxlshow {
namespace {

using testing::pxl_builder;

struct compared {
    std::string out;
    comparison result;
};

// Both fonts must be sound, as compare_fonts requires. An error message fails the calling test
// here, so callers look only at the text and the result.
compared compare(const pxl_builder& a, const pxl_builder& b, bool draw = false) {
    testing::read_back ra(a.build().bytes), rb(b.build().bytes);
    EXPECT_TRUE(ra.font.sound() && rb.font.sound());
    compared c{};
    std::string error;
    console out;
    c.result = compare_fonts({ra.in, ra.font, "a.pxl"}, {rb.in, rb.font, "b.pxl"}, draw, out.stream(), error);
    c.out = out.text();
    EXPECT_TRUE(error.empty()) << error;
    return c;
}

struct pair_case {
    const char* name;
    pxl_builder a, b;
    std::string says;  // every line before the closing one
};

void PrintTo(const pair_case& c, std::ostream* os) { *os << c.name; }

class difference : public ::testing::TestWithParam<pair_case> {};

// The first check pins the text up to the closing line. The second finds the closing line exactly
// where that text ends, so an additional, unexpected difference line fails the test too.
TEST_P(difference, IsReportedWithBothValues) {
    const pair_case& c = GetParam();
    const compared d = compare(c.a, c.b);
    EXPECT_EQ(d.result, comparison::different);
    ASSERT_EQ(d.out.substr(0, c.says.size()), c.says) << d.out;
    EXPECT_EQ(d.out.find("a.pxl and b.pxl differ: "), c.says.size()) << d.out;
}

// Six black pixels, two a row. It has to be defined before `pairs`, whose initializers copy it:
// within one source file such objects are initialized in order of definition.
const std::vector<std::string> glyph_a{"#..#", ".##.", "#..#"};

const pair_case pairs[] = {
    {"trailer_fields", pxl_builder().trailer(1, 1000, 10 << 20), pxl_builder().trailer(-2, 1500, 0xa80000),
     "check sum 1 (0x00000001) / -2 (0xFFFFFFFE)\nmagnification 1000 / 1500\ndesign size 10485760 / 11010048 (10.00000 "
     "/ 10.50000 pt)\n"},
    {"only_in_one", pxl_builder().add(65, 0, 2, 0, glyph_a), pxl_builder().add(66, 0, 2, 0, glyph_a),
     "character 65 'A': only in a.pxl\ncharacter 66 'B': only in b.pxl\n"},
    {"tfm_width", pxl_builder().add(65, 0, 2, 5, glyph_a), pxl_builder().add(65, 0, 2, 6, glyph_a),
     "character 65 'A': tfm width 5 / 6\n"},
    {"pixels", pxl_builder().add(65, 0, 2, 0, glyph_a), pxl_builder().add(65, 0, 2, 0, {"#..#", ".#..", "...#"}),
     "character 65 'A': 2 pixels differ\n"},
    // A white column more on the left, the reference pixel one further
    // right: the black pixels stay where they were.
    {"white_margin", pxl_builder().add(65, 0, 2, 0, glyph_a),
     pxl_builder().add(65, 1, 2, 0, {".#..#", "..##.", ".#..#"}),
     "character 65 'A': width 4 / 5, x offset 0 / 1, the same black pixels\n"},
    // One row lower: every black pixel moved, and none stands where one was.
    {"one_row_lower", pxl_builder().add(65, 0, 0, 0, {"#", "."}), pxl_builder().add(65, 0, 1, 0, {"#", "."}),
     "character 65 'A': y offset 0 / 1, 2 pixels differ\n"},
    {"taller", pxl_builder().add(65, 0, 0, 0, {"#"}), pxl_builder().add(65, 0, 0, 0, {"#", "#"}),
     "character 65 'A': height 1 / 2, 1 pixel differs\n"},
};

// The `name` of a pair becomes part of the test's name, so it must be unique in the table.
INSTANTIATE_TEST_SUITE_P(each, difference, ::testing::ValuesIn(pairs),
                         [](const auto& test) { return std::string(test.param.name); });

// Where the rasters lie, and whether two characters share one, is no
// difference of the fonts.
TEST(compare, StorageOrderAndSharingAreNotDifferences) {
    // The blank 66 gets the same size, offsets and TFM width as 65, so once its raster pointer is
    // redirected it equals 65 in all that is compared.
    testing::built_pxl shared = pxl_builder().add(65, 0, 2, 7, glyph_a).add_blank(66, 4, 3, 0, 2, 7).build();
    shared.put32(shared.entry(66) + 8, 1);  // 66 shares 65's raster
    testing::read_back a(shared.bytes);
    // Adding 66 before 65 gives the second font another storage order, and a raster for each
    // character.
    testing::read_back b(pxl_builder().add(66, 0, 2, 7, glyph_a).add(65, 0, 2, 7, glyph_a).build().bytes);
    ASSERT_TRUE(a.font.sound() && b.font.sound());
    std::string error;
    console out;
    EXPECT_EQ(compare_fonts({a.in, a.font, "a.pxl"}, {b.in, b.font, "b.pxl"}, false, out.stream(), error),
              comparison::same);
    EXPECT_EQ(out.text(), "a.pxl and b.pxl are the same: the trailer and all 2 characters\n");
}

// The count against a plain pixel-by-pixel one, over rasters wider than a
// word placed at every shift of a word against each other.
TEST(compare, PixelCountMatchesPixelByPixel) {
    // A fixed seed makes the rasters the same on every run, so a failing shift can be reproduced.
    uint32_t seed = 12345;
    // The comma operator first advances the seed, wrapping modulo 2^32, then yields its bits 16 to
    // 30, a value from 0 to 32767.
    const auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7fff; };
    const auto random_rows = [&](int width, int height) {
        std::vector<std::string> rows(static_cast<size_t>(height));
        for (std::string& r : rows) {
            for (int c = 0; c < width; ++c) r.push_back(next() % 3 == 0 ? '#' : '.');
        }
        return rows;
    };
    // Shifts from -33 to 33 pass a 32-bit word by one in both directions. A width of 70 takes
    // three words a row and 41 takes two, so neither raster ends on a word boundary.
    for (int shift = -33; shift <= 33; shift += 3) {
        const auto rows_a = random_rows(70, 5), rows_b = random_rows(41, 6);
        // The remainder keeps the sign of `shift`, so yb runs from -3 to 3 and the second raster
        // moves both up and down.
        const int16_t xa = 3, ya = 2, xb = static_cast<int16_t>(3 + shift), yb = static_cast<int16_t>(shift % 4);
        testing::read_back a(pxl_builder().add(1, xa, ya, 0, rows_a).build().bytes);
        testing::read_back b(pxl_builder().add(1, xb, yb, 0, rows_b).build().bytes);
        int64_t expected = 0;
        // Here r and c count from the common reference pixel. The rasters reach at most rows -3 to
        // 8 and columns -36 to 70, so these bounds take in both with a margin. Wider rasters or
        // shifts need wider bounds.
        for (int r = -10; r < 12; ++r) {
            for (int c = -50; c < 110; ++c) {
                const auto black = [&](const std::vector<std::string>& rows, int x, int y) {
                    // Adding the character's offsets turns a position relative to the reference
                    // pixel into a raster row and column; outside the raster counts as white.
                    const int row = r + y, col = c + x;
                    return row >= 0 && row < static_cast<int>(rows.size()) && col >= 0 &&
                           col < static_cast<int>(rows[0].size()) &&
                           rows[static_cast<size_t>(row)][static_cast<size_t>(col)] == '#';
                };
                expected += black(rows_a, xa, ya) != black(rows_b, xb, yb) ? 1 : 0;
            }
        }
        // Starts at a value no count can have, so a count left unset cannot pass for 0.
        int64_t counted = -1;
        ASSERT_TRUE(count_differing_pixels(a.in, a.font.chars[1], b.in, b.font.chars[1], counted));
        EXPECT_EQ(counted, expected) << "shift " << shift;
    }
}

TEST(compare, GlyphsSideBySideOnOneReferencePixel) {
    const compared d = compare(pxl_builder().add(65, 0, 1, 0, {"##", "#."}),
                               pxl_builder().add(65, 1, 1, 0, {".#", "##"}).add(66, 0, 0, 0, {"#"}), true);
    EXPECT_EQ(d.result, comparison::different);
    // Relative to the reference pixel, as (row, column), the first 65 is black at (-1,0), (-1,1)
    // and (0,0), the second at (-1,0), (0,-1) and (0,0). So (-1,1) shows as 1, (0,-1) as 2, and
    // the two shared pixels keep their usual signs.
    EXPECT_EQ(d.out,
              "character 65 'A': x offset 0 / 1, 2 pixels differ\n"
              "(drawn: a.pxl, then b.pxl, then where they differ: 1 black in a.pxl only, 2 in b.pxl only)\n"
              "   ##   .#    .#1\n"
              ">  @.   #@    2#.\n"
              "   ^     ^     ^\n"
              "\n"
              // Absent from a.pxl: nothing drawn on its side.
              "character 66 'B': only in b.pxl\n"
              ">     @   2\n"
              "  ^   ^   ^\n"
              "\n"
              "a.pxl and b.pxl differ: 0 of 3 trailer fields, 2 of 2 characters\n");
}

// A character too large for --glyphs is not drawn side by side either: the
// line says why, and the comparison goes on.
TEST(compare, GlyphsTooLargeToDrawAreNamedNotDrawn) {
    const pxl_builder small = pxl_builder().add(66, 0, 0, 0, {"#"});
    // Both sides start from the same bytes, so character 66 is equal and only the 65 added below
    // can differ.
    testing::read_back ra(small.build().bytes), rb(small.build().bytes);
    // As far as the drawing looks: its directory entry and a sound raster.
    rb.font.chars[65] = pxl_char{8200, 8200, 0, 0, 1, 0};
    rb.font.raster_ok[65] = true;
    std::string error;
    console out;
    EXPECT_EQ(compare_fonts({ra.in, ra.font, "a.pxl"}, {rb.in, rb.font, "b.pxl"}, true, out.stream(), error),
              comparison::different);
    // A sheet of 8211 x 8225 is 67535475 pixels, above 2^26 = 67108864. The refusal is part of the
    // listing and not an error: the result stays `different`, `error` stays empty and the closing
    // line is still printed.
    EXPECT_EQ(out.text(),
              "character 65 'A': only in b.pxl\n"
              "(drawn: a.pxl, then b.pxl, then where they differ: 1 black in a.pxl only, 2 in b.pxl only)\n"
              "(not drawn: character 65, 8200 x 8200 pixels, would be a sheet of 8211 x 8225 pixels, more than this "
              "program draws)\n"
              "a.pxl and b.pxl differ: 0 of 3 trailer fields, 1 of 2 characters\n");
    EXPECT_TRUE(error.empty()) << error;
}

}  // namespace
}  // namespace pxlshow
