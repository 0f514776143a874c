/*
 * Lays out a font's characters in a bordered grid, paints them into an RGB image in memory and
 * writes that image as a PNG. plan_sheet fixes all the measurements first, without reading
 * rasters, so a sheet can be refused before memory is taken for it. render_sheet then paints from
 * the same plan, fetching raster rows as it goes, and write_png encodes the finished pixels. All
 * cells share one box, measured from the reference pixel, so baselines line up along a row of the
 * grid.
 */
#include "pxlshow/png_sheet.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pxlshow/digit_font.h"

namespace pxlshow {
namespace {

// Codes are at most three digits; the digits stand one digit pixel apart.
constexpr int label_digits_max = 3;

// The gap after the last digit is not counted: three digits at label scale 2 take (3 * 4 - 1) * 2
// = 22 pixels.
int64_t label_width(int digits, int label_scale) { return (int64_t{digits} * (digit_width + 1) - 1) * label_scale; }

int64_t margin(int scale) { return 2 * int64_t{scale} + 3; }

struct painter {
    rgb_image& image;

    // Pixels outside the image are dropped, so callers need not clip their shapes.
    void put(int64_t x, int64_t y, rgb c) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
        uint8_t* p = &image.pixels[static_cast<size_t>((y * image.width + x) * 3)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    // Marks go over white and over other marks, never over black.
    void mark(int64_t x, int64_t y, rgb c) {
        // The bounds are tested here as well as in put, because at() reads without checking.
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
        const rgb now = image.at(x, y);
        if (now.r == 0 && now.g == 0 && now.b == 0) return;
        put(x, y, c);
    }
    void block(int64_t x, int64_t y, int64_t side, rgb c) {
        for (int64_t dy = 0; dy < side; ++dy)
            for (int64_t dx = 0; dx < side; ++dx) put(x + dx, y + dy, c);
    }
};

}  // namespace

// (x, y) must lie inside the image; pixels are stored row by row, three bytes each.
rgb rgb_image::at(int64_t x, int64_t y) const {
    const uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 3)];
    return rgb{p[0], p[1], p[2]};
}

sheet_plan plan_sheet(const pxl_font& f) {
    sheet_plan plan;
    int64_t tallest = 0;
    // The box always holds the reference pixel itself.
    int64_t left = 0, right = 1, top = 0, bottom = 1;
    for (int code = 0; code < 128; ++code) {
        // Characters without a usable raster get no cell, so positions in the grid follow
        // plan.codes and not the character codes.
        if (!f.raster_ok[code]) continue;
        plan.codes.push_back(code);
        const pxl_char& c = f.chars[code];
        tallest = std::max<int64_t>(tallest, c.height);
        if (c.width == 0 || c.height == 0) continue;  // no pixels to hold
        // Edges are relative to the reference pixel: width 3 with x offset 1 spans -1 to 2, end
        // excluded.
        left = std::min<int64_t>(left, -int64_t{c.x_offset});
        right = std::max<int64_t>(right, int64_t{c.width} - c.x_offset);
        top = std::min<int64_t>(top, -int64_t{c.y_offset});
        bottom = std::max<int64_t>(bottom, int64_t{c.height} - c.y_offset);
    }

    // Small fonts are enlarged: a tallest character of 10 rows gives 64 / 10 = 6, one of 2 rows is
    // held to 8, and one of 49 rows is raised to 2. The inner max avoids dividing by zero when all
    // characters are blank.
    plan.scale = tallest >= 50 ? 1 : static_cast<int>(std::clamp<int64_t>(64 / std::max<int64_t>(tallest, 1), 2, 8));
    plan.label_scale = plan.scale >= 6 ? 3 : 2;
    plan.box_left = left;
    plan.box_top = top;
    plan.box_width = right - left;
    plan.box_height = bottom - top;

    const int64_t s = plan.scale;
    const int64_t pad = margin(plan.scale);
    // A cell is at least wide enough for a three-digit code, however narrow the glyphs.
    const int64_t inner = std::max(plan.box_width * s, label_width(label_digits_max, plan.label_scale));
    plan.cell_width = inner + 2 * pad;
    // Centres the box when the label is wider; subtracting left * s moves from the box's edge to
    // the reference pixel.
    plan.ref_x = pad + (inner - plan.box_width * s) / 2 - left * s;
    plan.ref_y = pad - top * s;
    plan.label_y = pad + plan.box_height * s + pad;
    plan.cell_height = plan.label_y + int64_t{digit_height} * plan.label_scale + 2 * plan.label_scale;

    const int count = static_cast<int>(plan.codes.size());
    // 20 characters give 16 columns and (20 + 15) / 16 = 2 rows. A font with none still gets one
    // empty cell, and the columns are never zero as a divisor.
    plan.columns = std::clamp(count, 1, 16);
    plan.rows = std::max(1, (count + plan.columns - 1) / plan.columns);
    // One more pixel for the border on the right and at the bottom.
    plan.width = plan.columns * plan.cell_width + 1;
    // One character of 32767 x 32767 with zero offsets has scale 1 and margins of 5, so its sheet
    // is 32767 + 10 + 1 = 32778 wide and 32767 + 10 + 10 + 4 + 1 = 32792 high.
    plan.height = plan.rows * plan.cell_height + 1;
    return plan;
}

