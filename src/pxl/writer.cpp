#include "pxl/writer.h"

#include <limits>

#include "run_state.h"
#include "pxl/layout.h"

void put_pxl_half(pxl_writer& w, int64_t v) {
    if (v < 0) v += 65536;
    // Truncating division and remainder; the low 8 bits of each, taken from
    // the two's complement, are the bytes.
    put_pxl_byte(w, static_cast<int>(static_cast<uint64_t>(v / 256) & 0xff));
    put_pxl_byte(w, static_cast<int>(static_cast<uint64_t>(v % 256) & 0xff));
}

void put_pxl_word(pxl_writer& w, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    put_pxl_byte(w, static_cast<int>(u >> 24));
    put_pxl_byte(w, static_cast<int>((u >> 16) & 0xff));
    put_pxl_byte(w, static_cast<int>((u >> 8) & 0xff));
    put_pxl_byte(w, static_cast<int>(u & 0xff));
}

void start_pxl(pxl_writer& w) {
    w.pxl_bytes_out = 0;
    put_pxl_word(w, pxl::id);
}

void check_pxl_output(run_state& run) {
    pxl_writer& w = run.pxl;
    if (fw_error(w.pxl_file)) fatal(run.rep, msg::write_failed, w.pxl_file.name);
    // Leave room for the directory and the trailer behind the next raster.
    constexpr int64_t largest_word = std::numeric_limits<int32_t>::max();
    if (w.pxl_bytes_out / 4 > largest_word) fatal(run.rep, msg::pxl_too_large, w.pxl_file.name);
}

void finish_pxl(run_state& run) {
    pxl_writer& w = run.pxl;
    if (w.pxl_bytes_out % 4 != 0) fatal_text(run.rep, msg::alignment);
    check_pxl_output(run);
    w.dir_ptr = w.pxl_bytes_out / 4;
    for (const char_entry& e : run.char_table) {
        put_pxl_half(w, e.pixel_width);
        put_pxl_half(w, e.pixel_height);
        put_pxl_half(w, e.x_offset);
        put_pxl_half(w, e.y_offset);
        put_pxl_word(w, static_cast<int32_t>(e.raster_ptr));
        put_pxl_word(w, e.tfm_width);
    }
    put_pxl_word(w, run.font.check_sum);
    put_pxl_word(w, run.font.mag);
    put_pxl_word(w, run.font.design_size);
    put_pxl_word(w, static_cast<int32_t>(w.dir_ptr));
    put_pxl_word(w, pxl::id);
}
