#include "pxlshow/glyphs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pxl/layout.h"
#include "pxlshow/cli.h"
#include "pxlshow/png_sheet.h"

#include "console.h"
#include "pxl_builder.h"
#include "temp_dir.h"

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

class glyphs : public ::testing::TestWithParam<drawing> {};

TEST_P(glyphs, DrawsRowsAndReference) {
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

INSTANTIATE_TEST_SUITE_P(each, glyphs, ::testing::ValuesIn(drawings),
                         [](const auto& test) { return std::string(test.param.name); });

// A font with one character of the given size, as far as glyph_drawable
// looks: the directory entry and the raster's soundness.
pxl_font one_character(int code, uint16_t width, uint16_t height) {
    pxl_font f;
    f.frame_ok = true;
    f.chars[code] = pxl_char{width, height, 0, 0, 1, 0};
    f.raster_ok[code] = true;
    return f;
}

// --glyphs draws what --png would draw: a character whose sheet alone, as
// --png lays it out, exceeds the limits is refused, and one just inside
// them is drawn.
TEST(glyph_drawable, RefusesWhatThePngSheetWouldRefuse) {
    struct size_case {
        uint16_t width, height;
        bool drawable;
    };
    const size_case cases[] = {
        {3, 2, true},          {8000, 8000, true},  // a sheet of 8011 x 8030 pixels
        {8200, 8200, false},                        // 8211 x 8230: more pixels than 2^26
        {65535, 1, false},                          // drawn 8 times as large, wider than 100000
        {32767, 32767, false},
    };
    for (const size_case& c : cases) {
        const pxl_font f = one_character(65, c.width, c.height);
        std::string why;
        EXPECT_EQ(glyph_drawable(f, 65, why), c.drawable) << c.width << " x " << c.height;
        EXPECT_EQ(c.drawable, !sheet_too_large(plan_sheet(f))) << "as --png decides, " << c.width << " x " << c.height;
        EXPECT_EQ(why.empty(), c.drawable) << why;
    }
    std::string why;
    glyph_drawable(one_character(7, 32767, 32767), 7, why);
    EXPECT_EQ(why,
              "character 7, 32767 x 32767 pixels, would be a sheet of 32778 x 32792 pixels, more than this program "
              "draws");
}

// The file that made the terminal receive some 137 GB of text: characters
// of 32767 x 32767 pixels sharing one raster, held by a sparse file.  Each
// is refused with --png's kind of message and exit status; the small
// character beside them is still drawn.
TEST(glyph_drawable, HugeCharactersOfASparseFileAreRefusedAndTheOthersDrawn) {
    temp_dir dir;
    constexpr uint16_t side = 32767;
    const int64_t raster_words = pxl::row_words(side) * side;
    const int64_t dir_ptr = 1 + raster_words + 1;  // the huge raster, then a one-word raster
    std::vector<uint8_t> tail((pxl::dir_words + pxl::trailer_words) * 4, 0);
    auto put = [](std::vector<uint8_t>& b, std::size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
    };
    auto entry = [&](int code, uint16_t w, uint16_t h, uint32_t raster) {
        const std::size_t e = static_cast<std::size_t>(code) * pxl::dir_entry_bytes;
        put(tail, e + pxl::entry_width, w, 2);
        put(tail, e + pxl::entry_height, h, 2);
        put(tail, e + pxl::entry_raster_ptr, raster, 4);
    };
    for (int code : {65, 66, 67}) entry(code, side, side, 1);
    entry(68, 1, 1, static_cast<uint32_t>(1 + raster_words));
    const std::size_t t = pxl::dir_words * 4;
    put(tail, t + 4 * pxl::trailer_mag, 1000, 4);
    put(tail, t + 4 * pxl::trailer_design_size, 10 << 20, 4);
    put(tail, t + 4 * pxl::trailer_dir_ptr, static_cast<uint32_t>(dir_ptr), 4);
    put(tail, t + 4 * pxl::trailer_id, pxl::id, 4);
    std::vector<uint8_t> head(4, 0);
    put(head, 0, pxl::id, 4);
    const std::string path = dir.file("sparse.pxl");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), 4);
    const uint8_t black[4] = {0x80, 0, 0, 0};
    ASSERT_EQ(pwrite(fd, black, 4, 4 * (1 + raster_words)), 4);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), 4 * dir_ptr), static_cast<ssize_t>(tail.size()));
    close(fd);

    const char* argv[] = {"pxlshow", "--glyphs", path.c_str(), nullptr};
    console out_console, err_console;
    const int status = run(3, argv, out_console.stream(), err_console.stream());
    const std::string out = out_console.text();
    const std::string err = err_console.text();
    EXPECT_EQ(status, exit_broken);
    std::string expected_err;
    for (int code : {65, 66, 67}) {
        expected_err += "pxlshow: " + path + ": character " + std::to_string(code) +
                        ", 32767 x 32767 pixels, would be a sheet of 32778 x 32792 pixels, more than this program "
                        "draws\n";
    }
    EXPECT_EQ(err, expected_err);
    EXPECT_EQ(out, "character 68 'D': width 1, height 1, x offset 0, y offset 0, tfm width 0\n> @\n  ^\n\n");
}

}  // namespace
}  // namespace pxlshow
