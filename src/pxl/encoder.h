// The glyph encoder: turns the painted raster of one character into its PXL
// form, once the painter has finished it.
//
// The character's box (from boc or boc1) is narrowed to the smallest
// rectangle that holds its black pixels, from the bottom, the top, the left
// and the right in that order; the character's entry receives its size,
// offsets and raster pointer; and its rows, top row first, are appended to
// the PXL file as whole 32-bit words, one bit a pixel, the leftmost pixel in
// the most significant bit.  Only pixels inside the box are read.  Its
// warnings carry the report's cmd_pos, the position of the eoc.
#pragma once

#include "font/font.h"
#include "font/glyph.h"
#include "pxl/writer.h"
#include "support/report.h"

void encode_glyph(const glyph& g, char_entry& entry, pxl_writer& w, report& rep);
