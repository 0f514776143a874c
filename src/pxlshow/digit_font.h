// A tiny built-in bitmap font for the decimal digits, 3 pixels wide and 5
// high, used to write character codes on the font sheet.
#pragma once

namespace pxlshow {

inline constexpr int digit_width = 3;
inline constexpr int digit_height = 5;

// Whether pixel (row, col) of `digit` (0..9) is inked; row 0 is the top.
// False for anything outside the 3 x 5 box or a digit outside 0..9.
bool digit_pixel(int digit, int row, int col);

}  // namespace pxlshow
