// The PXL writer: every byte of the PXL file passes through put_pxl_bytes,
// which counts it in pxl_bytes_out and hands it to the output file with one
// output_put.  That count divided by 4 is the word address the file stores
// for each raster and for the directory.
//
// start_pxl writes the identification word before the first character;
// finish_pxl writes the directory and the trailer after the last one.  The
// writer holds the output record, but the file itself (its name, where the
// bytes go, and when they become the font) belongs to support/output_file,
// which the run opens before the first byte and commits after the last.
// The layout is described in pxl/layout.h.
#pragma once

#include <cstdint>

#include "font/font.h"
#include "support/output_file.h"
#include "support/report.h"

struct pxl_writer {
    output_file output;
    int64_t pxl_bytes_out = 0;
    int64_t dir_ptr = 0;
};

// Writes the n bytes at `bytes` to the PXL file.
inline void put_pxl_bytes(pxl_writer& w, const unsigned char* bytes, int64_t n) {
    if (n <= 0) return;
    output_put(w.output, bytes, static_cast<std::size_t>(n));
    w.pxl_bytes_out += n;
}

// The fields of the directory and the trailer, stored at `out`; each
// returns the end of what it stored.  A half word is the low 16 bits of v,
// high byte first, for every v from -65536 up; below that the same
// arithmetic decides the bytes (-99999 gives 122, 97).  A word is v in two's
// complement, most significant byte first.
unsigned char* store_half(unsigned char* out, int64_t v);
unsigned char* store_word(unsigned char* out, int32_t v);

void put_pxl_word(pxl_writer& w, int32_t v);

void start_pxl(pxl_writer& w);

// Ends the run with a fatal message when the PXL file has lost bytes (the
// stream's error indicator), or when the next word address no longer fits
// the file's 32-bit fields.
void check_pxl_output(const pxl_writer& w, report& rep);

// Writes the directory of the 128 entries and the trailer.
void finish_pxl(pxl_writer& w, report& rep, const char_entries& chars, const font_params& font);
