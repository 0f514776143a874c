#include "pxlshow/glyphs.h"

#include <gtest/gtest.h>

#include "console.h"
#include "pxl_builder.h"

namespace pxlshow {
namespace {

using testing::pxl_builder;

struct drawing {
    const char* name;
    pxl_builder font;
    int code;
    std::string expected;
};

void PrintTo(const drawing& d, std::ostream* os) { *os << d.name; }

class Glyphs : public ::testing::TestWithParam<drawing> {};

TEST_P(Glyphs, DrawsRowsAndReference) {
    const drawing& d = GetParam();
    const auto b = d.font.build();
    testing::read_back r(b.bytes);
    ASSERT_TRUE(r.font.sound());
    console out;
    EXPECT_TRUE(draw_glyph(out.stream(), r.in, r.font, d.code));
    EXPECT_EQ(out.text(), d.expected);
}

const drawing drawings[] = {
    {"white_reference_pixel_inside", pxl_builder().add(65, 0, 1, 0x80000, {"#.#", ".#."}), 65,
     "character 65 'A': width 3, height 2, x offset 0, y offset 1, tfm width 524288\n"
     "  #.#\n"
     "> +#.\n"
     "  ^\n"
     "\n"},
    {"black_reference_pixel_inside", pxl_builder().add(67, 1, 1, 0, {"#.", "##"}), 67,
     "character 67 'C': width 2, height 2, x offset 1, y offset 1, tfm width 0\n"
     "  #.\n"
     "> #@\n"
     "   ^\n"
     "\n"},
    // A character right of and above its reference point, as a superscript
    // is: the drawing grows left and down with blanks to reach it.
    {"reference_pixel_left_and_below", pxl_builder().add(66, -2, 2, 0, {"##"}), 66,
     "character 66 'B': width 2, height 1, x offset -2, y offset 2, tfm width 0\n"
     "    ##\n"
     "      \n"
     "> +   \n"
     "  ^\n"
     "\n"},
    {"reference_pixel_right_and_above", pxl_builder().add(1, 3, -1, 0, {"#."}), 1,
     "character 1: width 2, height 1, x offset 3, y offset -1, tfm width 0\n"
     ">    +\n"
     "  #.  \n"
     "     ^\n"
     "\n"},
    {"reference_pixel_just_past_reach", pxl_builder().add(68, 65, 0, 0, {"#"}), 68,
     "character 68 'D': width 1, height 1, x offset 65, y offset 0, tfm width 0\n"
     "(the reference pixel, column 65 row 0, is too far outside the raster to be drawn)\n"
     "  #\n"
     "\n"},
    {"reference_pixel_at_reach", pxl_builder().add(2, 0, -64, 0, {"#"}), 2,
     (std::string("character 2: width 1, height 1, x offset 0, y offset -64, tfm width 0\n> +\n") +
      [] {
          std::string s;
          for (int i = 0; i < 63; ++i) s += "   \n";
          return s;
      }() +
      "  #\n  ^\n\n")},
    {"empty_character", pxl_builder().add_blank(32, 0, 0, 0, 0, 0), 32,
     "character 32: width 0, height 0, x offset 0, y offset 0, tfm width 0\n"
     "> +\n"
     "  ^\n"
     "\n"},
    // Wider than a word: the second word's pixel is drawn at column 32.
    {"two_words_a_row", pxl_builder().add(3, 0, 0, 0, {std::string(32, '.') + "#"}), 3,
     "character 3: width 33, height 1, x offset 0, y offset 0, tfm width 0\n"
     "> +...............................#\n"
     "  ^\n"
     "\n"},
};

INSTANTIATE_TEST_SUITE_P(Each, Glyphs, ::testing::ValuesIn(drawings),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pxlshow
