// The glyph encoder: turns the painted raster of one character into its PXL
// form at the character's eoc.
//
// The character's box (from boc or boc1) is narrowed to the smallest
// rectangle that holds its black pixels, from the bottom, the top, the left
// and the right in that order; the character's char_table entry receives its
// size, offsets and raster pointer; and its rows, top row first, are appended
// to the PXL file as whole 32-bit words, one bit a pixel, the leftmost pixel
// in the most significant bit.  Only pixels inside the box are read.
#pragma once

struct run_state;

void encode_glyph(run_state& run);
