/*
 * Checks the layout, drawing and PNG output of the font sheet against fonts built in memory. Tests
 * of layout alone go from sound_font to plan_sheet, while those that draw use a read_back, which
 * supplies both the decoded font and the input that render_sheet reads rasters from. The main test
 * carries a sheet through write_png and back in through read_png, then compares it with the font
 * pixel by pixel.
 */
#include "pxlshow/png_sheet.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>

#include "pxl_builder.h"
#include "temp_dir.h"

namespace pxlshow {
namespace {

using testing::pxl_builder;

pxl_font sound_font(const testing::built_pxl& b) {
    pxl_font f = testing::check_bytes(b.bytes.data(), b.bytes.size());
    EXPECT_TRUE(f.sound());
    return f;
}

// A PNG file read back with libpng, as 8-bit RGB.
bool read_png(const std::string& path, rgb_image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return false;
    // The format is chosen between the two libpng calls: PNG_IMAGE_SIZE depends on it, and the
    // finishing read converts the pixels to it.
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) return false;
    return true;
}

bool same(rgb a, rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
bool is_black(rgb c) { return same(c, sheet_black); }

struct scale_case {
    int tallest;
    int scale;
};

class sheet_scale : public ::testing::TestWithParam<scale_case> {};

TEST_P(sheet_scale, SmallFontsAreMagnified) {
    const scale_case& c = GetParam();
    pxl_builder b;
    // The second character is one row high, so the case with tallest 0 really measures a font
    // whose tallest character has 1 row.
    b.add_blank(1, 3, static_cast<uint16_t>(c.tallest), 0, 0, 0).add_blank(2, 1, 1, 0, 0, 0);
    EXPECT_EQ(plan_sheet(sound_font(b.build())).scale, c.scale);
}

INSTANTIATE_TEST_SUITE_P(each, sheet_scale,
                         ::testing::Values(scale_case{0, 8}, scale_case{1, 8}, scale_case{8, 8}, scale_case{10, 6},
                                           scale_case{32, 2}, scale_case{49, 2}, scale_case{50, 1},
                                           scale_case{300, 1}));

// The font of the read-back test: offsets on every side of the raster, a
// raster two words wide, an empty character, and enough characters to wrap
// to a second grid row.
testing::built_pxl sheet_font() {
    pxl_builder b;
    b.add(65, 0, 2, 0, {".#.", "#.#", "###", "#.#"})
        .add(103, -1, 1, 0, {"##", "#.", "##", ".#", "##"})
        .add(39, 2, -3, 0, {"#", "#"})
        .add(7, 0, 0, 0, {std::string(33, '#'), "#" + std::string(31, '.') + "#"})
        .add_blank(32, 0, 0, 0, 0, 0);
    for (int code = 80; code < 93; ++code) b.add(code, 0, 1, 0, {code % 2 ? "#." : ".#", code % 3 ? "##" : "#."});
    return b.build();
}

TEST(png_sheet, PixelsReadBackMatchTheFont) {
    testing::read_back font(sheet_font().bytes);
    const pxl_font& f = font.font;
    ASSERT_TRUE(f.sound());
    const sheet_plan plan = plan_sheet(f);
    ASSERT_EQ(plan.codes.size(), 18u);
    EXPECT_EQ(plan.columns, 16);
    EXPECT_EQ(plan.rows, 2);
    EXPECT_EQ(plan.scale, 8);  // 5 rows tall: the largest magnification

    rgb_image drawn;
    std::string error;
    ASSERT_TRUE(render_sheet(font.in, f, plan, drawn, error)) << error;
    const temp_dir dir;
    const std::string path = dir.file("sheet.png");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(write_png(out, drawn, error)) << error;
    // Closing flushes the stream's buffer; until then read_png, which opens the path afresh, could
    // see a truncated file.
    ASSERT_EQ(std::fclose(out), 0);
    rgb_image image;
    ASSERT_TRUE(read_png(path, image));
    ASSERT_EQ(image.width, plan.width);
    ASSERT_EQ(image.height, plan.height);

    // Every font pixel is a scale x scale block, black exactly when the
    // font's pixel is, and there is no other black on the sheet.
    const int64_t s = plan.scale;
    int64_t black_in_font = 0;
    for (size_t k = 0; k < plan.codes.size(); ++k) {
        const int code = plan.codes[k];
        const pxl_char& c = f.chars[code];
        int64_t x0, y0;
        glyph_origin(f, plan, k, x0, y0);
        for (uint32_t row = 0; row < c.height; ++row)
            for (uint32_t col = 0; col < c.width; ++col) {
                const bool black = font.pixel(code, row, col);
                black_in_font += black ? 1 : 0;
                for (int64_t dy = 0; dy < s; ++dy)
                    for (int64_t dx = 0; dx < s; ++dx)
                        ASSERT_EQ(is_black(image.at(x0 + col * s + dx, y0 + row * s + dy)), black)
                            << "character " << code << " row " << row << " col " << col;
            }
    }
    // The loop above looks at the raster blocks only. Counting black over the whole sheet also
    // catches a stray black pixel in a margin, mark or label; at scale 8 each black font pixel
    // accounts for 64 sheet pixels.
    int64_t black_on_sheet = 0;
    for (int64_t y = 0; y < image.height; ++y)
        for (int64_t x = 0; x < image.width; ++x) black_on_sheet += is_black(image.at(x, y)) ? 1 : 0;
    EXPECT_EQ(black_on_sheet, black_in_font * s * s);
}

TEST(png_sheet, CellsAlignOnTheReferencePoint) {
    const pxl_font f = sound_font(sheet_font());
    const sheet_plan plan = plan_sheet(f);
    // 'A' (code 65, y offset 2) and '\'' (code 39, y offset -3, x offset 2)
    // place their reference pixels at the same spot of their cells.
    const auto cell_of = [&](int code) {
        // The position k in plan.codes, not the code, decides the cell. The codes run 7, 32, 39,
        // 65, 80 to 92, 103, so 'A' has k = 3 in the first grid row and 103 has k = 17, column 1
        // of the second.
        for (size_t k = 0; k < plan.codes.size(); ++k)
            if (plan.codes[k] == code) return k;
        return size_t{999};
    };
    for (int code : {65, 39, 103}) {
        const size_t k = cell_of(code);
        int64_t x, y;
        glyph_origin(f, plan, k, x, y);
        const int64_t cell_x = static_cast<int64_t>(k % 16) * plan.cell_width;
        const int64_t cell_y = static_cast<int64_t>(k / 16) * plan.cell_height;
        // The origin is the raster's top-left, so adding the offset times the scale gives the
        // reference pixel's corner, and taking away the cell's corner leaves a place that must not
        // vary between cells. For 103 the x offset is -1, which puts that pixel one column left of
        // the raster.
        EXPECT_EQ(x + f.chars[code].x_offset * plan.scale - cell_x, plan.ref_x) << code;
        EXPECT_EQ(y + f.chars[code].y_offset * plan.scale - cell_y, plan.ref_y) << code;
    }
    // The box holds 'A' from 2 rows above the reference row to 1 below,
    // and the apostrophe 3 below.
    EXPECT_EQ(plan.box_top, -2);
    // The apostrophe's rows 0 and 1 lie at 0 + 3 and 1 + 3 relative to the reference row, so the
    // box ends before row 5. Its x offset of 2 likewise gives the left edge, column -2.
    EXPECT_EQ(plan.box_top + plan.box_height, 5);
    EXPECT_EQ(plan.box_left, -2);
}

TEST(png_sheet, BaselineMarksAndLabels) {
    testing::read_back font(pxl_builder().add(5, 0, 0, 0, {"#"}).add(123, 0, 0, 0, {"."}).build().bytes);
    const pxl_font& f = font.font;
    const sheet_plan plan = plan_sheet(f);
    rgb_image image;
    std::string error;
    ASSERT_TRUE(render_sheet(font.in, f, plan, image, error));
    const int64_t s = plan.scale;
    for (size_t k = 0; k < 2; ++k) {
        const int64_t cell_x = static_cast<int64_t>(k) * plan.cell_width;
        // ref_y is the top of the reference pixel, so one scale further down is the first sheet
        // row beneath it. No vertical cell offset is added because both characters are in the
        // first grid row.
        const int64_t base_y = plan.ref_y + s;
        // The baseline runs to the cell's edges, under the reference row.
        EXPECT_TRUE(same(image.at(cell_x + 1, base_y), sheet_baseline)) << k;
        EXPECT_TRUE(same(image.at(cell_x + plan.cell_width - 1, base_y), sheet_baseline)) << k;
        EXPECT_TRUE(same(image.at(cell_x + 1, base_y - 1), sheet_white)) << k;
        // The reference point's cross and the tick above the glyph.
        EXPECT_TRUE(same(image.at(cell_x + plan.ref_x, base_y), sheet_reference)) << k;
        EXPECT_TRUE(same(image.at(cell_x + plan.ref_x, 2), sheet_reference)) << k;
        EXPECT_TRUE(same(image.at(0, 0), sheet_border));
    }
    // The labels: "5" one digit, "123" three, each centred under its cell.
    const auto label_pixels = [&](size_t k) {
        int64_t n = 0;
        for (int64_t y = plan.label_y; y < plan.cell_height; ++y)
            for (int64_t x = 0; x < plan.cell_width; ++x)
                n += same(image.at(static_cast<int64_t>(k) * plan.cell_width + x, y), sheet_label);
        return n;
    };
    // A digit pixel becomes a square of label_scale by label_scale sheet pixels, so the counts
    // below are set digit pixels times this area.
    const int64_t ls2 = int64_t{plan.label_scale} * plan.label_scale;
    EXPECT_EQ(label_pixels(0), 11 * ls2);             // the cells of "5"
    EXPECT_EQ(label_pixels(1), (8 + 11 + 10) * ls2);  // "1", "2", "3"
}

TEST(png_sheet, RefusesSheetsTooLargeToDraw) {
    // The offsets put the two single pixels at -32767 and 32768 in each direction, so the box is
    // 65536 pixels wide and high. Even at one sheet pixel for each font pixel that is 2^32, far
    // over the limit of 2^26.
    const auto b = pxl_builder().add(1, 32767, 32767, 0, {"#"}).add(2, -32768, -32768, 0, {"#"}).build();
    testing::read_back font(b.bytes);
    ASSERT_TRUE(font.font.sound());
    rgb_image image;
    std::string error;
    EXPECT_FALSE(render_sheet(font.in, font.font, plan_sheet(font.font), image, error));
    EXPECT_NE(error.find("more than this program draws"), std::string::npos) << error;
    EXPECT_TRUE(image.pixels.empty());
}

TEST(png_sheet, FontWithoutCharactersIsAnEmptyCell) {
    testing::read_back font(pxl_builder().build().bytes);
    // The list of codes is empty here, yet the plan keeps one column and one row, so there is
    // still a cell to draw.
    const sheet_plan plan = plan_sheet(font.font);
    EXPECT_EQ(plan.columns, 1);
    EXPECT_EQ(plan.rows, 1);
    rgb_image image;
    std::string error;
    EXPECT_TRUE(render_sheet(font.in, font.font, plan, image, error));
}

TEST(png_sheet, AStreamThatRefusesTheBytesIsReportedAndLeftToItsOwner) {
    rgb_image image;
    image.width = image.height = 1;
    image.pixels.assign(3, 255);
    std::string error;
    // A stream opened only for reading refuses writes, which makes write_png fail without needing
    // a full disk.
    std::FILE* read_only = std::fopen("/dev/null", "rb");
    ASSERT_NE(read_only, nullptr);
    EXPECT_FALSE(write_png(read_only, image, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::fclose(read_only), 0) << "the stream is still the caller's to close";
}

}  // namespace
}  // namespace pxlshow
