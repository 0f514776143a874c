/*
 * Turns a checked font into text on a stream, either one summary line or a full table. Both
 * printers only read the pxl_font and share count_present for the number of characters. The
 * summary stops early where the header fields are not known, while the listing prints them
 * unconditionally and so relies on a located frame.
 */
#include "pxlshow/listing.h"

namespace pxlshow {
namespace {

int count_present(const pxl_font& f) {
    int present = 0;
    for (const pxl_char& c : f.chars) present += c.present() ? 1 : 0;
    return present;
}

}  // namespace

void print_summary(std::FILE* out, const pxl_font& f, const char* name) {
    const size_t problems = f.problems.size();
    // This has to come first: recognising another format leaves the problem list empty and
    // frame_ok false, so the code below would print "broken (0 problems)".
    if (f.other_format != nullptr) {
        std::fprintf(out, "%s: broken, a %s file, not a PXL file\n", name, f.other_format);
        return;
    }
    if (f.sound()) {
        std::fprintf(out, "%s: sound", name);
    } else {
        std::fprintf(out, "%s: broken (%zu problem%s)", name, problems, problems == 1 ? "" : "s");
    }
    // Without a frame the header fields still hold their initial zeros, so the line ends here.
    if (!f.frame_ok) {
        std::fputs(", no trailer and directory found\n", out);
        return;
    }
    const int present = count_present(f);
    std::fprintf(out, ", %d character%s, design size %.5f pt, magnification %ld, check sum %s\n", present,
                 present == 1 ? "" : "s", fix_to_double(f.design_size), static_cast<long>(f.mag),
                 check_sum_text(f.check_sum).c_str());
}

void print_listing(std::FILE* out, const pxl_font& f, const char* name) {
    const int present = count_present(f);

    std::fprintf(out, "%s: %lld bytes, directory at word %ld\n", name, static_cast<long long>(f.file_bytes),
                 static_cast<long>(f.dir_ptr));
    std::fprintf(out, "check sum      %s\n", check_sum_text(f.check_sum).c_str());
    std::fprintf(out, "magnification  %ld\n", static_cast<long>(f.mag));
    std::fprintf(out, "design size    %ld (%.5f pt)\n", static_cast<long>(f.design_size), fix_to_double(f.design_size));
    std::fprintf(out, "characters     %d\n", present);
    if (present == 0) return;

    // The TFM width is a fraction of the design size; in points it is that
    // fraction times the design size.
    const double design_pt = fix_to_double(f.design_size);
    std::fprintf(out, "\ncode width height  x-off  y-off raster-ptr   tfm-width (design size, pt)\n");
    for (int code = 0; code < 128; ++code) {
        const pxl_char& c = f.chars[code];
        if (!c.present()) continue;
        // A stored 524288 is 524288 / 1048576 = 0.5, which at a design size of 10 pt prints as
        // 5.00000 pt.
        const double fraction = fix_to_double(c.tfm_width);
        std::fprintf(out, "%4d %5u %6u %6d %6d %10lu %11ld (%.5f, %.5f pt)\n", code, unsigned{c.width},
                     unsigned{c.height}, int{c.x_offset}, int{c.y_offset}, static_cast<unsigned long>(c.raster_ptr),
                     static_cast<long>(c.tfm_width), fraction, fraction * design_pt);
    }
}

}  // namespace pxlshow
