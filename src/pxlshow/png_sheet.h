// A picture of a whole font: every character present, in code order, in a
// grid of equal cells, 16 to a row.
//
// Every cell holds one character scaled by a whole factor, with its
// reference point at the same place in each cell, so the characters of a
// grid row stand on one line.  The reference point is taken as the lower
// left corner of the reference pixel (column x_offset, row y_offset of the
// raster), as for a font whose characters sit on the baseline with their
// bottom row just above it.  A thin blue baseline runs across the cell along
// the bottom edge of the reference pixel's row, and a small red cross sits
// on the reference point, with red ticks in the cell's top and bottom
// margins above and below it; both are drawn over white pixels only, so
// that every black pixel of the sheet is a black pixel of the font.  The
// character's code is written under it in a tiny digit font.
//
// The scale makes small fonts visible: at least 2 sheet pixels for each
// font pixel when the tallest character is less than 50 rows high.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pxlshow/pxl_file.h"

namespace pxlshow {

struct rgb {
    uint8_t r, g, b;
};

inline constexpr rgb sheet_white{255, 255, 255};
inline constexpr rgb sheet_black{0, 0, 0};
inline constexpr rgb sheet_baseline{110, 160, 255};
inline constexpr rgb sheet_reference{230, 40, 40};
inline constexpr rgb sheet_border{205, 205, 205};
inline constexpr rgb sheet_label{70, 70, 70};

// Where everything goes, in sheet pixels unless said otherwise.
struct sheet_plan {
    std::vector<int> codes;  // the characters drawn, in code order
    int scale = 1;           // sheet pixels for each font pixel
    int label_scale = 1;     // sheet pixels for each pixel of a digit
    int columns = 1, rows = 1;
    // The box, in font pixels relative to the reference pixel, that holds
    // every character: columns box_left .. box_left+box_width-1 and rows
    // box_top .. box_top+box_height-1.
    int64_t box_left = 0, box_top = 0, box_width = 1, box_height = 1;
    int64_t cell_width = 0, cell_height = 0;
    int64_t ref_x = 0, ref_y = 0;   // the reference pixel's top-left, within a cell
    int64_t label_y = 0;            // the top of the code's digits, within a cell
    int64_t width = 0, height = 0;  // of the whole sheet
};

// Lays out the sheet for `f`, which must be sound.
sheet_plan plan_sheet(const pxl_font& f);

// The sheet pixel at which the top-left pixel of the k-th character drawn
// (plan.codes[k]) has its top-left corner.
void glyph_origin(const pxl_font& f, const sheet_plan& plan, size_t k, int64_t& x, int64_t& y);

// The largest sheet this program draws, in pixels, and in each direction.
inline constexpr int64_t max_sheet_pixels = int64_t{1} << 26;
inline constexpr int64_t max_sheet_side = 100000;

// True when the sheet laid out would exceed those limits.
inline bool sheet_too_large(const sheet_plan& plan) {
    return plan.width > max_sheet_side || plan.height > max_sheet_side || plan.width * plan.height > max_sheet_pixels;
}

struct rgb_image {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows top first, 3 bytes a pixel

    rgb at(int64_t x, int64_t y) const;
};

// Draws the sheet, reading the rasters from `in`.  False, with a message in
// `error`, when it would exceed the limits above or a raster cannot be read.
bool render_sheet(pxl_input& in, const pxl_font& f, const sheet_plan& plan, rgb_image& image, std::string& error);

// Writes `image` as an 8-bit RGB PNG file to `out`, a stream that the
// caller owns and closes (the library never opens, closes or removes a
// file).  False, with a message in `error`, when libpng cannot write it.
bool write_png(std::FILE* out, const rgb_image& image, std::string& error);

}  // namespace pxlshow
