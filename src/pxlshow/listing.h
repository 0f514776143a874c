// The listing of a PXL file: its trailer, then one line for each character
// present, in code order; and the summary of a file in one line.
#pragma once

#include <cstdio>

#include "pxlshow/pxl_file.h"

namespace pxlshow {

// Prints the listing of `f` (whose frame must be sound) under the heading
// `name`.
void print_listing(std::FILE* out, const pxl_font& f, const char* name);

// Prints one line for `f` under `name`: "sound" or "broken" with the count
// of problems, then the number of characters and the trailer when the
// frame could be located.
void print_summary(std::FILE* out, const pxl_font& f, const char* name);

}  // namespace pxlshow
