// The numbers that tie a font of a DVI file to the bitmap font a driver
// looks for: the font's resolution at the printer's, METAFONT's mag for it,
// and the METAFONT mode that a printer's resolution is made with.
//
// A driver at N dots per inch asks for a font at
//   N x scaled size / design size x the DVI file's magnification / 1000
// dots per inch.  As the drivers compute it, the font's own scale is taken
// in thousandths, rounded; a scale or a magnification within 2 thousandths
// of a half magstep (1.095, 1.315, 1.577, 1.893, 2.074, 2.488, 2.986) is
// that magstep exactly (TeX's \magstephalf is 1095 for 1.0954...); the
// product is rounded to fifths of a dot per inch, as a PXL file's
// magnification holds it, then to a whole resolution.  A resolution within
// one dot of the printer's at a half magstep (up to 39 half steps up or
// down) is that magstep's, so that round-off in the document's sizes does
// not ask for a font beside the one at the magstep.
//
// METAFONT makes a font at resolution R for a printer at N with
// mag:=R/N, written as its whole part plus a fraction with N below
// ("1+60/300" for 360 at 300), the form the drivers' font makers use: a
// number METAFONT reads as the same value, so that the fonts come out the
// same.  METAFONT's numbers stay below 4096, so any of the three above
// 4000 is written as a sum.
#pragma once

#include <cstdint>
#include <string>

namespace pxlfonts {

// The largest resolution asked for, and the largest --dpi: beyond it no font
// fits a PXL file's fields.
inline constexpr int32_t max_resolution = 1 << 20;

// The resolution that a driver at `dpi` asks for a font of scaled size
// `scaled` and design size `design` (both positive) in a DVI file of
// magnification `mag` (positive).  0 when it lies outside 1 to
// max_resolution.
int32_t font_resolution(int32_t dpi, int32_t scaled, int32_t design, uint32_t mag);

// A resolution within one dot of a half magstep of `base`, as that
// magstep's; any other as it is.
int32_t magstep_fixed(int32_t resolution, int32_t base);

// METAFONT's mag for a font at `resolution` on a printer at `base`.
std::string mf_mag(int32_t resolution, int32_t base);

// The METAFONT mode guessed for a printer at `base` dots per inch, or null
// when there is none.
const char* guessed_mode(int32_t base);

// The resolutions of guessed_mode's table, for the messages: "85, 100, ...".
std::string guessed_resolutions();

}  // namespace pxlfonts
