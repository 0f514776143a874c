/*
 * Pins the exact text that print_listing produces for small fonts built in memory. Each test
 * describes a font with pxl_builder, and listing_of runs the bytes through the checker and
 * captures the printed text. Whole strings are compared, so a change to the spacing, signs or
 * rounding in the listing shows up here.
 */
#include "pxlshow/listing.h"

#include <gtest/gtest.h>

#include "console.h"
#include "pxl_builder.h"

namespace pxlshow {
namespace {

using testing::pxl_builder;

// A font that fails the check is reported but still printed, so the caller's text comparison runs
// as well.
std::string listing_of(const testing::built_pxl& b) {
    const pxl_font f = testing::check_bytes(b.bytes.data(), b.bytes.size());
    EXPECT_TRUE(f.sound());
    console out;
    print_listing(out.stream(), f, "font.pxl");
    return out.text();
}

TEST(listing, TrailerAndCharactersInCodeOrder) {
    // Rasters are stored 65 first, then 32; the listing goes by code.
    const auto b = pxl_builder()
                       .trailer(-5, 1000, 10 << 20)
                       .add(65, 0, 1, 0x80000, {"#.#", ".#."})
                       .add_blank(32, 0, 0, -2, 0, 0x40000)
                       .build();
    // Word 0 is the identification and 'A' takes words 1 and 2, one for each row, so the directory
    // starts at word 3 and the file has 3 + 512 + 5 = 520 words, 2080 bytes. The blank character
    // points at word 3 too, which is allowed because it has no raster words.
    EXPECT_EQ(listing_of(b),
              "font.pxl: 2080 bytes, directory at word 3\n"
              "check sum      -5 (0xFFFFFFFB)\n"
              "magnification  1000\n"
              "design size    10485760 (10.00000 pt)\n"
              "characters     2\n"
              "\n"
              "code width height  x-off  y-off raster-ptr   tfm-width (design size, pt)\n"
              "  32     0      0     -2      0          3      262144 (0.25000, 2.50000 pt)\n"
              "  65     3      2      0      1          1      524288 (0.50000, 5.00000 pt)\n");
}

// Fixed-point values with fraction bits, and negative ones, come out as
// numbers; unsigned fields with the top bit set stay positive.
TEST(listing, FixedPointAndSignedFields) {
    // clang-format off
    const auto b = pxl_builder()
                       .trailer(INT32_MIN, 2000, 0x00a80000)  // 10.5 pt
                       .add_blank(127, 40000, 0, -32768, 32767, -0x10000)
                       .build();
    // clang-format on
    EXPECT_EQ(listing_of(b),
              "font.pxl: 2072 bytes, directory at word 1\n"
              "check sum      -2147483648 (0x80000000)\n"
              "magnification  2000\n"
              "design size    11010048 (10.50000 pt)\n"
              "characters     1\n"
              "\n"
              "code width height  x-off  y-off raster-ptr   tfm-width (design size, pt)\n"
              " 127 40000      0 -32768  32767          1      -65536 (-0.06250, -0.65625 pt)\n");
}

// With nothing present the listing returns after the count: no blank line and no column heading
// follow.
TEST(listing, FontWithoutCharacters) {
    EXPECT_EQ(listing_of(pxl_builder().trailer(7, 1000, 1 << 20).build()),
              "font.pxl: 2072 bytes, directory at word 1\n"
              "check sum      7 (0x00000007)\n"
              "magnification  1000\n"
              "design size    1048576 (1.00000 pt)\n"
              "characters     0\n");
}

}  // namespace
}  // namespace pxlshow