// `k` is an index into plan.codes, not a character code. The result is the sheet position of the
// raster's top-left corner.
void glyph_origin(const pxl_font& f, const sheet_plan& plan, size_t k, int64_t& x, int64_t& y) {
    const pxl_char& c = f.chars[plan.codes[k]];
    const int64_t col = static_cast<int64_t>(k) % plan.columns;
    const int64_t row = static_cast<int64_t>(k) / plan.columns;
    x = col * plan.cell_width + plan.ref_x - int64_t{c.x_offset} * plan.scale;
    y = row * plan.cell_height + plan.ref_y - int64_t{c.y_offset} * plan.scale;
}

bool render_sheet(pxl_input& in, const pxl_font& f, const sheet_plan& plan, rgb_image& image, std::string& error) {
    // This has to precede the allocation below, whose size is the product of the plan's
    // dimensions.
    if (sheet_too_large(plan)) {
        char text[160];
        std::snprintf(text, sizeof text, "the sheet would be %lld x %lld pixels, more than this program draws",
                      static_cast<long long>(plan.width), static_cast<long long>(plan.height));
        error = text;
        return false;
    }
    image.width = plan.width;
    image.height = plan.height;
    // Starts all white, which the marks rely on: they skip black pixels.
    image.pixels.assign(static_cast<size_t>(plan.width * plan.height * 3), 255);
    painter p{image};

    // The inclusive end draws the closing line, at the extra last pixel of the width.
    for (int64_t x = 0; x <= plan.columns; ++x)
        for (int64_t y = 0; y < image.height; ++y) p.put(x * plan.cell_width, y, sheet_border);
    for (int64_t y = 0; y <= plan.rows; ++y)
        for (int64_t x = 0; x < image.width; ++x) p.put(x, y * plan.cell_height, sheet_border);

    const int64_t s = plan.scale;
    const int64_t pad = margin(plan.scale);
    std::vector<uint32_t> words;
    for (size_t k = 0; k < plan.codes.size(); ++k) {
        const int code = plan.codes[k];
        const pxl_char& c = f.chars[code];
        const int64_t cell_x = static_cast<int64_t>(k) % plan.columns * plan.cell_width;
        const int64_t cell_y = static_cast<int64_t>(k) / plan.columns * plan.cell_height;

        int64_t gx, gy;
        glyph_origin(f, plan, k, gx, gy);
        for (uint32_t row = 0; row < c.height; ++row) {
            // A failed read leaves the image partly painted, so it is of use only when this
            // function returns true.
            if (!read_row(in, c, row, words)) {
                error = "cannot read the font: " + in.error();
                return false;
            }
            for (uint32_t col = 0; col < c.width; ++col) {
                if (black_at(words, col)) p.block(gx + col * s, gy + row * s, s, sheet_black);
            }
        }

        // The baseline, along the bottom edge of the reference pixel's row.
        const int64_t cx = cell_x + plan.ref_x;
        // Adding s gives the first pixel row below the reference pixel.
        const int64_t cy = cell_y + plan.ref_y + s;
        for (int64_t x = cell_x + 1; x < cell_x + plan.cell_width; ++x) p.mark(x, cy, sheet_baseline);

        // The cross on the reference point, and the ticks in the margins.
        const int64_t arm = std::max<int64_t>(3, s + 1);
        // The arms run from -arm to arm - 1, an even length about the pixel's lower left corner: 6
        // pixels at scale 1, 18 at scale 8.
        for (int64_t d = -arm; d < arm; ++d) {
            p.mark(cx + d, cy, sheet_reference);
            p.mark(cx, cy + d, sheet_reference);
        }
        const int64_t box_bottom = cell_y + pad + plan.box_height * s;
        // The ticks stay in the margins above and below the box, clear of the border.
        for (int64_t y = cell_y + 2; y < cell_y + pad - 1; ++y) p.mark(cx, y, sheet_reference);
        for (int64_t y = box_bottom + 1; y < box_bottom + pad - 1; ++y) p.mark(cx, y, sheet_reference);

        // The code, centred under the cell.
        char digits[8];
        const int n = std::snprintf(digits, sizeof digits, "%d", code);
        const int64_t ls = plan.label_scale;
        int64_t x = cell_x + (plan.cell_width - label_width(n, plan.label_scale)) / 2;
        const int64_t y = cell_y + plan.label_y;
        // Each digit advances by its width plus a gap of one digit pixel, both scaled.
        for (int i = 0; i < n; ++i, x += (digit_width + 1) * ls)
            for (int row = 0; row < digit_height; ++row)
                for (int col = 0; col < digit_width; ++col)
                    if (digit_pixel(digits[i] - '0', row, col)) p.block(x + col * ls, y + row * ls, ls, sheet_label);
    }
    return true;
}

bool write_png(std::FILE* out, const rgb_image& image, std::string& error) {
    png_image png;
    // libpng requires the structure to be zeroed and its version set before use.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // The stride is positive, so rows go out from the top down. The casts need dimensions that fit
    // 32 bits, as the limits in render_sheet are checked before painting.
    if (png_image_write_to_stdio(&png, out, 0, image.pixels.data(), static_cast<png_int_32>(image.width * 3),
                                 nullptr) == 0) {
        // The message lives inside `png`, so it is copied out before the function returns.
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace pxlshow
