#include "pxl/writer.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "pxl/layout.h"
#include "support/messages.h"
#include "support/report.h"

unsigned char* store_half(unsigned char* out, int64_t v) {
    // Maps -5 to 65531, stored as 255, 251.
    if (v < 0) v += 65536;
    // Truncating division and remainder; the low 8 bits of each, taken from
    // the two's complement, are the bytes.
    out[0] = static_cast<unsigned char>(static_cast<uint64_t>(v / 256) & 0xff);
    out[1] = static_cast<unsigned char>(static_cast<uint64_t>(v % 256) & 0xff);
    return out + 2;
}

unsigned char* store_word(unsigned char* out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    out[0] = static_cast<unsigned char>(u >> 24);
    out[1] = static_cast<unsigned char>(u >> 16);
    out[2] = static_cast<unsigned char>(u >> 8);
    out[3] = static_cast<unsigned char>(u);
    return out + 4;
}

void put_pxl_word(pxl_writer& w, int32_t v) {
    unsigned char bytes[4];
    store_word(bytes, v);
    put_pxl_bytes(w, bytes, 4);
}

void start_pxl(pxl_writer& w) {
    w.pxl_bytes_out = 0;
    put_pxl_word(w, pxl::id);
}

void check_pxl_output(const pxl_writer& w, report& rep) {
    if (output_failed(w.output)) {
        // The temporary's failed write has left the system's reason in the
        // record; a direct output's stream keeps none, and the last reason
        // the system gave is its.
        int reason = w.output.error != 0 ? w.output.error : errno;
        hint(rep, w.output.name.c_str(), "%s", std::strerror(reason));
        fatal(rep, msg::write_failed, w.output.name.c_str());
    }
    // Leave room for the directory and the trailer behind the next raster.
    constexpr int64_t largest_word = std::numeric_limits<int32_t>::max();
    if (w.pxl_bytes_out / 4 > largest_word) fatal(rep, msg::pxl_too_large, w.output.name.c_str());
}

void finish_pxl(pxl_writer& w, report& rep, const char_entries& chars, const font_params& font) {
    if (w.pxl_bytes_out % 4 != 0) fatal_text(rep, msg::alignment);
    check_pxl_output(w, rep);
    w.dir_ptr = w.pxl_bytes_out / 4;
    // The directory and the trailer, with one put.
    unsigned char bytes[4 * (pxl::dir_words + pxl::trailer_words)];
    unsigned char* out = bytes;
    for (const char_entry& e : chars) {
        out = store_half(out, e.pixel_width);
        out = store_half(out, e.pixel_height);
        out = store_half(out, e.x_offset);
        out = store_half(out, e.y_offset);
        out = store_word(out, static_cast<int32_t>(e.raster_ptr));
        out = store_word(out, e.tfm_width);
    }
    out = store_word(out, font.check_sum);
    out = store_word(out, font.mag);
    out = store_word(out, font.design_size);
    out = store_word(out, static_cast<int32_t>(w.dir_ptr));
    out = store_word(out, pxl::id);
    put_pxl_bytes(w, bytes, out - bytes);
}
