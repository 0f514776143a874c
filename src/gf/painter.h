// The character painter: interprets the commands of one GF character, from
// the first command after its boc or boc1 up to its eoc, into the glyph's
// raster.
//
// The painter starts in the box's top row (n = max_n) at column min_m with
// white.  A paint command paints d pixels in the current colour and toggles
// it; skip0..skip3 move down d + 1 rows to column min_m in white;
// new_row_0..new_row_164 move down one row to column min_m + d in black.
// Specials (xxx1..xxx4), yyy and no_op change nothing.  A run that would
// reach column 250 is refused, so that column is never painted; rows outside
// the raster are never written.  The box's columns, in every row of the box
// inside the raster, come out as the commands paint them, whatever the
// raster held before: it needs no clearing between characters.  Right of
// the box's right column, and in the rows outside the box, the raster holds
// what the painting leaves there, since nothing reads it.
//
// A glyph whose box lies beyond the fixed raster (glyph::is_large) is
// painted by the same commands into its large raster (font/raster.h),
// which holds the box alone: a run that would reach that raster's right
// edge is refused the same way, and rows below the box are dropped.
//
// Returns true after eoc: the glyph is finished, for the caller to encode.
// False after a command that cannot occur inside a character (boc, boc1,
// pre, post, post_post), its warning and the line "!" printed.  The end of
// the GF file inside a character ends the run.
#pragma once

#include <cstdint>

#include "font/glyph.h"
#include "gf/reader.h"
#include "support/report.h"

// The glyph being painted, and where the painter stands in it: the next
// pixel to paint (rows count upward) and the colour of the next run.
struct glyph_state : glyph {
    int64_t m = 0, n = 0;
    int paint_color = 0;  // 0 white, 1 black
};

bool paint_character(gf_reader& gf, report& rep, glyph_state& g);
