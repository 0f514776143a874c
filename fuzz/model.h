// A second, deliberately naive account of a conversion, for the fuzz target
// to hold the converter against: the GF file as a byte array, a raster of
// one byte a pixel cleared for every character and its box narrowed pixel
// by pixel (a character beyond it, with --large-characters: the runs
// painted inside its box, narrowed and packed run by run), every number
// 64-bit.  It shares no code with the converter.
//
// It gives the exit status and, for a complete run, holds every byte of the
// PXL file it would write against the converter's file.  The console
// report is not modelled.
#pragma once

#include <cstddef>
#include <cstdint>

struct model_result {
    int status = 1;
    // For status 0: the length of the model's file, and the first byte at
    // which the converter's file differs from it (SIZE_MAX: none, the two
    // the same length).
    std::size_t size = 0;
    std::size_t first_difference = SIZE_MAX;

    bool same_file() const { return first_difference == SIZE_MAX; }
};

// With `large`, as --large-characters converts; `pxl` holds the
// converter's file.
model_result model_conversion(const uint8_t* data, std::size_t size, const uint8_t* pxl, std::size_t pxl_size,
                              bool large = false);
