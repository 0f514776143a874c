// The magnification that a font's horizontal resolution stands for, as the
// PXL trailer records it: 1000 at 200 pixels per inch.
//
// hppp (16.16 pixels per point) is divided by 181364.32821364328, the double
// nearest to 65536 x 200 / 72.27 (bits 410623A2A02E7980), with a 64-bit
// significand; the quotient is multiplied by 1000 with a 64-bit
// significand, reduced to a double, and rounded to the nearest integer,
// halves away from zero.  Every platform gives the same value for every
// hppp, whatever its long double is.
#pragma once

#include <cstdint>

int32_t mag_from_hppp(int32_t hppp);
