// The last step of the magnification recipe as the tests carry it out in
// floating point, to check the converter's integer arithmetic against it:
// the nearest integer, halves away from zero.  The converter itself rounds
// in integers (gf/magnification.cpp).
#pragma once

#include <cmath>
#include <cstdint>

inline int32_t round_nearest(double x) {
    // Each sum is taken as a double before it is rounded, as the recipe
    // computes it.
    double r = x < 0.0 ? std::ceil(static_cast<double>(x - 0.5)) : std::floor(static_cast<double>(x + 0.5));
    return static_cast<int32_t>(r);
}
