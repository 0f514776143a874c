/*
 * Compares two fonts field by field and pixel by pixel, prints what differs and can draw differing
 * characters next to each other. compare_fonts goes through the trailer and then the 128 codes,
 * asks count_differing_pixels about characters present in both, and calls draw_side_by_side when
 * drawing is wanted. All geometry uses one system of rows and columns in which the reference pixel
 * is row 0, column 0, so rasters with different offsets line up. Rasters are read row by row from
 * the two inputs, and a failed read ends the whole comparison.
 */
#include "pxlshow/compare.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "pxlshow/glyphs.h"

namespace pxlshow {
namespace {

// A character's raster in columns and rows counted from its reference pixel.
struct box {
    // 64 bits hold the edges even when a large offset and a large size are added.
    int64_t left = 0, top = 0, width = 0, height = 0;

    int64_t right() const { return left + width; }
    int64_t bottom() const { return top + height; }
    bool empty() const { return width == 0 || height == 0; }
    // The right and bottom edges are exclusive: a box with left 0 and width 3 holds columns 0, 1
    // and 2.
    bool holds(int64_t row, int64_t col) const { return row >= top && row < bottom() && col >= left && col < right(); }
};

// The offsets are widened before they are negated, so the most negative one can't overflow. A
// height of 2 with y offset 1 gives top -1 and bottom 1, that is rows -1 and 0.
box box_of(const pxl_char& c) {
    return box{-int64_t{c.x_offset}, -int64_t{c.y_offset}, int64_t{c.width}, int64_t{c.height}};
}

// The 32 pixels of a row from column `col` on, leftmost in the top bit;
// 0 past the row's last word.
uint32_t bits_from(const std::vector<uint32_t>& row, int64_t col) {
    // `col` must not be negative. For column 40 the word is 1 and the shift 8: the result is the
    // low 24 bits of word 1 followed by the top 8 bits of word 2.
    const size_t i = static_cast<size_t>(col / 32);
    const int shift = static_cast<int>(col % 32);
    const uint32_t high = i < row.size() ? row[i] : 0;
    // Returning here is required, not just quicker: the line below would shift a 32-bit value by
    // 32, which is undefined.
    if (shift == 0) return high;
    const uint32_t low = i + 1 < row.size() ? row[i + 1] : 0;
    return high << shift | low >> (32 - shift);
}

// Adds to `count` without clearing it, so the caller starts it at 0. Whole words are counted, so
// the result is right only if the bits past the character's width are 0.
bool count_black(pxl_input& in, const pxl_char& c, int64_t& count) {
    std::vector<uint32_t> row;
    for (uint32_t r = 0; r < c.height; ++r) {
        if (!read_row(in, c, r, row)) return false;
        for (uint32_t w : row) count += std::popcount(w);
    }
    return true;
}

// The pixels black in both characters, placed on one reference pixel:
// only where their rasters overlap.
bool count_common(pxl_input& in_a, const pxl_char& a, pxl_input& in_b, const pxl_char& b, int64_t& count) {
    const box ba = box_of(a), bb = box_of(b);
    const int64_t top = std::max(ba.top, bb.top), bottom = std::min(ba.bottom(), bb.bottom());
    const int64_t left = std::max(ba.left, bb.left), right = std::min(ba.right(), bb.right());
    std::vector<uint32_t> row_a, row_b;
    // Rasters that don't overlap leave an empty range of rows or columns, and then nothing is read
    // and nothing added. Inside the overlap the row numbers passed to read_row can't be negative.
    for (int64_t r = top; r < bottom && left < right; ++r) {
        if (!read_row(in_a, a, static_cast<uint32_t>(r - ba.top), row_a) ||
            !read_row(in_b, b, static_cast<uint32_t>(r - bb.top), row_b)) {
            return false;
        }
        for (int64_t col = left; col < right; col += 32) {
            const int64_t n = std::min<int64_t>(32, right - col);
            // Keeps the top n bits, for the last step of a row: n = 5 gives 0xF8000000. A full
            // step is a case of its own because shifting by 32 is undefined.
            const uint32_t mask = n == 32 ? ~uint32_t{0} : ~(~uint32_t{0} >> n);
            count += std::popcount(bits_from(row_a, col - ba.left) & bits_from(row_b, col - bb.left) & mask);
        }
    }
    return true;
}

std::string text_of(const char* format, long long a, long long b) {
    char text[96];
    // The longest text, a tfm width with two 20-character numbers, is 53 characters, well within
    // the buffer.
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The fields of two characters present in both that differ, as "width 3 /
// 4" and so on.
std::vector<std::string> field_differences(const pxl_char& a, const pxl_char& b) {
    std::vector<std::string> out;
    // The values are widened to long long so that a single format type serves signed and unsigned
    // fields alike.
    const struct {
        const char* format;
        long long a, b;
    } fields[] = {
        {"width %lld / %lld", a.width, b.width},
        {"height %lld / %lld", a.height, b.height},
        {"x offset %lld / %lld", a.x_offset, b.x_offset},
        {"y offset %lld / %lld", a.y_offset, b.y_offset},
        {"tfm width %lld / %lld", a.tfm_width, b.tfm_width},
    };
    for (const auto& field : fields) {
        if (field.a != field.b) out.push_back(text_of(field.format, field.a, field.b));
    }
    return out;
}

// The message for a raster that could not be read, naming the file.
std::string read_failure(const font_source& a, const font_source& b) {
    // Call this only after a read has failed: the second font is blamed whenever the first has no
    // error recorded.
    const font_source& failed = a.in.error().empty() ? b : a;
    return std::string("cannot read ") + failed.name + ": " + failed.in.error();
}

// The tfm width is left out on purpose, as it doesn't change the drawing.
bool same_shape(const pxl_char& a, const pxl_char& b) {
    return a.width == b.width && a.height == b.height && a.x_offset == b.x_offset && a.y_offset == b.y_offset;
}

// Character `code` of each font, or none where a font lacks it, drawn side
// by side on one reference pixel, then their difference: '1' black in the
// first only, '2' in the second only.  False when a raster cannot be read.
bool draw_side_by_side(std::FILE* out, int code, const font_source& fa, const font_source& fb) {
    const pxl_char* a = fa.font.chars[code].present() ? &fa.font.chars[code] : nullptr;
    const pxl_char* b = fb.font.chars[code].present() ? &fb.font.chars[code] : nullptr;
    const box ba = a != nullptr ? box_of(*a) : box{};
    const box bb = b != nullptr ? box_of(*b) : box{};
    // The frame holds both rasters and the reference pixel, unless they
    // lie so far apart that the drawing would be mostly blank: then each
    // is drawn on its own.
    box frame{0, 0, 1, 1};
    // Both start at 1, the size of the reference pixel that the frame holds from the beginning.
    int64_t widest = 1, tallest = 1;
    for (const box& x : {ba, bb}) {
        if (x.empty()) continue;
        // The new size has to be worked out from the old right and bottom edges before left and
        // top are replaced. A box of 3 by 2 with top -1 turns the starting frame into left 0, top
        // -1, width 3, height 2.
        const int64_t left = std::min(frame.left, x.left), top = std::min(frame.top, x.top);
        frame.width = std::max(frame.right(), x.right()) - left;
        frame.height = std::max(frame.bottom(), x.bottom()) - top;
        frame.left = left;
        frame.top = top;
        widest = std::max(widest, x.width);
        tallest = std::max(tallest, x.height);
    }
    // The limit is relative to the largest raster, so a big character isn't refused for its own
    // size, only for the blank space between the parts.
    if (frame.width > widest + max_reach || frame.height > tallest + max_reach) {
        std::fprintf(out, "(too far apart to be drawn side by side: first %s, then %s)\n", fa.name, fb.name);
        if (a != nullptr && !draw_glyph(out, fa.in, fa.font, code)) return false;
        return b == nullptr || draw_glyph(out, fb.in, fb.font, code);
    }

    std::vector<uint32_t> row_a, row_b;
    std::string line;
    for (int64_t r = frame.top; r < frame.bottom(); ++r) {
        const bool in_rows_a = a != nullptr && r >= ba.top && r < ba.bottom();
        const bool in_rows_b = b != nullptr && r >= bb.top && r < bb.bottom();
        // Outside a raster's rows its buffer still holds an earlier row, or nothing, so the flags
        // in_rows_a and in_rows_b must guard each later use.
        if (in_rows_a && !read_row(fa.in, *a, static_cast<uint32_t>(r - ba.top), row_a)) return false;
        if (in_rows_b && !read_row(fb.in, *b, static_cast<uint32_t>(r - bb.top), row_b)) return false;
        std::string left, right, both;
        for (int64_t col = frame.left; col < frame.right(); ++col) {
            const bool inside_a = in_rows_a && ba.holds(r, col);
            const bool inside_b = in_rows_b && bb.holds(r, col);
            // The test for being inside comes first, since the column passed to black_at would
            // otherwise wrap around or lie past the row.
            const bool black_a = inside_a && black_at(row_a, static_cast<uint32_t>(col - ba.left));
            const bool black_b = inside_b && black_at(row_b, static_cast<uint32_t>(col - bb.left));
            // The reference pixel is marked even where it lies outside the raster, but not for a
            // font that lacks the character.
            left.push_back(glyph_cell(inside_a, black_a, a != nullptr && r == 0 && col == 0));
            right.push_back(glyph_cell(inside_b, black_b, b != nullptr && r == 0 && col == 0));
            // A pixel outside a raster counts as white, so black against outside is a difference
            // too.
            if (black_a != black_b) {
                both.push_back(black_a ? '1' : '2');
            } else {
                both.push_back(black_a ? '#' : inside_a || inside_b ? '.' : ' ');
            }
        }
        line.assign(r == 0 ? "> " : "  ");
        line += left + "   " + right + "   " + both + "\n";
        std::fputs(line.c_str(), out);
    }
    // The frame holds column 0, so neither length can be negative. With left 0 and width 3 the gap
    // is 3 - 1 + 3 = 5 blanks: the rest of one drawing and the three between drawings.
    const std::string to_mark(static_cast<size_t>(-frame.left), ' ');
    const std::string after_mark(static_cast<size_t>(frame.right() - 1 + 3), ' ');
    line = "  " + to_mark + "^" + after_mark + to_mark + "^" + after_mark + to_mark + "^\n";
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    return true;
}

}  // namespace

// Black pixels in both are counted once in each total, so they are taken off twice: with 3 and 4
// black and 3 in common, 3 + 4 - 6 = 1 differs. `count` is set only on success.
bool count_differing_pixels(pxl_input& in_a, const pxl_char& a, pxl_input& in_b, const pxl_char& b, int64_t& count) {
    int64_t black_a = 0, black_b = 0, common = 0;
    if (!count_black(in_a, a, black_a) || !count_black(in_b, b, black_b) || !count_common(in_a, a, in_b, b, common)) {
        return false;
    }
    count = black_a + black_b - 2 * common;
    return true;
}

// `error` is set only when the result is unreadable, and by then some differences may already have
// been printed to `out`.
comparison compare_fonts(const font_source& a, const font_source& b, bool draw, std::FILE* out, std::string& error) {
    const pxl_font& fa = a.font;
    const pxl_font& fb = b.font;
    int trailer_differences = 0;
    if (fa.check_sum != fb.check_sum) {
        ++trailer_differences;
        std::fprintf(out, "check sum %s / %s\n", check_sum_text(fa.check_sum).c_str(),
                     check_sum_text(fb.check_sum).c_str());
    }
    if (fa.mag != fb.mag) {
        ++trailer_differences;
        std::fprintf(out, "magnification %ld / %ld\n", static_cast<long>(fa.mag), static_cast<long>(fb.mag));
    }
    if (fa.design_size != fb.design_size) {
        ++trailer_differences;
        std::fprintf(out, "design size %ld / %ld (%.5f / %.5f pt)\n", static_cast<long>(fa.design_size),
                     static_cast<long>(fb.design_size), fix_to_double(fa.design_size), fix_to_double(fb.design_size));
    }

    int characters = 0, different = 0;
    bool legend_shown = false;
    for (int code = 0; code < 128; ++code) {
        const pxl_char& ca = fa.chars[code];
        const pxl_char& cb = fb.chars[code];
        if (!ca.present() && !cb.present()) continue;
        ++characters;
        std::string what;
        // Stays true for a character only one font has, so that it is drawn as well.
        bool drawn_differ = true;
        if (!ca.present() || !cb.present()) {
            what = std::string(" only in ") + (ca.present() ? a.name : b.name);
        } else {
            int64_t pixels = 0;
            if (!count_differing_pixels(a.in, ca, b.in, cb, pixels)) {
                error = read_failure(a, b);
                return comparison::unreadable;
            }
            std::vector<std::string> fields = field_differences(ca, cb);
            // The black pixels can agree while the rasters don't, for example when one has an
            // extra white row; that is still a difference and is drawn.
            drawn_differ = pixels != 0 || !same_shape(ca, cb);
            if (pixels != 0) {
                fields.push_back(std::to_string(pixels) + (pixels == 1 ? " pixel differs" : " pixels differ"));
            } else if (drawn_differ) {
                fields.push_back("the same black pixels");
            }
            // Leaving here, before `different` is raised, is what makes a character count as the
            // same.
            if (fields.empty()) continue;
            for (size_t i = 0; i < fields.size(); ++i) what += (i == 0 ? " " : ", ") + fields[i];
        }
        ++different;
        print_char_name(out, code);
        std::fprintf(out, "%s\n", what.c_str());
        // A difference in tfm width alone is listed but has nothing to show in a drawing.
        if (!draw || !drawn_differ) continue;
        if (!legend_shown) {
            std::fprintf(out, "(drawn: %s, then %s, then where they differ: 1 black in %s only, 2 in %s only)\n",
                         a.name, b.name, a.name, b.name);
            legend_shown = true;
        }
        // A character too large for --glyphs and --png is not drawn here
        // either: its drawing would be gigabytes of text.
        std::string too_large;
        // Presence is tested first, so a missing character isn't asked about. Being too large to
        // draw isn't a failure: the difference is already printed and counted.
        if ((ca.present() && !glyph_drawable(fa, code, too_large)) ||
            (cb.present() && !glyph_drawable(fb, code, too_large))) {
            std::fprintf(out, "(not drawn: %s)\n", too_large.c_str());
            continue;
        }
        if (!draw_side_by_side(out, code, a, b)) {
            error = read_failure(a, b);
            return comparison::unreadable;
        }
    }

    if (trailer_differences == 0 && different == 0) {
        std::fprintf(out, "%s and %s are the same: the trailer and all %d characters\n", a.name, b.name, characters);
        return comparison::same;
    }
    // The 3 stands for the three trailer comparisons above and has to follow if one is added.
    std::fprintf(out, "%s and %s differ: %d of 3 trailer fields, %d of %d characters\n", a.name, b.name,
                 trailer_differences, different, characters);
    return comparison::different;
}

}  // namespace pxlshow
