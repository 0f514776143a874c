// The state that one conversion run shares across its units, owned by the
// run.  A fresh run_state is a clean start: nothing carries over from an
// earlier run in the same process.  It stands above gf/ and pxl/ and below
// driver/: every unit may include it, and it includes only the readers,
// writers and messages that it holds.
//
// Box coordinates, the painter's position and every size derived from them
// are 64-bit: a GF file may carry any 32-bit box that passes the raster's
// limit checks, skip3 moves a row by up to 16,777,216 and refused runs add up
// without bound, and all of it must stay exact.
#pragma once

#include <array>
#include <cstdint>

#include "gf/raster.h"
#include "gf/reader.h"
#include "pxl/writer.h"
#include "support/messages.h"
#include "support/output_file.h"

// The largest character code a PXL file can hold: its directory has 128
// entries.
inline constexpr int max_char_code = 127;

struct font_params {
    int32_t design_size = 0;  // 20 fraction bits
    int32_t check_sum = 0;
    int32_t hppp = 0;  // pixels per point, 16.16
    int32_t vppp = 0;
    int32_t mag = 0;  // 1000 for 200 pixels per inch
};

struct char_entry {
    int64_t pixel_width = 0;
    int64_t pixel_height = 0;
    int64_t x_offset = 0;
    int64_t y_offset = 0;
    int64_t raster_ptr = 0;  // 0: no raster written for this code
    int32_t tfm_width = 0;
};

// The character being converted, from its boc or boc1 to its eoc.
struct glyph_state {
    int32_t char_code = 0;
    int64_t min_m = 0, max_m = 0, min_n = 0, max_n = 0;
    int64_t m = 0, n = 0;  // the next pixel to paint; rows count upward
    int paint_color = 0;   // 0 white, 1 black
    raster glyph_raster;
};

struct run_state {
    report rep;
    gf_reader gf;
    pxl_writer pxl;
    output_file output;  // the life of pxl.pxl_file's file
    font_params font;
    std::array<char_entry, max_char_code + 1> char_table{};
    glyph_state glyph;
    int64_t chars_done = 0;
    int64_t postamble_pos = 0;
    std::array<unsigned char, 256> printable_table{};
};
