// The listing of a PXL file: its trailer, then one line for each character
// present, in code order.
#pragma once

#include <cstdio>

#include "pxlshow/pxl_file.h"

namespace pxlshow {

// Prints the listing of `f` (whose frame must be sound) under the heading
// `name`.
void print_listing(std::FILE* out, const pxl_font& f, const char* name);

}  // namespace pxlshow
