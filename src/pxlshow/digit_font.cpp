/*
 * Answers whether one cell of a decimal digit is inked, from ten constant strings of 15 characters
 * indexed by digit.
 */
#include "pxlshow/digit_font.h"

namespace pxlshow {
namespace {

// One string of five rows of three cells for each digit.
constexpr const char* shapes[10] = {
    "###"
    "#.#"
    "#.#"
    "#.#"
    "###",

    ".#."
    "##."
    ".#."
    ".#."
    "###",

    "###"
    "..#"
    "###"
    "#.."
    "###",

    "###"
    "..#"
    ".##"
    "..#"
    "###",

    "#.#"
    "#.#"
    "###"
    "..#"
    "..#",

    "###"
    "#.."
    "###"
    "..#"
    "###",

    "###"
    "#.."
    "###"
    "#.#"
    "###",

    "###"
    "..#"
    ".#."
    ".#."
    ".#.",

    "###"
    "#.#"
    "###"
    "#.#"
    "###",

    "###"
    "#.#"
    "###"
    "..#"
    "###",
};

}  // namespace

bool digit_pixel(int digit, int row, int col) {
    // The range test comes first: column 3 would otherwise read the next row's first cell.
    if (digit < 0 || digit > 9 || row < 0 || row >= digit_height || col < 0 || col >= digit_width) return false;
    // Rows lie end to end: row 1, column 0 is index 3.
    return shapes[digit][row * digit_width + col] == '#';
}

}  // namespace pxlshow
