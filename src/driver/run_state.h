// The record that one conversion run owns: every part of the run's state,
// held by value.  Only driver/ sees it whole; it hands each unit the parts
// that unit reads or changes (the reader, the report, the glyph, the writer,
// the font), so that a unit's signature says what it may write.  A fresh
// run_state is a clean start: nothing carries over from an earlier run in
// the same process.
#pragma once

#include <array>
#include <cstdint>

#include "font/font.h"
#include "gf/painter.h"
#include "gf/reader.h"
#include "pxl/writer.h"
#include "support/font_signature.h"
#include "support/report.h"

struct run_state {
    report rep;
    gf_reader gf;
    pxl_writer pxl;  // with the PXL file's output record
    font_params font;
    char_entries char_table{};
    glyph_state glyph;
    // --large-characters: a character's box may lie beyond the raster's
    // fixed limits, up to what a PXL directory entry holds.
    bool large_characters = false;
    bool limit_named = false;  // the line beside a limit's message was said
    int64_t chars_done = 0;
    int64_t postamble_pos = 0;
    // What the input's first bytes say it is, whether its last byte is a
    // signature byte, and whether its postamble was found: a failed run
    // names a file that is no GF font, or is cut short.
    file_kind input_kind = file_kind::unknown;
    bool ends_in_signature = false;
    bool postamble_found = false;
    std::array<unsigned char, 256> printable_table{};
};
