// Characters drawn in the terminal, one text line per raster row.
//
// A black pixel is '#', a white one '.'.  The reference pixel, the one in
// column x_offset and row y_offset counted from the raster's top-left pixel,
// is '@' when black and '+' when white; its row is marked with '>' on the
// left and its column with '^' on a line below the drawing.  When the
// reference pixel lies outside the raster, the drawing is widened to reach
// it, with blanks for the cells outside the raster; but by no more than
// max_reach cells, so that a wild offset cannot flood the terminal: past
// that the heading says where the reference pixel is and no mark is drawn.
// A character that --png would refuse to draw, alone on its sheet, is not
// drawn here either: its text would run to gigabytes.
#pragma once

#include <cstdio>
#include <string>

#include "pxlshow/pxl_file.h"

namespace pxlshow {

inline constexpr int max_reach = 64;

// Draws character `code`, which must be present with a sound raster,
// followed by a blank line.  Its rows are read from `in` as they are drawn;
// false when one cannot be read (in.error() says why).
bool draw_glyph(std::FILE* out, pxl_input& in, const pxl_font& f, int code);

// False when character `code` (present, sound) is too large to be drawn:
// the sheet of it alone exceeds png_sheet's limits.  `why` then says so.
bool glyph_drawable(const pxl_font& f, int code, std::string& why);

// The text of one cell of a drawing: a pixel inside the raster or a blank
// outside it, and the reference pixel wherever it lies.
inline char glyph_cell(bool inside, bool black, bool reference) {
    if (reference) return black ? '@' : '+';
    if (!inside) return ' ';
    return black ? '#' : '.';
}

// The heading line of a drawing: the code, the character itself when it is
// printable, and a colon.
void print_char_name(std::FILE* out, int code);

}  // namespace pxlshow
