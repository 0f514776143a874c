/*
 * Renders the built-in digits to strings through digit_pixel, to check that they are distinct,
 * fill their height and leave everything outside their box blank.
 */
#include "pxlshow/digit_font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pxlshow {
namespace {

// Rows are joined top to bottom without separators, so character row * 3 + col is one pixel:
// ".#.##..#..#.###" reads .#. ##. .#. .#. ###.
std::string shape(int digit) {
    std::string s;
    for (int row = 0; row < digit_height; ++row)
        for (int col = 0; col < digit_width; ++col) s += digit_pixel(digit, row, col) ? '#' : '.';
    return s;
}

TEST(digit_font, TenDistinctDigitsUsingTheFullHeight) {
    std::set<std::string> shapes;
    for (int d = 0; d < 10; ++d) {
        const std::string s = shape(d);
        shapes.insert(s);
        // The first and last rows must each have ink.
        EXPECT_NE(s.substr(0, digit_width), "...") << d;
        EXPECT_NE(s.substr((digit_height - 1) * digit_width), "...") << d;
    }
    EXPECT_EQ(shapes.size(), 10u);
    EXPECT_EQ(shape(1), ".#.##..#..#.###");
    EXPECT_EQ(shape(8), "####.#####.####");
}

TEST(digit_font, NothingOutsideTheBox) {
    for (int d : {-1, 10}) EXPECT_EQ(shape(d), std::string(15, '.'));
    for (int d = 0; d < 10; ++d)
        for (int i = -1; i <= 5; ++i) {
            EXPECT_FALSE(digit_pixel(d, -1, i % 3));
            EXPECT_FALSE(digit_pixel(d, digit_height, i % 3));
            EXPECT_FALSE(digit_pixel(d, i, -1));
            EXPECT_FALSE(digit_pixel(d, i, digit_width));
        }
}

}  // namespace
}  // namespace pxlshow
