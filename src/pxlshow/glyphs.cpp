/*
 * Draws a character as text, one raster row at a time, and decides beforehand whether it is small
 * enough to draw. The size test borrows the layout of the PNG sheet, so terminal and sheet refuse
 * the same characters. draw_glyph does not make that test itself; its caller has to ask
 * glyph_drawable first.
 */
#include "pxlshow/glyphs.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pxlshow/png_sheet.h"

namespace pxlshow {

// Works on a copy of the font in which only this character's raster is marked sound, so the plan
// is for a sheet of it alone and the caller's font is unchanged. `why` is written only on refusal.
bool glyph_drawable(const pxl_font& f, int code, std::string& why) {
    pxl_font alone = f;
    alone.raster_ok.fill(false);
    alone.raster_ok[code] = true;
    const sheet_plan plan = plan_sheet(alone);
    if (!sheet_too_large(plan)) return true;
    const pxl_char& c = f.chars[code];
    char text[200];
    std::snprintf(text, sizeof text,
                  "character %d, %u x %u pixels, would be a sheet of %lld x %lld pixels, more than this program draws",
                  code, static_cast<unsigned>(c.width), static_cast<unsigned>(c.height),
                  static_cast<long long>(plan.width), static_cast<long long>(plan.height));
    why = text;
    return false;
}

void print_char_name(std::FILE* out, int code) {
    std::fprintf(out, "character %d", code);
    // Codes 33 to 126 are shown; the space and the control codes would be invisible or upset the
    // terminal.
    if (code > 32 && code < 127) std::fprintf(out, " '%c'", code);
    std::fputc(':', out);
}

bool draw_glyph(std::FILE* out, pxl_input& in, const pxl_font& f, int code) {
    const pxl_char& c = f.chars[code];
    const int64_t width = c.width;
    const int64_t height = c.height;
    const int64_t ref_col = c.x_offset;
    const int64_t ref_row = c.y_offset;

    print_char_name(out, code);
    std::fprintf(out, " width %lld, height %lld, x offset %lld, y offset %lld, tfm width %ld\n",
                 static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(ref_col),
                 static_cast<long long>(ref_row), static_cast<long>(c.tfm_width));

    // How far the reference pixel lies outside the raster, in each direction.
    const int64_t out_left = std::max<int64_t>(0, -ref_col);
    // The last column is width - 1: with width 1 and x offset 65 the distance is 65, one past
    // max_reach, so no mark is drawn. An empty raster has last column -1, so offset 0 is 1
    // outside.
    const int64_t out_right = std::max<int64_t>(0, ref_col - (width - 1));
    const int64_t out_top = std::max<int64_t>(0, -ref_row);
    const int64_t out_bottom = std::max<int64_t>(0, ref_row - (height - 1));
    const bool marked = std::max({out_left, out_right, out_top, out_bottom}) <= max_reach;
    if (!marked) {
        std::fprintf(out,
                     "(the reference pixel, column %lld row %lld, is too far outside the "
                     "raster to be drawn)\n",
                     static_cast<long long>(ref_col), static_cast<long long>(ref_row));
    }

    int64_t col0 = 0, col1 = width, row0 = 0, row1 = height;  // half-open
    if (marked) {
        // Widens the ranges just enough to hold the reference pixel. With width 2 and x offset -2,
        // columns run from -2 up to but not including 2. An empty character still gets one cell.
        col0 = std::min(col0, ref_col);
        col1 = std::max(col1, ref_col + 1);
        row0 = std::min(row0, ref_row);
        row1 = std::max(row1, ref_row + 1);
    }

    std::string line;
    std::vector<uint32_t> words;
    for (int64_t row = row0; row < row1; ++row) {
        const bool row_inside = row >= 0 && row < height;
        // Rows added by the widening have no raster data and are not read. On a failed read, the
        // heading and earlier rows have already been printed.
        if (row_inside && !read_row(in, c, static_cast<uint32_t>(row), words)) return false;
        line.assign(marked && row == ref_row ? "> " : "  ");
        for (int64_t col = col0; col < col1; ++col) {
            const bool inside = row_inside && col >= 0 && col < width;
            // `inside` is tested first, so black_at is not called with a column outside the raster
            // or with words left from another row.
            const bool black = inside && black_at(words, static_cast<uint32_t>(col));
            line.push_back(glyph_cell(inside, black, marked && row == ref_row && col == ref_col));
        }
        line.push_back('\n');
        std::fputs(line.c_str(), out);
    }
    if (marked) {
        // Two spaces for the row margin, then one for each column before the reference pixel: x
        // offset 3 with col0 = 0 gives five.
        line.assign(static_cast<size_t>(2 + ref_col - col0), ' ');
        line.append("^\n");
        std::fputs(line.c_str(), out);
    }
    std::fputc('\n', out);
    return true;
}

}  // namespace pxlshow
